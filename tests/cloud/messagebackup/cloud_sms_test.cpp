/*
 * Runs SMS backup and restore against a fake message service on the local machine, with callbacks
 * standing in for the phone. Each test logs in first and then starts one transfer. A backup reads
 * the cached list and uploads it in batches of ten; a restore reads pages of 200 and hands the
 * phone commands of 50 messages. The restore callback collects its commands in the fixture, so
 * they outlive the run that produced them. The cloud settings are global, so they must name the
 * fake service before a run logs in, and they are reset after each test.
 */
#include "cloud/messagebackup/cloud_sms.h"

#include <gtest/gtest.h>

#include "cloud/settings/cloud_settings.h"
#include "support/fake_cloud/fake_message_service.h"

namespace kesto::cloud {
namespace {

using phonedata::SmsInfo;

// One recorder serves both directions, so a test compares the same list of total and count pairs
// for a backup and for a restore.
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
            // Ids start at 1 here, while a restored message carries id 0; a comparison with
            // restored content has to clear them first.
            list.push_back({i + 1, "1380000" + std::to_string(i), 1234567, 1700000000000.0 + i, 0, 1, 0,
                            1 + i % 2, 0, "", "body " + std::to_string(i), "", 0});
        }
        return list;
    }

    // Builds a run whose phone has `cached` messages and accepts every restore command. The count
    // is captured by value because the callback is called after this function has returned, and
    // `this` gives it access to the fixture's command list.
    CloudSms Run(int cached) {
        CloudSmsPhone phone;
        phone.readCache = [cached] { return Cache(cached); };
        phone.restore = [this](const std::string& meta, const std::string& content, CloudSms& run) {
            commands.emplace_back(meta, content);
            // The phone's side reports progress itself: after the eighth command this gives 8 * 50
            // = 400. Commands left from an earlier restore in the same test would raise the
            // figure.
            run.UpdateProgress(static_cast<int>(commands.size()) * 50, 0, 50);
            return 0;
        };
        return CloudSms("P1", "ARTIFACT-1", "13900000000", phone);
    }

    kesto::test::FakeMessageService service{"ARTIFACT-1", "Ab3*xyZ9*kLm2", "acc-1", "tok"};
    std::vector<std::pair<std::string, std::string>> commands;
};

TEST_F(CloudSmsTest, BackupInBatchesWithProgress) {
    // 25 messages give batches of 10, 10 and 5, with progress 10, 20 and 25 of 25. Exactly 10 give
    // one batch and no empty one after it.
    const std::pair<int, std::vector<std::size_t>> cases[] = {{25, {10, 10, 5}}, {10, {10}}};
    for (const auto& [count, batches] : cases) {
        // A new service for each case starts with no recorded batches. The settings must point to
        // it before the login.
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
    // A backup with nothing to send returns false, although it reports 0 of 0 and uploads no
    // batch.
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
        // The inner block ends the backup run before the restore starts, so the restore depends on
        // what the service holds and not on the run's own state.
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
    // 1234567 is the person value that Cache gives each message; finding it shows that this field
    // survives the way through the cloud.
    EXPECT_NE(commands[0].second.find("1234567"), std::string::npos);
    EXPECT_EQ(progress.calls.back(), std::make_pair(400, 400));
}

// Pages are asked for ahead when a list says it is full and read on other threads: the phone
// still gets every message in order, and the service the same reads, whatever the lists state.
TEST_F(CloudSmsTest, RestoreKeepsOrderAndReadsWhateverListsState) {
    // 1050 messages are 5 * 200 + 50, so the sixth page is short and marks the end without a
    // further empty read.
    constexpr int kCount = 1050;  // five full pages and a short one
    std::vector<SmsInfo> expected = Cache(kCount);
    std::vector<std::string> stored;
    for (SmsInfo& sms : expected) {
        // The stored form is written directly instead of through a backup run. The id is cleared
        // only after the conversion, so that the expected batches match what a restore produces.
        UniMsg message = CloudSms::ToCloudMessage(sms, "acc-1", "13900000000");
        XmlWriter out(true);
        out.Open("UniMsg");
        message.ToXml(out);
        out.Close("UniMsg");
        stored.push_back(out.Out());
        sms.id = 0;
    }
    service.store(std::move(stored));
    std::vector<std::string> batches;
    // The expected commands come from the same batch writer, cut in list order: 1050 messages make
    // 21 batches, which is also the meta text checked below.
    for (std::size_t begin = 0; begin < expected.size(); begin += CloudSms::kRestoreBatch)
        batches.push_back(CloudSms::RestoreBatchJson(expected, begin, std::min(expected.size(), begin + 50)));
    std::vector<std::pair<int, int>> pages;
    // Ranges start at 1 and include both ends: 1 to 200, 201 to 400, up to 1001 to 1200.
    for (int begin = 1; begin <= 1001; begin += 200) pages.emplace_back(begin, begin + 199);

    // Of the three stated lengths, only 200 describes a full page and lets the next page be asked
    // for early. With the others the reads must match the expected pages exactly.
    for (const int stated : {-1, 0, 200}) {
        service.stateListLength(stated);
        commands.clear();
        // The service keeps its reads across the loop, so those of this pass are cut out by their
        // starting position.
        const std::size_t readsBefore = service.reads().size();
        CloudSms run = Run(0);
        ASSERT_TRUE(run.Login());
        EXPECT_TRUE(run.Restore(nullptr)) << stated;
        ASSERT_EQ(commands.size(), batches.size()) << stated;
        for (std::size_t i = 0; i < batches.size(); ++i) {
            EXPECT_EQ(commands[i].first, "21");
            EXPECT_EQ(commands[i].second, batches[i]) << stated << " batch " << i;
        }
        const auto all = service.reads();
        const std::vector<std::pair<int, int>> reads(all.begin() + static_cast<std::ptrdiff_t>(readsBefore), all.end());
        if (stated == 200) {
            // A list that says full has the next page asked for; what follows the short page is
            // dropped, and at most eight pages are fetched and not yet taken.
            ASSERT_GE(reads.size(), pages.size());
            // Eight waiting pages may include the short sixth one, which leaves up to seven asked
            // for beyond it: at most 6 + 7 = 13 reads.
            EXPECT_LE(reads.size(), pages.size() + 7);
            for (std::size_t i = 0; i < reads.size(); ++i)
                EXPECT_EQ(reads[i], std::make_pair(static_cast<int>(i) * 200 + 1, static_cast<int>(i) * 200 + 200));
        } else {
            EXPECT_EQ(reads, pages) << stated;
        }
    }
}

TEST_F(CloudSmsTest, CancelledRestoreIsNotSuccess) {
    {
        CloudSms backup = Run(120);
        ASSERT_TRUE(backup.Login());
        ASSERT_TRUE(backup.Backup(nullptr));
    }
    CloudSmsPhone phone;
    // The callback has to exist before the run does, so it reaches the run through this pointer,
    // which is set before the restore starts.
    CloudSms* self = nullptr;
    phone.restore = [&](const std::string&, const std::string&, CloudSms&) {
        commands.emplace_back("", "");
        self->Cancel();
        return 0;
    };
    CloudSms run("P1", "ARTIFACT-1", "1", phone);
    self = &run;
    ASSERT_TRUE(run.Login());
    // The callback returned 0, as for an accepted command, yet the cancelled run must fail. 120
    // messages would need three commands; cancelling during the first leaves the other two unsent.
    EXPECT_FALSE(run.Restore(nullptr));
    EXPECT_EQ(commands.size(), 1u);
}

}  // namespace
}  // namespace kesto::cloud
