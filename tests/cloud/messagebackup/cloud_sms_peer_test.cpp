// A cloud SMS restore through the phone link into the simulated phone on loopback.

#include <gtest/gtest.h>

#include <algorithm>

#include "../../connection/link_fixture.h"
#include "cloud/messagebackup/cloud_sms.h"
#include "cloud/messagebackup/cloud_sms_phone_link.h"
#include "cloud/settings/cloud_settings.h"
#include "phonesim/sms/sms_phone.h"
#include "platform/os/encoding.h"
#include "support/fake_cloud/fake_message_service.h"

namespace kesto::cloud {
namespace {

using phonedata::SmsInfo;

// The fake service is built with the same salt as the settings; a login can match only while both
// sides agree on it.
constexpr const char* kSalt = "Ab3*xyZ9*kLm2";

// UTF-8 becomes wide text and then GB18030, the narrow encoding the messages are compared in. Both
// the expected texts and those read back from the phone pass through here.
std::string Ansi(const std::string& utf8) {
    return platform::EncodeFromWide(platform::DecodeToWide(utf8, platform::Charset::Utf8), platform::Charset::Gb18030);
}

// What the phone stored, in the program's narrow text and without the phone's own id.
SmsInfo Stored(const phonesim::SimSms& s) {
    // The leading 0 takes the place of the phone's id, since the messages sent up also carry id 0
    // and are compared whole.
    return {0, Ansi(s.address), s.person, s.sentDate, s.protocol, s.read, s.status, s.type, s.replyPathPresent,
            Ansi(s.subject), Ansi(s.body), Ansi(s.serviceCenter), s.locked};
}

struct Progress : CloudSmsRestoreCallback {
    std::vector<std::pair<int, int>> calls;
    void OnRestoreProgress(int total, int count) override { calls.emplace_back(total, count); }
};

class CloudSmsPeerTest : public kesto::test::LinkTest {
protected:
    void SetUp() override {
        CloudSettings settings;
        settings.nimbraLoginHost = settings.nimbraMessageHost = service.base();
        settings.nimbraKeySalt = kSalt;
        SetCloudSettings(settings);
        // The base SetUp comes before the phone attaches, because it works on the inherited
        // server. ConnectAll comes last, so the request hook is in place before any link is up.
        LinkTest::SetUp();
        phone.Attach(*server);
        server->SetRequestHook(phone.Hook());
        ASSERT_TRUE(ConnectAll());
    }
    void TearDown() override {
        LinkTest::TearDown();
        SetCloudSettings({});
    }

    // Stores `list` in the fake service through a backup run.
    void StoreInCloud(const std::vector<SmsInfo>& list) {
        CloudSmsPhone cache;
        // The list is captured by copy, so the callback does not depend on the caller's vector.
        cache.readCache = [list] { return list; };
        CloudSms backup("P1", "ARTIFACT-1", "13900000000", cache);
        ASSERT_TRUE(backup.Login());
        ASSERT_TRUE(backup.Backup(nullptr));
    }

    kesto::test::FakeMessageService service{"ARTIFACT-1", kSalt, "acc-1", "tok"};
    phonesim::SmsPhone phone;
};

TEST_F(CloudSmsPeerTest, FourHundredStoredMessagesReachThePhoneInEightCommands) {
    std::vector<SmsInfo> cloud;
    for (int i = 0; i < 400; ++i) {
        // Dates rise by 1000 per message, so no two are equal and the sort by date further down
        // has one result.
        cloud.push_back({0, "1380000" + std::to_string(i), i, 1700000000000.0 + i * 1000.0, 0, i % 2, 0,
                         1 + i % 2, 0, "", "body " + std::to_string(i), "+8613800100500", 0});
    }
    // One message with awkward content: "]]>" would end a CDATA section early, and markup
    // characters, Chinese text and a four-byte UTF-8 character must survive too. Its date lies
    // past the last regular one, 1700000399000, so it sorts to the end of both lists.
    cloud[7] = {0, "10086", 1234567, 1700000900123.0, 0, 1, 64, 1, 1, Ansi("主题"),
                Ansi("a]]>b <&> 你好 \xf0\x9f\x98\x80"), Ansi("+86 中心"), 1};
    StoreInCloud(cloud);

    CloudSms run("P1", "ARTIFACT-1", "13900000000", PhoneLinkCloudSmsPhone(*manager));
    ASSERT_TRUE(run.Login());
    Progress progress;
    EXPECT_TRUE(run.Restore(&progress));

    // 400 messages fill two pages of 200 exactly, so a third, empty read is needed to learn that
    // the end is reached.
    EXPECT_EQ(service.reads(), (std::vector<std::pair<int, int>>{{1, 200}, {201, 400}, {401, 600}}));
    const auto traffic = phone.Traffic();
    // 400 messages at 50 per command make eight commands, and each one states that total of 8 as
    // its meta text.
    EXPECT_EQ(traffic.restoreMetas, std::vector<std::string>(8, "8"));
    std::vector<std::size_t> sizes;
    for (const auto& batch : traffic.restoreBatches) sizes.push_back(batch.size());
    EXPECT_EQ(sizes, std::vector<std::size_t>(8, 50));
    std::vector<std::pair<int, int>> expected;
    for (int done = 50; done <= 400; done += 50) expected.emplace_back(400, done);
    EXPECT_EQ(progress.calls, expected);

    // Every field the phone stored reads back as it went up (the texts travel as GB18030).
    std::vector<SmsInfo> onPhone;
    for (const auto& s : phone.All()) onPhone.push_back(Stored(s));
    auto byDate = [](const SmsInfo& a, const SmsInfo& b) { return a.sentDate < b.sentDate; };
    // Both sides are sorted by date, so the check does not rest on the order in which the phone
    // returns its messages.
    std::sort(onPhone.begin(), onPhone.end(), byDate);
    std::sort(cloud.begin(), cloud.end(), byDate);
    ASSERT_EQ(onPhone.size(), cloud.size());
    for (std::size_t i = 0; i < cloud.size(); ++i) EXPECT_EQ(onPhone[i], cloud[i]) << "message " << i;
}

TEST_F(CloudSmsPeerTest, EmptyCloudWritesNothingAndABrokenLinkFails) {
    CloudSms empty("P1", "ARTIFACT-1", "1", PhoneLinkCloudSmsPhone(*manager));
    ASSERT_TRUE(empty.Login());
    Progress progress;
    EXPECT_TRUE(empty.Restore(&progress));
    // An empty cloud counts as a successful restore, and progress is still reported once, as 0 of
    // 0.
    EXPECT_EQ(progress.calls, (std::vector<std::pair<int, int>>{{0, 0}}));
    EXPECT_TRUE(phone.Traffic().restoreMetas.empty());

    StoreInCloud(std::vector<SmsInfo>(3, SmsInfo{0, "1", 0, 1000, 0, 1, 0, 1, 0, "", "x", "", 0}));
    auto script = server->Script();
    // The script is read, changed and set back, which keeps its other settings. The login that
    // follows still passes because it talks to the fake service, not to the link.
    script.closeOnRequest = true;
    server->SetScript(script);
    CloudSms broken("P1", "ARTIFACT-1", "1", PhoneLinkCloudSmsPhone(*manager));
    ASSERT_TRUE(broken.Login());
    EXPECT_FALSE(broken.Restore(nullptr));
    EXPECT_EQ(phone.Count(), 0u);
}

}  // namespace
}  // namespace kesto::cloud
