// The frame of the phone link and the reassembly of a channel's byte stream.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "connection/socket/received_data_buffer.h"
#include "connection/socket/request_command.h"
#include "connection/socket/transport_frame.h"

using namespace kesto::connection;

namespace {

// Gives two uppercase digits a byte with one space between bytes, so 03 07 reads "03 07" and an
// empty string stays empty. The loop variable is unsigned on purpose: a signed char of 0x80 or
// more would make c >> 4 negative and index before the digit table.
std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Builds a base-128 varint, low seven bits first, with the top bit set on each byte that has a
// successor. For 200 the loop emits 0xC8 (0x48 with the top bit) and leaves 1, giving C8 01. Zero
// skips the loop and still yields one byte, 00.
std::string Varint(uint64_t v) {
    std::string out;
    while (v >= 0x80) {
        out.push_back(static_cast<char>((v & 0x7F) | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<char>(v));
    return out;
}

// A frame around hand-made message bytes.
std::string RawFrame(const std::string& message) {
    // The length counts the message alone, not the marks or itself. A message under 128 bytes
    // therefore makes a frame three bytes longer than the message. Nothing here looks at the
    // message, so tests can wrap fields that are missing or cut short.
    return Varint(3) + Varint(7) + Varint(message.size()) + message;
}

// The two fixed ones are mimetype and version, followed by an empty meta. Tests that need other
// values call EncodeFrame directly.
std::string Frame(int cmd, int subcmd, const std::string& content = "") {
    return EncodeFrame(cmd, subcmd, 1, 1, "", content);
}

// Stands in for a channel: tests append to `pending`, run the buffer, then read what it reported
// back. Nothing is ever cleared, so `delivered` and `tooLarge` add up over the life of one object.
class FakeOwner : public IReceivedDataOwner {
public:
    // Handed out by reference, so the buffer consumes the same bytes the test appended and the
    // test can check what is left.
    PendingBytes& Pending() override { return pending; }
    void OnPacket(const KestoTransportPacket& packet) override {
        // Folds both numbers into one int for easy comparison: cmd 1 with subcmd 0x20 gives 1032,
        // and cmd 0x20 with subcmd 1 gives 32001. The result is unambiguous as long as subcmd
        // stays below 1000.
        delivered.push_back(packet.cmd() * 1000 + packet.subcmd());
    }
    // Counts the report and does nothing else. A caller that wants to behave like a closed channel
    // has to look at the counter and stop feeding bytes.
    void OnFrameTooLarge(uint64_t) override { ++tooLarge; }
    const std::string& ChannelName() const override { return name; }

    PendingBytes pending;
    std::vector<int> delivered;  // cmd * 1000 + subcmd
    int tooLarge = 0;
    std::string name = "default";
};

// What a channel made of its stream: the packets delivered, and whether it closed.
struct Outcome {
    std::vector<int> delivered;
    bool closed = false;
    // Two outcomes are equal when the same packets came in the same order and both closed or both
    // stayed open. The split tests compare whole outcomes with this.
    bool operator==(const Outcome&) const = default;
};

// GoogleTest finds this through the namespace of Outcome and prints a failed comparison as, for
// example, "closed after 1032" instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    out << (o.closed ? "closed after" : "open with");
    for (int packet : o.delivered) out << ' ' << packet;
    return out;
}

// Hands `bytes` to a receive buffer in reads that end at `cuts` (ascending), as a channel does, and
// stops at the first read that closes the channel.
Outcome DeliverInReads(std::string_view bytes, const std::vector<size_t>& cuts) {
    FakeOwner owner;
    ReceivedDataBuffer buffer(owner, 1024 * 1024);
    size_t from = 0;
    // Runs once more than there are cuts, because the last read goes from the last cut to the end.
    // For ten bytes and a cut at 3 the reads are 0 to 3 and 3 to 10; with no cuts there is a
    // single read of everything. The second condition ends the loop once a length was refused.
    for (size_t i = 0; i <= cuts.size() && owner.tooLarge == 0; ++i) {
        // The cuts must ascend and lie within the bytes, otherwise `to - from` would wrap around
        // and the reads would overlap.
        const size_t to = i < cuts.size() ? cuts[i] : bytes.size();
        owner.pending.Append(bytes.substr(from, to - from));
        // Run after each append and not once at the end, since the point is what the buffer makes
        // of an incomplete stream.
        buffer.ReadProtobufPacket();
        from = to;
    }
    return {owner.delivered, owner.tooLarge > 0};
}

// Leaves out 0 and the size itself, which would only add empty reads. A size of 4 gives 1, 2, 3,
// and DeliverInReads turns that into four reads of one byte. Sizes 0 and 1 give no cuts.
std::vector<size_t> EveryByte(size_t size) {
    std::vector<size_t> cuts;
    for (size_t at = 1; at < size; ++at) cuts.push_back(at);
    return cuts;
}

}  // namespace

TEST(TransportFrame, PhoneInfoRequestIsTheGoldenFrame) {
    CCapGetPhoneInfoCommand command;
    const std::string frame = EncodeFrame(command.GetCmd(), command.GetSubCmd(), command.GetMimeType(),
                                          command.GetVersion(), command.GetMeta(), command.GetContent());
    // After the marks, 0C announces the twelve message bytes that follow. They are six fields of
    // two bytes: four small numbers with tags 08, 10, 18 and 20, then two empty strings. The empty
    // strings are still written, as 2A 00 and 32 00, so an encoder that leaves out empty fields
    // fails here.
    EXPECT_EQ(Hex(frame), "03 07 0C 08 01 10 20 18 01 20 01 2A 00 32 00");
}

TEST(TransportFrame, HeadAndContentMakeTheWholeFrame) {
    // The sizes cross the steps of the varint length: 0 and 1 fit in one byte, 300 needs two and
    // 70000 needs three. EncodeFrameHead gets just the size, so it must work out both the content
    // length and the message length around it without seeing the content.
    const std::vector<std::string> contents = {"", "x", std::string(300, 'c'), std::string(70000, 'd')};
    for (const auto& content : contents) {
        EXPECT_EQ(EncodeFrameHead(0x50, 0x180, 0x1000, 1, "{\"a\":1}", content.size()) + content,
                  EncodeFrame(0x50, 0x180, 0x1000, 1, "{\"a\":1}", content))
            << content.size();
    }
    // A negative number has to come out the same from both encoders too, since its encoded size
    // counts towards the message length.
    EXPECT_EQ(EncodeFrameHead(-1, 2, 3, 4, "", 0), EncodeFrame(-1, 2, 3, 4, "", ""));
}

TEST(TransportFrame, HeaderPeekTable) {
    struct Case {
        const char* name;
        std::string bytes;
        HeaderStatus status;
        // Header plus message, compared for Found alone; the zeros in the other rows are fillers.
        uint64_t frameBytes;
    };
    // 200 takes two length bytes, so the header is four bytes long. No message bytes follow, which
    // shows that the peek answers Found from the header alone and says nothing about the frame
    // having arrived.
    const std::string big = Varint(3) + Varint(7) + Varint(200);
    // Incomplete means more bytes could still make a header, while NotAHeader and TooLarge are
    // final. The literals with a zero byte pass their length explicitly, because the plain
    // conversion to std::string would stop at the zero. In the five-byte length, 85 80 80 80 00 is
    // still the number 5, so padding is accepted for the length though not for the marks.
    const std::vector<Case> cases = {
        {"empty", "", HeaderStatus::Incomplete, 0},
        {"first byte only", "\x03", HeaderStatus::Incomplete, 0},
        {"marks without length", "\x03\x07", HeaderStatus::Incomplete, 0},
        {"short frame", "\x03\x07\x02\x08\x01", HeaderStatus::Found, 5},
        {"two-byte length", big, HeaderStatus::Found, 4 + 200},
        {"wrong marks", "\x05\x07\x01", HeaderStatus::NotAHeader, 0},
        {"swapped marks", "\x07\x03\x01", HeaderStatus::NotAHeader, 0},
        {"endless varint", std::string(12, '\xFF'), HeaderStatus::NotAHeader, 0},
        {"length above limit", Varint(3) + Varint(7) + Varint(0xFFFFFFFFu), HeaderStatus::TooLarge, 0},
        // The marks only in their one-byte forms: anything else is rubbish, whatever it adds up to.
        {"first mark in two bytes", std::string("\x83\x00\x07\x02", 4), HeaderStatus::NotAHeader, 0},
        {"second mark in two bytes", std::string("\x03\x87\x00\x02", 4), HeaderStatus::NotAHeader, 0},
        {"second mark wrong", "\x03\x05", HeaderStatus::NotAHeader, 0},
        // The length is a 32-bit varint: at most five bytes, no bits beyond 32.
        {"length in five bytes", std::string("\x03\x07\x85\x80\x80\x80\x00", 7), HeaderStatus::Found, 7 + 5},
        {"length cut in its fifth byte", "\x03\x07\x80\x80\x80\x80", HeaderStatus::Incomplete, 0},
        {"length 2^32 + 5", Varint(3) + Varint(7) + Varint((1ull << 32) + 5), HeaderStatus::TooLarge, 0},
        {"length 2^35", Varint(3) + Varint(7) + Varint(1ull << 35), HeaderStatus::TooLarge, 0},
        {"length in six bytes", std::string("\x03\x07\x80\x80\x80\x80\x80\x00", 8), HeaderStatus::TooLarge,
         0},
    };
    for (const auto& c : cases) {
        const FrameHeader h = PeekFrameHeader(c.bytes);
        EXPECT_EQ(h.status, c.status) << c.name;
        if (c.status == HeaderStatus::Found) {
            EXPECT_EQ(h.frameBytes, c.frameBytes) << c.name;
        }
    }
}

TEST(TransportFrame, AnySevenBytesDecideTheHeader) {
    // A reader that holds kMaxFrameHeaderBytes never waits for more to know what it has.
    std::mt19937 random(35);
    // The generator has a fixed seed, so a failing input comes back on the next run.
    for (int i = 0; i < 20000; ++i) {
        std::string bytes(kMaxFrameHeaderBytes, '\0');
        for (auto& b : bytes) b = static_cast<char>(random());
        // Two random bytes would match the marks about once in 65536 tries, so every second input
        // gets them written in. Without this the length bytes would hardly be tested.
        if (i % 2 == 0) bytes.replace(0, 2, "\x03\x07");
        // The marks and five length bytes must be enough for an answer, even when each length byte
        // says that another follows. If Incomplete could come back here, a reader holding that
        // many bytes would wait without end.
        EXPECT_NE(PeekFrameHeader(bytes).status, HeaderStatus::Incomplete) << Hex(bytes);
    }
}

TEST(TransportFrame, ParseAcceptsUnknownFieldsAndNeedsTheThreeNumbers) {
    // cmd 1, subcmd 2, version 1 ...
    const std::string base = std::string("\x08\x01\x10\x02\x18\x01", 6);
    struct Case {
        const char* name;
        std::string message;
        bool accepted;
    };
    // Field 7 appears as a number (tag 38) and as bytes (tag 3A), and both must be skipped
    // quietly. The truncated row announces five bytes and brings two. Its literal is broken before
    // "ab" because a hex escape swallows the hex digits after it, so \x05ab would be one escape
    // and not three characters.
    const std::vector<Case> cases = {
        {"three numbers", base, true},
        {"field 7 varint", base + std::string("\x38\x05", 2), true},
        {"field 7 bytes",
         base + std::string("\x3A\x02"
                            "hi",
                            4),
         true},
        {"no version", std::string("\x08\x01\x10\x02", 4), false},
        {"truncated field",
         base + std::string("\x2A\x05"
                            "ab",
                            4),
         false},
        {"empty", "", false},
    };
    // ParseFramePacket takes the frame with its header and signals a refused message with a null
    // pointer, which is why RawFrame wraps the bytes first.
    for (const auto& c : cases)
        EXPECT_EQ(ParseFramePacket(RawFrame(c.message)) != nullptr, c.accepted) << c.name;
}

TEST(ReceivedDataBuffer, ReassemblyTable) {
    // Delivered as 1032. Its message is shorter than 128 bytes, so its header is three bytes long;
    // `beyond32` below depends on that when it cuts the header off.
    const std::string a = Frame(1, 0x20, "first");
    // Delivered as 32001. The 10000 content bytes make the frame long enough to be spread over
    // several runs.
    const std::string b = Frame(0x20, 0x1, std::string(10000, 'x'));
    // Has cmd 1 and subcmd 3 but no field 3, the version.
    const std::string noVersion = RawFrame(std::string("\x08\x01\x10\x03", 4));
    const std::string field7 = RawFrame(std::string("\x08\x01\x10\x07\x18\x01\x3A\x01z", 9));
    const std::string garbage(5000, '\x05');
    // Announces 2147483647 message bytes and carries three. The buffer has to refuse this from the
    // header, without waiting for the rest.
    const std::string huge = Varint(3) + Varint(7) + Varint(0x7FFFFFFF) + "abc";
    // Read modulo 2^32 this would be a good frame of the message that follows.
    const std::string beyond32 = Varint(3) + Varint(7) + Varint((1ull << 32) + (a.size() - 3)) + a.substr(3);

    struct Run {
        std::string bytes;  // appended before the run
        // Everything since the start of the case, not just this run, because the owner keeps its
        // list between runs.
        std::vector<int> deliveredSoFar;
        // Bytes the buffer left with the owner. The start of a frame with a readable header does
        // not stay there, so the split rows expect 0. A lone first mark does stay, as the next
        // byte decides whether it begins a header, so those rows expect 1.
        size_t pendingAfter;
    };
    struct Case {
        const char* name;
        std::vector<Run> runs;
        int tooLarge = 0;
    };
    // Rubbish of 4095 or 8191 bytes puts the first mark on the last byte of a 4096-byte block and
    // the second mark in the next one, which a search working block by block would miss. The row
    // with the oversized length adds an empty run to show that the refusal is reported once and
    // not again.
    const std::vector<Case> cases = {
        {"two frames in one read", {{a + b, {1032, 32001}, 0}}},
        {"split frame",
         {{b.substr(0, 3000), {}, 0}, {b.substr(3000, 5000), {}, 0}, {b.substr(8000), {32001}, 0}}},
        {"lone first header byte", {{a.substr(0, 1), {}, 1}, {a.substr(1), {1032}, 0}}},
        {"one frame and the start of the next",
         {{a + b.substr(0, 10), {1032}, 0}, {b.substr(10), {1032, 32001}, 0}}},
        {"wrong marks dropped", {{garbage, {}, 0}, {a, {1032}, 0}}},
        {"rubbish then a frame in one read",
         {{garbage + a + std::string(700, '\x09') + b, {1032, 32001}, 0}}},
        {"rubbish ending in a lone first mark", {{"\x09\x09\x03", {}, 1}, {a.substr(1), {1032}, 0}}},
        {"frame without version dropped", {{noVersion + a, {1032}, 0}}},
        {"field 7 accepted", {{field7, {1007}, 0}}},
        {"nothing pending", {{"", {}, 0}}},
        {"oversized length closes", {{huge + a, {}, 0}, {"", {}, 0}}, 1},
        {"frame after 4095 bytes of rubbish", {{std::string(4095, '\x09') + a, {1032}, 0}}},
        {"frame after 8191 bytes of rubbish", {{std::string(8191, '\x09') + a + b, {1032, 32001}, 0}}},
        {"length beyond 32 bits closes", {{beyond32 + a, {}, 0}}, 1},
    };
    for (const auto& c : cases) {
        FakeOwner owner;
        // A new owner and buffer for each case, while the runs within a case share them, since a
        // half-read frame must survive from one run to the next.
        ReceivedDataBuffer buffer(owner, 1024 * 1024);
        int runIndex = 0;
        for (const auto& run : c.runs) {
            owner.pending.Append(run.bytes);
            buffer.ReadProtobufPacket();
            EXPECT_EQ(owner.delivered, run.deliveredSoFar) << c.name << " run " << runIndex;
            EXPECT_EQ(owner.pending.Size(), run.pendingAfter) << c.name << " run " << runIndex;
            ++runIndex;
        }
        // Checked after the last run, so it also catches a second report from a later run.
        EXPECT_EQ(owner.tooLarge, c.tooLarge) << c.name;
    }
}

TEST(ReceivedDataBuffer, EverySplitOfTheReadsGivesTheSameFrames) {
    const std::string a = Frame(1, 0x20, "first");
    // Shorter than in the table above because this stream is replayed once for each place it can
    // be cut.
    const std::string b = Frame(0x20, 0x1, std::string(3000, 'x'));
    const std::string beyond32 = Varint(3) + Varint(7) + Varint((1ull << 32) + (a.size() - 3)) + a.substr(3);
    struct Case {
        const char* name;
        std::string bytes;
        Outcome expected;
    };
    // An empty expectation means nothing delivered and the channel still open. In the last row the
    // second copy of `a` must not be delivered, since the length before it has already closed the
    // channel.
    const std::vector<Case> cases = {
        // 03 87 00 adds up to 3 and 7 and 07 would be a length, but long forms are rubbish.
        {"marks in a long form",
         std::string("\x65\x03\x87\x00\x07\x08\x80\x02\x10\x01\x18\x00\x00\x00\x01\x65", 16),
         {}},
        {"long-form marks then a frame", std::string("\x03\x87\x00", 3) + a, {{1032}}},
        {"4095 bytes of rubbish then a frame", std::string(4095, '\x09') + a, {{1032}}},
        {"a first mark before a header", "\x03" + a + "\x03", {{1032}}},
        {"rubbish between two frames", a + "\x03\x03\x05\x07" + b, {{1032, 32001}}},
        {"length beyond 32 bits", a + beyond32 + a, {{1032}, true}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeliverInReads(c.bytes, {}), c.expected) << c.name << ", one read";
        EXPECT_EQ(DeliverInReads(c.bytes, EveryByte(c.bytes.size())), c.expected) << c.name << ", bytewise";
        // Starts at 1 and stops before the size, so both reads have bytes in them. ASSERT ends the
        // test at the first bad cut instead of printing thousands of similar failures.
        for (size_t cut = 1; cut < c.bytes.size(); ++cut)
            ASSERT_EQ(DeliverInReads(c.bytes, {cut}), c.expected) << c.name << ", cut at " << cut;
        // Pairs of cuts grow with the square of the length: 16 bytes have 105 pairs, but the row
        // with 4095 bytes of rubbish would have over eight million. Longer rows therefore stop at
        // single cuts.
        if (c.bytes.size() > 32) continue;
        for (size_t first = 1; first < c.bytes.size(); ++first) {
            for (size_t second = first + 1; second < c.bytes.size(); ++second)
                ASSERT_EQ(DeliverInReads(c.bytes, {first, second}), c.expected)
                    << c.name << ", cuts at " << first << " and " << second;
        }
    }
}

TEST(ReceivedDataBuffer, RandomStreamsInRandomReadsGiveWhatOneReadGives) {
    // Frames among rubbish rich in the bytes a header is made of.
    std::mt19937 random(34);
    // The length 9 is needed because the sixth byte is zero and would otherwise end the string.
    const std::string alphabet("\x03\x07\x80\x87\x83\x00\xFF\x05\x08", 9);
    const std::vector<std::string> frames = {Frame(1, 0x20, "a"), Frame(0x20, 1, std::string(300, 'y')),
                                             Frame(0x30, 2)};
    for (int stream = 0; stream < 300; ++stream) {
        std::string bytes;
        while (bytes.size() < 2000) {
            // About one step in three adds a whole frame; the others add 0 to 39 bytes of rubbish.
            // The stream ends with the step that brings it to 2000 bytes or more.
            if (random() % 3 == 0) {
                bytes += frames[random() % frames.size()];
                continue;
            }
            for (int n = static_cast<int>(random() % 40); n > 0; --n)
                bytes += alphabet[random() % alphabet.size()];
        }
        // There is no expected list, because the rubbish can itself form a header that swallows a
        // frame or closes the channel. The single read serves as the reference, so the test shows
        // that the reads make no difference, not that the result is right.
        const Outcome whole = DeliverInReads(bytes, {});
        for (int split = 0; split < 10; ++split) {
            std::vector<size_t> cuts;
            // Each step is 1 to 600 bytes, so the cuts ascend without repeats, as DeliverInReads
            // needs, and stay below the size.
            for (size_t at = random() % 600 + 1; at < bytes.size(); at += random() % 600 + 1)
                cuts.push_back(at);
            ASSERT_EQ(DeliverInReads(bytes, cuts), whole) << "stream " << stream << ", split " << split;
        }
    }
}

TEST(ReceivedDataBuffer, SplitFrameStaysInProgressBetweenRuns) {
    FakeOwner owner;
    ReceivedDataBuffer buffer(owner);
    const std::string f = Frame(0x50, 0x110, std::string(9000, 'q'));
    owner.pending.Append(f.substr(0, 100));
    buffer.ReadProtobufPacket();
    EXPECT_EQ(buffer.State(), 1);
    // Counts from the first mark on, so the header bytes are part of the 100. Expected() is on the
    // same scale: the whole frame and not just its message.
    EXPECT_EQ(buffer.Received(), 100u);
    EXPECT_EQ(buffer.Expected(), f.size());
    owner.pending.Append(f.substr(100));
    buffer.ReadProtobufPacket();
    // 0x50 is 80 and 0x110 is 272, hence 80 * 1000 + 272.
    EXPECT_EQ(owner.delivered, std::vector<int>{80272});
    // Finishing the frame must reset the progress as well, otherwise the next frame would be
    // measured against the old size.
    EXPECT_EQ(buffer.State(), 0);
    EXPECT_EQ(buffer.Expected(), 0u);
}

TEST(RequestCommands, NumbersOfEveryRequestClass) {
    struct Case {
        const char* name;
        // Held by value, so each command is cut down to its CRequestCommand part. The numbers must
        // therefore be stored in that part by the constructors; a class that supplied them through
        // an override would not pass.
        CRequestCommand command;
        int cmd, subcmd, mimetype;
    };
    // The last three columns are cmd, subcmd and mimetype. They tell the phone which request it
    // got, so a changed number here is a change of the protocol and not a detail of the class.
    const std::vector<Case> cases = {
        {"CCapGetPhoneInfoCommand", CCapGetPhoneInfoCommand(), 0x1, 0x20, 1},
        {"CAddContactsCommand", CAddContactsCommand("c"), 0x20, 0x20, 1},
        {"CDeleteContactsCommand", CDeleteContactsCommand("c"), 0x20, 0x30, 1},
        {"CContactsRestoreCommand", CContactsRestoreCommand("m", "c"), 0x20, 0x60, 1},
        {"CRequestSyncContactsCommand", CRequestSyncContactsCommand("m"), 0x20, 0x70, 1},
        {"CRequireAddSyncContactCommand", CRequireAddSyncContactCommand("m", "c"), 0x20, 0x71, 1},
        {"CGroupCommand", CGroupCommand("m", "c"), 0x20, 0x80, 1},
        {"CSmsCommand", CSmsCommand("m", "c"), 0x30, 0x1, 1},
        {"CSmsSendCommand", CSmsSendCommand("m", "c"), 0x30, 0x20, 1},
        {"CSmsDeleteCommand", CSmsDeleteCommand("m", "c"), 0x30, 0x30, 1},
        {"CSmsRestoreCommand", CSmsRestoreCommand("m", "c"), 0x30, 0x60, 1},
        {"CSmsModifyCommand", CSmsModifyCommand("m", "c"), 0x30, 0x90, 1},
        {"CFileNewCommand", CFileNewCommand("m", "c"), 0x50, 0x20, 1},
        {"CFileDeleteCommand", CFileDeleteCommand("m", "c"), 0x50, 0x30, 1},
        {"CFileCommand", CFileCommand("c"), 0x50, 0x50, 1},
        {"CPictureCommand", CPictureCommand("m", "c"), 0x50, 0x60, 1},
        {"CMusicCommand", CMusicCommand("m", "c"), 0x50, 0x70, 1},
        {"CVideoCommand", CVideoCommand("m", "c"), 0x50, 0x80, 1},
        {"ReqPkgIconCommands", ReqPkgIconCommands("c"), 0x50, 0x90, 0x1000},
        {"CFileRestoreCommand", CFileRestoreCommand("m", "c"), 0x50, 0x100, 0x1000},
        {"CFileBackupCommand", CFileBackupCommand("m", "c"), 0x50, 0x110, 0x1000},
        {"CGetMediaFileCommands", CGetMediaFileCommands("m", "c"), 0x50, 0x130, 0x1000},
        {"CFilePasteCommand", CFilePasteCommand("m", "c"), 0x50, 0x140, 1},
        {"CLargeFilePullCommand", CLargeFilePullCommand("/sdcard/a", "/tmp/a", 0, 0), 0x50, 0x170, 0x1000},
        {"CLargeFilePushCommand", CLargeFilePushCommand("/sdcard/a", "/tmp/a", "x", 0, 1, 1), 0x50, 0x180,
         0x1000},
        {"CSetRingtoneCommand", CSetRingtoneCommand("m", "c"), 0x50, 0x190, 1},
        {"COfflineMusicCommand", COfflineMusicCommand("m", "c"), 0x50, 0x200, 1},
        {"COfflineMusicDeleteCommand", COfflineMusicDeleteCommand("m", "c"), 0x50, 0x201, 1},
        {"CInstallFileDeleteCommand", CInstallFileDeleteCommand("m", "c"), 0x50, 0x202, 1},
        {"CCapGetAppsCommand", CCapGetAppsCommand(), 0x100, 0x1, 1},
        {"CAppInstallCommand", CAppInstallCommand("m", "c"), 0x100, 0x30, 1},
        {"CAppUninstallCommand", CAppUninstallCommand("m", "c"), 0x100, 0x31, 1},
        {"CAppsListCommand", CAppsListCommand(), 0x100, 0x50, 1},
        {"CAppInfoCommand", CAppInfoCommand("m"), 0x100, 0x60, 1},
        {"SessionChannelCommand", SessionChannelCommand("m", "c"), 0x10000, 0x5, 0x100},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.command.GetCmd(), c.cmd) << c.name;
        EXPECT_EQ(c.command.GetSubCmd(), c.subcmd) << c.name;
        EXPECT_EQ(c.command.GetMimeType(), c.mimetype) << c.name;
        // No column for this one, as the whole table shares version 1.
        EXPECT_EQ(c.command.GetVersion(), 1) << c.name;
    }
}

TEST(RequestCommands, LargeFileMetasListTheirMembersInOrder) {
    CLargeFilePullCommand pull("/sdcard/DCIM/a b.jpg", "/home/u/a b.jpg", 0, 0);
    // Compared as text and not as parsed JSON, so the order of the members is part of the check.
    // The zero position and length are still written, and the space in the path stays as it is.
    EXPECT_EQ(pull.GetMeta(),
              R"({"rfile":"/sdcard/DCIM/a b.jpg","position":0,"length":0,"lfile":"/home/u/a b.jpg"})");
    EXPECT_EQ(pull.GetContent(), "/sdcard/DCIM/a b.jpg");
    // The total of 4000000000 is above 2147483647, the largest signed 32-bit number, so it would
    // come out negative if it passed through an int on its way into the meta.
    CLargeFilePushCommand push("/sdcard/x", "/tmp/x", "abc", 512000, 3, 4000000000u);
    EXPECT_EQ(push.GetMeta(),
              R"({"rfile":"/sdcard/x","position":512000,"length":3,"total":4000000000,"lfile":"/tmp/x"})");
    // A push carries the file bytes as content, whereas the pull above repeats the remote path
    // there.
    EXPECT_EQ(push.GetContent(), "abc");
}
