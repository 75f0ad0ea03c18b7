#include "cloud/messagebackup/cloud_sms.h"

#include <gtest/gtest.h>

#include "cloud/settings/cloud_settings.h"
#include "support/fake_cloud/fake_message_service.h"

namespace kesto::cloud {
namespace {

using phonedata::SmsInfo;

struct Progress : CloudSmsBackupCallback, CloudSmsRestoreCallback {
    std::vector<std::pair<int, int>> calls;
    void OnBackupProgress(int total, int count) override { calls.emplace_back(total, count); }
    void OnRestoreProgress(int total, int count) override { calls.emplace_back(total, count); }
};

class CloudSmsTest : public ::testing::Test {
protected:
    void SetUp() override {
        CloudSettings settings;
        settings.nimbraLoginHost = service.base();
        settings.nimbraMessageHost = service.base();
        settings.nimbraKeySalt = "Ab3*xyZ9*kLm2";
        SetCloudSettings(settings);
    }
    void TearDown() override { SetCloudSettings({}); }

    static std::vector<SmsInfo> Cache(int count) {
        std::vector<SmsInfo> list;
        for (int i = 0; i < count; ++i) {
            list.push_back({i + 1, "1380000" + std::to_string(i), 1234567, 1700000000000.0 + i, 0, 1, 0,
                            1 + i % 2, 0, "", "body " + std::to_string(i), "", 0});
        }
        return list;
    }

    CloudSms Run(int cached) {
        CloudSmsPhone phone;
        phone.readCache = [cached] { return Cache(cached); };
        phone.restore = [this](const std::string& meta, const std::string& content, CloudSms& run) {
            commands.emplace_back(meta, content);
            run.UpdateProgress(static_cast<int>(commands.size()) * 50, 0, 50);
            return 0;
        };
        return CloudSms("P1", "ARTIFACT-1", "13900000000", phone);
    }

    kesto::test::FakeMessageService service{"ARTIFACT-1", "Ab3*xyZ9*kLm2", "acc-1", "tok"};
    std::vector<std::pair<std::string, std::string>> commands;
};

TEST_F(CloudSmsTest, BackupInBatchesWithProgress) {
    const std::pair<int, std::vector<std::size_t>> cases[] = {{25, {10, 10, 5}}, {10, {10}}};
    for (const auto& [count, batches] : cases) {
        kesto::test::FakeMessageService fresh{"ARTIFACT-1", "Ab3*xyZ9*kLm2", "acc-1", "tok"};
        CloudSettings settings = GetCloudSettings();
        settings.nimbraLoginHost = settings.nimbraMessageHost = fresh.base();
        SetCloudSettings(settings);
        CloudSms run = Run(count);
        ASSERT_TRUE(run.Login());
        Progress progress;
        EXPECT_TRUE(run.Backup(&progress));
        EXPECT_EQ(fresh.batches(), batches);
        std::vector<std::pair<int, int>> expected;
        int done = 0;
        for (std::size_t size : batches) expected.emplace_back(count, done += static_cast<int>(size));
        EXPECT_EQ(progress.calls, expected);
        EXPECT_TRUE(fresh.problems().empty());
    }
}

TEST_F(CloudSmsTest, EmptyCacheAndRefusalsAreNotSuccess) {
    CloudSms empty = Run(0);
    ASSERT_TRUE(empty.Login());
    Progress progress;
    EXPECT_FALSE(empty.Backup(&progress));
    EXPECT_EQ(progress.calls, (std::vector<std::pair<int, int>>{{0, 0}}));
    EXPECT_TRUE(service.batches().empty());
    service.refuse("");  // every message carries an empty oID
    CloudSms refused = Run(3);
    ASSERT_TRUE(refused.Login());
    EXPECT_FALSE(refused.Backup(nullptr));
}

TEST_F(CloudSmsTest, WrongArtifactFailsLogin) {
    CloudSmsPhone phone;
    CloudSms run("P1", "OTHER", "1", phone);
    EXPECT_FALSE(run.Login());
}

TEST_F(CloudSmsTest, RestoreReadsPagesAndWritesBatches) {
    {
        CloudSms backup = Run(400);
        ASSERT_TRUE(backup.Login());
        ASSERT_TRUE(backup.Backup(nullptr));
    }
    CloudSms run = Run(0);
    ASSERT_TRUE(run.Login());
    Progress progress;
    EXPECT_TRUE(run.Restore(&progress));
    EXPECT_EQ(service.reads(), (std::vector<std::pair<int, int>>{{1, 200}, {201, 400}, {401, 600}}));
    ASSERT_EQ(commands.size(), 8u);
    for (const auto& [meta, content] : commands) EXPECT_EQ(meta, "8");
    EXPECT_NE(commands[0].second.find("1234567"), std::string::npos);
    EXPECT_EQ(progress.calls.back(), std::make_pair(400, 400));
}

TEST_F(CloudSmsTest, CancelledRestoreIsNotSuccess) {
    {
        CloudSms backup = Run(120);
        ASSERT_TRUE(backup.Login());
        ASSERT_TRUE(backup.Backup(nullptr));
    }
    CloudSmsPhone phone;
    CloudSms* self = nullptr;
    phone.restore = [&](const std::string&, const std::string&, CloudSms&) {
        commands.emplace_back("", "");
        self->Cancel();
        return 0;
    };
    CloudSms run("P1", "ARTIFACT-1", "1", phone);
    self = &run;
    ASSERT_TRUE(run.Login());
    EXPECT_FALSE(run.Restore(nullptr));
    EXPECT_EQ(commands.size(), 1u);
}

}  // namespace
}  // namespace kesto::cloud
