/*
 * Checks how download task records behave as values. A copied or assigned task owns its strings,
 * numbers and cookie list, while the attached app record is shared and lives until the last task
 * lets go of it. GetAppInfo views the generic `app` pointer as an AppInfo and gives null when
 * nothing, or another kind of record, is attached.
 */
#include <gtest/gtest.h>

#include <memory>

#include "foundation/records/app_info.h"
#include "foundation/records/download_task_info.h"

namespace {

TEST(DownloadTaskInfo, FreshTaskHasDefaults) {
    const DownloadTaskInfo task;
    EXPECT_EQ(task.status, 0);
    EXPECT_EQ(task.progress, 0.0f);
    EXPECT_EQ(task.size, 0);
    EXPECT_EQ(task.modifiedTime, 0.0);
    EXPECT_TRUE(task.id.empty());
    EXPECT_TRUE(task.title.empty());
    EXPECT_TRUE(task.cookies.empty());
    EXPECT_EQ(task.app, nullptr);
    EXPECT_EQ(task.GetAppInfo(), nullptr);

    const AppInfo app;
    EXPECT_TRUE(app.packageName.empty());
    EXPECT_EQ(app.versionCode, 0);
    EXPECT_EQ(app.offerVersionCode, 0);
    EXPECT_EQ(app.systemApp, 0);
}

TEST(DownloadTaskInfo, CopiesOwnTheirFieldsAndShareTheAppRecord) {
    DownloadTaskInfo original;
    original.title = L"\u5fae\u4fe1";
    original.status = 5;
    original.progress = 0.5f;
    original.cookies = {"a=1"};
    original.app = std::make_shared<AppInfo>();
    original.GetAppInfo()->versionCode = 10;

    DownloadTaskInfo copy = original;
    copy.title = L"other";
    copy.status = 6;
    copy.cookies.push_back("b=2");
    // Writes through the copy's pointer into the one shared record, so the original reads 11 too.
    copy.GetAppInfo()->versionCode = 11;

    EXPECT_EQ(original.title, L"\u5fae\u4fe1");
    EXPECT_EQ(original.status, 5);
    EXPECT_EQ(original.cookies.size(), 1u);
    EXPECT_EQ(original.GetAppInfo()->versionCode, 11);  // seen through both

    DownloadTaskInfo assigned;
    assigned = original;
    EXPECT_EQ(assigned.progress, 0.5f);
    EXPECT_EQ(assigned.app, original.app);
}

TEST(DownloadTaskInfo, TheLastCopyDeletesTheAppRecord) {
    // A weak_ptr watches without owning, so it expires exactly when the last task drops the
    // record.
    std::weak_ptr<ObjectInfo> watch;
    auto first = std::make_unique<DownloadTaskInfo>();
    first->app = std::make_shared<AppInfo>();
    watch = first->app;
    auto second = std::make_unique<DownloadTaskInfo>(*first);
    auto third = std::make_unique<DownloadTaskInfo>();
    *third = *second;

    first.reset();
    EXPECT_FALSE(watch.expired());
    second.reset();
    EXPECT_FALSE(watch.expired());
    third->app = nullptr;  // reassigned
    EXPECT_TRUE(watch.expired());
}

TEST(DownloadTaskInfo, AttachedRecordOfAnotherKindIsNotAnApp) {
    // Any ObjectInfo fits into `app`, so GetAppInfo has to check the real type.
    struct SongRecord : ObjectInfo {};
    DownloadTaskInfo task;
    task.app = std::make_shared<SongRecord>();
    EXPECT_EQ(task.GetAppInfo(), nullptr);
    // Needs a virtual destructor in ObjectInfo; deleting through the root would otherwise be
    // undefined.
    std::unique_ptr<ObjectInfo> root = std::make_unique<AppInfo>();  // deleted through the root
    EXPECT_NE(dynamic_cast<AppInfo*>(root.get()), nullptr);
}

}  // namespace
