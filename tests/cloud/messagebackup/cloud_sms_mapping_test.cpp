#include "cloud/messagebackup/cloud_sms_mapping.h"

#include <gtest/gtest.h>

#include "platform/os/encoding.h"

namespace kesto::cloud {
namespace {

using phonedata::SmsInfo;

std::string Ansi(const std::string& utf8) {
    return platform::EncodeFromWide(platform::DecodeToWide(utf8, platform::Charset::Utf8),
                                    platform::Charset::Gb18030);
}

// A message goes up through the upload document and comes back through a read reply.
SmsInfo RoundTrip(const SmsInfo& sms, UniMsg* sent = nullptr) {
    addMultiMsg upload;
    upload.msgList.push_back(CloudSmsMapping::ToCloudMessage(sms, "acc", "13900000000"));
    if (sent) *sent = upload.msgList.front();
    std::string xml;
    upload.ToXml(xml);
    addMultiMsg stored;
    EXPECT_TRUE(stored.FromXml(xml)) << xml;
    return CloudSmsMapping::FromCloudMessage(stored.msgList.front());
}

TEST(CloudSmsMapping, RecordsSurviveTheRoundTrip) {
    struct Case {
        const char* what;
        SmsInfo sms;
    } cases[] = {
        {"received",
         {0, "10086", 1234567, 1700000000123.0, 0, 1, 0, 1, 0, Ansi("主题"), Ansi("你好 & <b>"), "+8613800",
          1}},
        {"sent", {0, "13500000000", 0, 1000, 0, 0, 32, 2, 1, "", "x", "", 0}},
        {"cdata end and emoji",
         {0, "1", 2, 5000, 0, 1, 64, 1, 0, "", Ansi("a]]>b]]>\xf0\x9f\x98\x80"), "", 0}},
        {"zero date", {0, "1", 0, 0, 0, 1, 0, 2, 0, "", "", "", 0}},
    };
    for (const Case& c : cases) {
        SmsInfo expected = c.sms;
        expected.id = 0;
        EXPECT_EQ(RoundTrip(c.sms), expected) << c.what;
    }
}

TEST(CloudSmsMapping, CloudFieldsOfReceivedAndSent) {
    UniMsg up;
    RoundTrip({0, "A", 0, 1000, 0, 1, 0, 1, 0, "", "t\x01x", "", 0}, &up);
    EXPECT_EQ(up.rcv, "<![CDATA[13900000000]]>");
    EXPECT_EQ(up.snd, "<![CDATA[A]]>");
    EXPECT_EQ(up.ttl, "<![CDATA[tx]]>");
    EXPECT_EQ(up.drct, 2);
    EXPECT_EQ(up.state, 6);
    EXPECT_EQ(up.channel, "52954024");
    EXPECT_NE(up.extInfo.find("sent_date:0001000\n"), std::string::npos);
    RoundTrip({0, "A", 0, 1000, 0, 1, 0, 2, 0, "", "", "", 0}, &up);
    EXPECT_EQ(up.rcv, "<![CDATA[A]]>");
    EXPECT_EQ(up.drct, 1);
}

TEST(CloudSmsMapping, ForeignMessagesKeepTheirOwnElements) {
    UniMsg message;
    message.drct = 2;
    message.snd = "10010";
    message.ttl = "hi";
    message.state = 3;
    message.t = CloudSmsMapping::FormatTime(1700000000000.0);
    message.extInfo = "type:7\ntype:9\nperson:5\nnoColon\nlocked:1";  // last line has no line feed
    const SmsInfo sms = CloudSmsMapping::FromCloudMessage(message);
    EXPECT_EQ(sms.address, "10010");
    EXPECT_EQ(sms.type, 7);
    EXPECT_EQ(sms.person, 5);
    EXPECT_EQ(sms.locked, 0);
    EXPECT_EQ(sms.status, 64);
    EXPECT_EQ(sms.sentDate, 1700000000000.0);
}

TEST(CloudSmsMapping, StateTables) {
    const std::pair<int, int> toCloud[] = {{0, 6}, {32, 2}, {64, 3}, {-1, 0}, {5, 0}};
    for (auto [status, state] : toCloud) EXPECT_EQ(CloudSmsMapping::ToCloudState(status), state);
    const std::pair<int, int> toSms[] = {{2, 32}, {4, 32}, {3, 64}, {5, 0}, {6, 0}, {0, -1}, {1, -1}};
    for (auto [state, status] : toSms) EXPECT_EQ(CloudSmsMapping::ToSmsStatus(state), status);
    EXPECT_EQ(CloudSmsMapping::ParseTime("2024"), 0);
    EXPECT_EQ(CloudSmsMapping::FormatMillis(0), "0000000");
}

}  // namespace
}  // namespace kesto::cloud
