// The SMS restore request and its progress interface: the four numbers whatever the texts, texts
// kept byte for byte, and no progress for an empty reply.
#include <gtest/gtest.h>

#include "phonedata/sms/sms_protocol.h"

namespace kesto::phonedata {
namespace {

struct Progress : IRestoreUpdater {
    int calls = 0;
    std::tuple<int, int, int> last{};
    void updateProgress(MessageRestoreResponse* r) override {
        ++calls;
        last = {r->GetStart(), r->GetTotal(), r->GetCount()};
    }
};

TEST(SmsRestoreCommand, CarriesItsNumbersAndKeepsEveryByte) {
    const std::string gb18030 = "\xc4\xe3\xba\xc3 \x95\x32\x82\x36 \\\"";  // 你好, U+1F600 in four bytes, a backslash, a quote
    struct Case {
        std::string meta, content;
    } cases[] = {{"", ""}, {"stop", " "}, {"3", gb18030}};
    for (const Case& c : cases) {
        const CSmsRestoreCommand command(c.meta, c.content);
        EXPECT_EQ(command.GetCmd(), 48);
        EXPECT_EQ(command.GetSubCmd(), 96);
        EXPECT_EQ(command.GetMimeType(), 1);
        EXPECT_EQ(command.GetVersion(), 1);
        EXPECT_EQ(command.GetMeta(), c.meta);
        EXPECT_EQ(command.GetContent(), c.content);
    }
}

TEST(SmsRestoreProcessor, AnEmptyReplyReportsNothingAndAMetaReportsItsThreeNumbers) {
    Progress progress;
    SmsRestoreProcessor processor(&progress);
    processor.Process(0x30, 0x60, 1, 1, "", "");
    EXPECT_EQ(progress.calls, 0);
    processor.Process(0x30, 0x60, 1, 1, "{\"start\":10,\"total\":8,\"count\":2}", "");
    EXPECT_EQ(progress.calls, 1);
    EXPECT_EQ(progress.last, std::make_tuple(10, 8, 2));
}

}  // namespace
}  // namespace kesto::phonedata
