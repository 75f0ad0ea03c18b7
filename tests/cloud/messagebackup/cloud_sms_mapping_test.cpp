/*
 * Checks the conversion between a phone's SMS records and cloud messages in both directions.
 * RoundTrip sends a record through the cloud form and its XML and back, while other tests build a
 * message by hand to see how missing or odd elements are read. The time test compares ParseTime
 * with mktime in several time zones; it changes the TZ variable of the whole process and puts it
 * back at the end, so it must not run beside other code that uses local time. The last test pins
 * the state codes and the short inputs.
 */
#include "cloud/messagebackup/cloud_sms_mapping.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <vector>

#include "platform/os/encoding.h"

namespace kesto::cloud {
namespace {

using phonedata::SmsInfo;

// GB18030 can represent all of Unicode, so the emoji used below survives this conversion.
std::string Ansi(const std::string& utf8) {
    return platform::EncodeFromWide(platform::DecodeToWide(utf8, platform::Charset::Utf8),
                                    platform::Charset::Gb18030);
}

// A message goes up through the upload document and comes back through a read reply.
SmsInfo RoundTrip(const SmsInfo& sms, UniMsg* sent = nullptr) {
    addMultiMsg upload;
    upload.msgList.push_back(CloudSmsMapping::ToCloudMessage(sms, "acc", "13900000000"));
    // Copied before the XML is written, so the caller sees the fields as the mapping made them,
    // CDATA wrappers included.
    if (sent) *sent = upload.msgList.front();
    std::string xml;
    upload.ToXml(xml);
    addMultiMsg stored;
    EXPECT_TRUE(stored.FromXml(xml)) << xml;
    return CloudSmsMapping::FromCloudMessage(stored.msgList.front());
}

// The rows aim at what XML or the time format could lose: markup characters, a body containing
// "]]>", which would end a CDATA section early, a date with 123 milliseconds, and a date of zero.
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
        // The id does not travel: a record that comes back from the cloud has 0 there.
        expected.id = 0;
        EXPECT_EQ(RoundTrip(c.sms), expected) << c.what;
    }
}

TEST(CloudSmsMapping, CloudFieldsOfReceivedAndSent) {
    UniMsg up;
    // A received message names the other party as sender and the user's own number as receiver,
    // with direction 2. For the sent one further down, the other party is the receiver and the
    // direction is 1.
    RoundTrip({0, "A", 0, 1000, 0, 1, 0, 1, 0, "", "t\x01x", "", 0}, &up);
    EXPECT_EQ(up.rcv, "<![CDATA[13900000000]]>");
    EXPECT_EQ(up.snd, "<![CDATA[A]]>");
    // The character 0x01 is not allowed in XML 1.0, not even inside CDATA, so it is removed from
    // the text.
    EXPECT_EQ(up.ttl, "<![CDATA[tx]]>");
    EXPECT_EQ(up.drct, 2);
    EXPECT_EQ(up.state, 6);
    EXPECT_EQ(up.channel, "52954024");
    // The milliseconds are padded to at least seven digits: 1000 becomes 0001000.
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
    // The first of two equal keys wins, so the type is 7 and not 9; the line without a colon is
    // skipped.
    message.extInfo = "type:7\ntype:9\nperson:5\nnoColon\nlocked:1";  // last line has no line feed
    const SmsInfo sms = CloudSmsMapping::FromCloudMessage(message);
    EXPECT_EQ(sms.address, "10010");
    EXPECT_EQ(sms.type, 7);
    EXPECT_EQ(sms.person, 5);
    // The value 1 is not taken, because a line counts only when a line feed ends it.
    EXPECT_EQ(sms.locked, 0);
    // There is no status line, so the status is derived from the state: 3 gives 64.
    EXPECT_EQ(sms.status, 64);
    // Without a sent_date line the time element is used. It has whole seconds only, hence the
    // round value chosen above.
    EXPECT_EQ(sms.sentDate, 1700000000000.0);
}

// Extension lines that are empty, blank or followed by a line a number reader could run into.
TEST(CloudSmsMapping, ExtensionValuesReadOnlyTheirOwnLine) {
    UniMsg message;
    message.drct = 1;
    message.rcv = "10086";
    message.t = "20240101000000";
    // Number readers such as strtol skip blanks and line feeds, so an empty "person:" could pick
    // up the 12 of the next line and "locked: " the 7. Both have to give 0.
    message.extInfo = "person:\n12:x\nlocked: \n7:y\nprotocol:3\nsent_date:1234\nsent_date:99\n";
    const SmsInfo sms = CloudSmsMapping::FromCloudMessage(message);
    EXPECT_EQ(sms.address, "10086");
    // No type line, so the type follows from the direction: 1 means sent, type 2.
    EXPECT_EQ(sms.type, 2);
    EXPECT_EQ(sms.person, 0);
    EXPECT_EQ(sms.locked, 0);
    EXPECT_EQ(sms.protocol, 3);
    // The first sent_date wins over the second, and also over the time element.
    EXPECT_EQ(sms.sentDate, 1234.0);
}

// The local time of a message's time element, against mktime itself in zones with summer time
// (a 30-minute one among them), at both kinds of change and in dates mktime has to normalise.
// Each case runs after a time on the other side of the change, so the offset tried first is wrong.
TEST(CloudSmsMapping, LocalTimeAsMktimeGivesIt) {
    // The TZ strings are in POSIX form, where the sign is reversed: CET-1 is one hour ahead of
    // UTC. The times include some the clock skips, such as 02:30 on 31 March 2024 in the first
    // zone, and impossible dates such as 30 February, which mktime turns into 1 March.
    struct Zone {
        const char* tz;
        const char* summer;  // a time in summer and in winter, converted before each case
        const char* winter;
        std::vector<const char*> times;
        std::vector<const char*> repeated;  // clock times that occur twice
    } zones[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3",
         "20240701120000",
         "20240101120000",
         {"20240331015959", "20240331020000", "20240331023000", "20240331030000", "20241027015959",
          "20241027030000", "20240229120000", "20231231235959", "20240230120000", "20241301000000",
          "20240101240000", "20240101006000", "19700101000000", "20380119031408"},
         {"20241027020000", "20241027023000", "20241027025959"}},
        {"EST5EDT,M3.2.0,M11.1.0",
         "20240701120000",
         "20240101120000",
         {"20240310023000", "20240310030000", "20240310015959", "20241103020000", "19991231235959"},
         {"20241103013000"}},
        {"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0",
         "20240101120000",
         "20240701120000",
         {"20241006021500", "20241006023000", "20241006015959", "20240407020000"},
         {"20240407014500"}},
        {"UTC0", "20240701120000", "20240101120000", {"19700101000000", "20380119031408", "00000101000000"}, {}},
    };
    const char* saved = std::getenv("TZ");
    // Copied at once, because the setenv calls below may overwrite or free the text that getenv
    // points to. The pointer itself is later only tested for null.
    const std::string savedTz = saved ? saved : "";
    for (const Zone& zone : zones) {
        setenv("TZ", zone.tz, 1);
        // Needed after each change of TZ: localtime_r is not required to read the variable again
        // by itself.
        tzset();
        for (const char* before : {zone.summer, zone.winter}) {
            for (const char* text : zone.times) {
                // Called only for its effect on the next call, so the result is dropped. It has to
                // be repeated for each text, since the previous one may have moved the remembered
                // offset.
                CloudSmsMapping::ParseTime(before);
                const std::string digits = text;
                std::tm local{};
                local.tm_year = std::stoi(digits.substr(0, 4)) - 1900;
                local.tm_mon = std::stoi(digits.substr(4, 2)) - 1;
                local.tm_mday = std::stoi(digits.substr(6, 2));
                local.tm_hour = std::stoi(digits.substr(8, 2));
                local.tm_min = std::stoi(digits.substr(10, 2));
                local.tm_sec = std::stoi(digits.substr(12, 2));
                // Lets mktime decide whether summer time applies; 0 would put every summer time
                // one hour off.
                local.tm_isdst = -1;
                const std::time_t expected = std::mktime(&local);
                // ParseTime gives milliseconds, and 0 where mktime fails. In UTC, 20380119031408
                // is 2147483648 seconds, one more than a signed 32-bit number holds.
                EXPECT_EQ(CloudSmsMapping::ParseTime(text), expected == -1 ? 0 : expected * 1000.0)
                    << zone.tz << " " << text << " after " << before;
            }
            // Either instant of a repeated clock time is what mktime may give: it shows that time.
            for (const char* text : zone.repeated) {
                CloudSmsMapping::ParseTime(before);
                const auto seconds = static_cast<std::time_t>(CloudSmsMapping::ParseTime(text) / 1000);
                std::tm back{};
                ASSERT_TRUE(localtime_r(&seconds, &back));
                char shown[32];
                // Writes the instant in the 14-digit form of the input, so the two texts can be
                // compared directly.
                std::strftime(shown, sizeof shown, "%Y%m%d%H%M%S", &back);
                EXPECT_STREQ(shown, text) << zone.tz << " after " << before;
            }
        }
    }
    // An empty TZ is not the same as none, so a variable that was not set is removed again.
    if (saved) {
        setenv("TZ", savedTz.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

TEST(CloudSmsMapping, StateTables) {
    const std::pair<int, int> toCloud[] = {{0, 6}, {32, 2}, {64, 3}, {-1, 0}, {5, 0}};
    for (auto [status, state] : toCloud) EXPECT_EQ(CloudSmsMapping::ToCloudState(status), state);
    // Not a plain inverse of the table above: states 2 and 4 both give 32, and 5 and 6 both give
    // 0. Status 0, 32, 64 and -1 come back unchanged, while an unknown status such as 5 goes up as
    // 0 and returns as -1.
    const std::pair<int, int> toSms[] = {{2, 32}, {4, 32}, {3, 64}, {5, 0}, {6, 0}, {0, -1}, {1, -1}};
    for (auto [state, status] : toSms) EXPECT_EQ(CloudSmsMapping::ToSmsStatus(state), status);
    // A text too short for a full date and time gives 0, not the start of that year.
    EXPECT_EQ(CloudSmsMapping::ParseTime("2024"), 0);
    EXPECT_EQ(CloudSmsMapping::FormatMillis(0), "0000000");
}

}  // namespace
}  // namespace kesto::cloud
