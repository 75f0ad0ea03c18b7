// The reply dispatcher: first match per list, exact numbers, charset conversion of text packets.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "connection/socket/message_dispatcher.h"

using namespace kesto::connection;

namespace {

// What a probe received in one Process call, with the strings as they were after any charset
// conversion.
struct Call {
    std::string who;
    std::string meta;
    std::string content;
};

// A processor that logs what reaches it. The default numbers 0x20, 1, 1, 1 match the packet most
// tests send, so a test spells them out only when it needs other numbers or the deletion counter.
class Probe : public ICommandProcessor {
public:
    Probe(std::string who, std::vector<Call>& log, int cmd = 0x20, int subcmd = 1, int mimetype = 1,
          int version = 1, std::string charset = "ansi", int* deleted = nullptr)
        : ICommandProcessor(cmd, subcmd, mimetype, version),
          who_(std::move(who)),
          log_(log),
          charset_(std::move(charset)),
          deleted_(deleted) {}
    ~Probe() override {
        // Counts deletions made by the dispatcher, which owns the probes it's given. The counter
        // and the log must outlive the dispatcher, so the tests declare them before it.
        if (deleted_) ++*deleted_;
    }
    void Process(int32_t, int32_t, int32_t, int32_t, std::string meta, const std::string& content) override {
        // Throws before logging, so a failed call leaves no trace in the log.
        if (who_ == "throws") throw std::runtime_error("bad content");
        log_.push_back({who_, meta, content});
    }
    void Detach() override {}
    // The dispatcher converts the content to the charset named here before it calls Process.
    std::string GetContentCharset() const override { return charset_; }

private:
    std::string who_;
    std::vector<Call>& log_;
    std::string charset_;
    int* deleted_;
};

KestoTransportPacket Packet(int cmd, int subcmd, int mimetype, int version, std::string meta = "",
                            std::string content = "") {
    KestoTransportPacket p;
    p.set_cmd(cmd);
    p.set_subcmd(subcmd);
    p.set_mimetype(mimetype);
    p.set_version(version);
    p.set_meta(meta);
    p.set_content(content);
    return p;
}

std::vector<std::string> Who(const std::vector<Call>& calls) {
    std::vector<std::string> out;
    for (const auto& c : calls) out.push_back(c.who);
    return out;
}

}  // namespace

// A packet goes to at most one processor of the main list and one of the secondary list, the main
// one first. Within a list the order of adding decides, except that AddProcessorFirst goes ahead
// of those already there.
TEST(MessageDispatcher, FirstMatchOfEachListOnly) {
    std::vector<Call> log;
    int deleted = 0;
    CMessageDispatcher d;
    auto* first = new Probe("first", log, 0x20, 1, 1, 1, "ansi", &deleted);
    d.AddProcessor(first);
    d.AddProcessor(new Probe("second", log));
    d.AddSecondaryProcessor(new Probe("secondary", log));
    d.AddSecondaryProcessor(new Probe("secondary2", log));
    d.Dispatch(Packet(0x20, 1, 1, 1));
    EXPECT_EQ(Who(log), (std::vector<std::string>{"first", "secondary"}));
    // Removal also deletes the processor, so first must not be used after this line. The next
    // packet falls to "second", while the secondary list is unaffected.
    d.RemoveProcessor(first);
    EXPECT_EQ(deleted, 1);
    d.Dispatch(Packet(0x20, 1, 1, 1));
    EXPECT_EQ(Who(log), (std::vector<std::string>{"first", "secondary", "second", "secondary"}));
    d.AddProcessorFirst(new Probe("front", log));
    d.Dispatch(Packet(0x20, 1, 1, 1));
    // The log now has six entries; the last two come from this packet, "front" having displaced
    // "second" at the head of the main list.
    EXPECT_EQ(log.back().who, "secondary");
    EXPECT_EQ(log[log.size() - 2].who, "front");
}

TEST(MessageDispatcher, AllFourNumbersMustMatch) {
    struct Case {
        const char* name;
        KestoTransportPacket packet;
        bool taken;
    };
    // Every rejected packet differs from the probe's 0x20, 1, 1, 1 in exactly one number. A higher
    // version is no match either: version 2 doesn't reach a version 1 processor.
    const std::vector<Case> cases = {
        {"exact", Packet(0x20, 1, 1, 1), true},           {"version 2", Packet(0x20, 1, 1, 2), false},
        {"other subcmd", Packet(0x20, 2, 1, 1), false},   {"other cmd", Packet(0x30, 1, 1, 1), false},
        {"raw bytes", Packet(0x20, 1, 0x1000, 1), false},
    };
    for (const auto& c : cases) {
        std::vector<Call> log;
        CMessageDispatcher d;
        d.AddProcessor(new Probe("p", log));
        d.Dispatch(c.packet);
        EXPECT_EQ(log.size(), c.taken ? 1u : 0u) << c.name;
    }
}

TEST(MessageDispatcher, ContentCharsetTable) {
    const std::string utf8Text = "ab\xE4\xB8\xAD";  // "ab" + U+4E2D
    struct Case {
        const char* charset;
        int mimetype;
        std::string expectedContent;
        std::string expectedMeta;
    };
    // U+4E2D is E4 B8 AD in UTF-8, 2D 4E in little-endian UTF-16 and D6 D0 in GBK. The meta of a
    // text packet becomes D6 D0 whatever charset the processor names, and an unknown name such as
    // latin1 is treated like ansi. Mimetype 0x1000 passes both strings through untouched, even for
    // a unicode processor. The UTF-16 strings need their explicit length of 6, since they contain
    // zero bytes.
    const std::vector<Case> cases = {
        {"unicode", 1, std::string("a\0b\0\x2D\x4E", 6), "m\xD6\xD0"},
        {"U", 1, std::string("a\0b\0\x2D\x4E", 6), "m\xD6\xD0"},
        {"ansi", 1, "ab\xD6\xD0", "m\xD6\xD0"},
        {"utf8", 1, utf8Text, "m\xD6\xD0"},
        {"UTF-8", 1, utf8Text, "m\xD6\xD0"},
        {"latin1", 1, "ab\xD6\xD0", "m\xD6\xD0"},
        {"unicode", 0x1000, utf8Text, "m\xE4\xB8\xAD"},
    };
    for (const auto& c : cases) {
        std::vector<Call> log;
        CMessageDispatcher d;
        // The probe is registered with the case's own mimetype; otherwise the 0x1000 packet would
        // match nobody and the log would stay empty.
        d.AddProcessor(new Probe("p", log, 0x20, 1, c.mimetype, 1, c.charset));
        d.Dispatch(Packet(0x20, 1, c.mimetype, 1, "m\xE4\xB8\xAD", utf8Text));
        ASSERT_EQ(log.size(), 1u) << c.charset;
        EXPECT_EQ(log[0].content, c.expectedContent) << c.charset << " " << c.mimetype;
        EXPECT_EQ(log[0].meta, c.expectedMeta) << c.charset << " " << c.mimetype;
    }
}

TEST(MessageDispatcher, ThrowingProcessorTakesThePacketAndLeavesTheDispatcherUsable) {
    std::vector<Call> log;
    CMessageDispatcher d;
    d.AddProcessor(new Probe("throws", log));
    d.AddProcessor(new Probe("later", log));
    EXPECT_NO_THROW(d.Dispatch(Packet(0x20, 1, 1, 1)));
    // The throwing probe still counts as the match, so the packet isn't offered to "later".
    EXPECT_TRUE(log.empty());
    d.AddSecondaryProcessor(new Probe("secondary", log));
    d.Dispatch(Packet(0x20, 1, 1, 1));
    // The main list throws again on this packet, yet the secondary list still gets it: an
    // exception ends only that one processor's call.
    EXPECT_EQ(Who(log), std::vector<std::string>{"secondary"});
}

TEST(MessageDispatcher, ClearDetachesAndDeletesEveryProcessor) {
    std::vector<Call> log;
    int deleted = 0;
    {
        CMessageDispatcher d;
        for (int i = 0; i < 3; ++i) d.AddProcessor(new Probe("p", log, 0x20, 1, 1, 1, "ansi", &deleted));
        d.AddSecondaryProcessor(new Probe("s", log, 0x20, 1, 1, 1, "ansi", &deleted));
        d.ClearProcessors();
        // ClearProcessors deletes the three processors of the main list and leaves the secondary
        // one in place. That one is deleted with the dispatcher at the end of the block, which
        // brings the count to 4.
        EXPECT_EQ(deleted, 3);
    }
    EXPECT_EQ(deleted, 4);
}
