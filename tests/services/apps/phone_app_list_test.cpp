/*
 * Checks how PhoneAppList stores app records by package and reports on them. Records made by App
 * go in through Add; the tests then read them back through lookups, counts and package lists, or
 * change them through a download task's status and the uninstall calls. Each test builds its own
 * list, so none depends on the order they run in.
 */
#include "services/apps/phone_app_list.h"

#include <gtest/gtest.h>

#include "foundation/text/text_convert.h"

using namespace kesto::services;

namespace {

// An app counts as updatable when the offered version is above the installed one: 1 with an offer
// of 2 is, 2 with 2 is not. The default offer of 0 therefore means no update.
std::unique_ptr<DownloadTaskInfo> App(const std::string& package, int system = 0, int version = 1, int offer = 0) {
    auto record = std::make_unique<DownloadTaskInfo>();
    auto app = std::make_shared<AppInfo>();
    app->packageName = package;
    app->systemApp = system;
    app->versionCode = version;
    app->offerVersionCode = offer;
    record->app = app;
    return record;
}

}  // namespace

TEST(PhoneAppList, KeepsOnlyRecordsWithAppInfoNewestFirst) {
    PhoneAppList list;
    list.Add(std::make_unique<DownloadTaskInfo>());
    EXPECT_EQ(list.GetCount(), 0);
    list.Add(App("com.a.one"));
    list.Add(App("com.a.two"));
    // Adding a listed package again also moves it to the front: the order was two, one and becomes
    // one, two.
    list.Add(App("com.a.one", 0, 7));  // replaces the first entry
    EXPECT_EQ(list.GetAllPackages(), (std::vector<std::string>{"com.a.one", "com.a.two"}));
    EXPECT_EQ(list.Find("com.a.one")->GetAppInfo()->versionCode, 7);
    EXPECT_FALSE(list.RemoveByPackage("com.a.missing"));
    EXPECT_TRUE(list.RemoveByPackage("com.a.two"));
    EXPECT_FALSE(list.Contains("com.a.two"));
    // An unlisted package also counts as having no app info, and GetTaskInfo answers an unknown
    // one with an empty record.
    EXPECT_TRUE(list.HasNoAppInfo("com.a.two"));
    EXPECT_FALSE(list.HasNoAppInfo("com.a.one"));
    EXPECT_TRUE(list.GetTaskInfo("").id.empty());
    EXPECT_EQ(list.GetTaskInfo("").app, nullptr);
}

// A caller may go on reading and changing what Find returned after the list has been emptied.
TEST(PhoneAppList, LookupsAreCopiesThatSurviveRemoval) {
    PhoneAppList list;
    list.Add(App("com.a.one", 0, 3));
    auto copy = list.Find("com.a.one");
    ASSERT_TRUE(copy);
    list.Clear();
    copy->GetAppInfo()->versionCode = 9;  // the copy owns its own AppInfo
    EXPECT_EQ(copy->GetAppInfo()->packageName, "com.a.one");
}

TEST(PhoneAppList, CountsLeaveTheCompanionAppOutOfSystemAndUpgradable) {
    PhoneAppList list;
    list.Add(App(kCompanionPackage, 1, 1, 5));
    list.Add(App("com.sys.a", 1));
    list.Add(App("com.user.old", 0, 1, 2));
    list.Add(App("com.user.new", 0, 2, 2));
    list.Add(App("com.sys.old", 1, 1, 2));  // system apps are never upgradable
    int total = 0, system = 0, updatable = 0;
    // The companion app counts in the total of 5 but not among the 2 system apps, although it is
    // marked as one. Its offer of 5 over version 1 is not counted as an update either, which
    // leaves com.user.old alone.
    list.GetCounts(total, system, updatable);
    EXPECT_EQ(total, 5);
    EXPECT_EQ(system, 2);
    EXPECT_EQ(updatable, 1);
    EXPECT_EQ(list.GetUpdatablePackages(), std::vector<std::string>{"com.user.old"});
    // Only user apps are returned, the last added first.
    EXPECT_EQ(list.GetInstalledPackages(), (std::vector<std::string>{"com.user.new", "com.user.old"}));
    EXPECT_TRUE(list.IsUpdatable("com.user.old"));
    EXPECT_FALSE(list.IsUpdatable("com.sys.old"));
    EXPECT_FALSE(list.IsUpdatable("com.unlisted"));
}

TEST(PhoneAppList, UpdateFromTaskMirrorsEveryStatus) {
    struct Case {
        int taskStatus;
        int recordStatus;
        const wchar_t* text;
        bool keepsId;
    };
    // Statuses 1, 2, 6, 8 and 9 put the record back to 0, while the others are copied as they are.
    // The outcome of 1 and 8 then shows only in the text. Status 9 also clears the task id, so the
    // record is no longer tied to that task.
    const Case cases[] = {
        {1, 0, L"安装成功", true},      {3, 3, L"正在安装...", true},   {4, 4, L"安装失败", true},
        {5, 5, L"正在下载...", true},   {7, 7, L"暂停下载...", true},   {8, 0, L"下载失败", true},
        {9, 0, L"", false},             {10, 10, L"下载成功", true},    {11, 11, L"安装取消", true},
        {12, 12, L"等待安装...", true}, {15, 15, L"等待下载...", true}, {2, 0, L"", true},
        {6, 0, L"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.taskStatus);
        PhoneAppList list;
        list.Add(App("com.a.one"));
        DownloadTaskInfo task = *App("com.a.one");
        task.id = "task-1";
        task.status = c.taskStatus;
        task.progressType = 1;
        task.progress = 0.5f;
        ASSERT_TRUE(list.UpdateFromTask(task));
        const DownloadTaskInfo record = list.GetTaskInfo("com.a.one");
        EXPECT_EQ(record.status, c.recordStatus);
        EXPECT_EQ(record.statusText, kesto::UnicodeToAnsi(c.text));
        EXPECT_EQ(record.id, c.keepsId ? "task-1" : "");
        // Progress is taken over only while the task is downloading (5); in any other status the
        // record shows 0, although the task says 0.5.
        EXPECT_EQ(record.progress, c.taskStatus == 5 ? 0.5f : 0.0f);
    }
    PhoneAppList list;
    DownloadTaskInfo noApp;
    // The update is refused when the task has no app info, or when its package is not in the list.
    EXPECT_FALSE(list.UpdateFromTask(noApp));
    EXPECT_FALSE(list.UpdateFromTask(*App("com.not.listed")));
}

TEST(PhoneAppList, UninstallAndInstallStates) {
    PhoneAppList list;
    auto record = App("com.a.one");
    record->localPath = L"/tmp/a.apk";
    // Status 12 is waiting to install, and it already makes IsInstallingFile true for the record's
    // own path.
    record->status = 12;
    list.Add(std::move(record));
    EXPECT_TRUE(list.IsInstallingFile(L"/tmp/a.apk"));
    EXPECT_FALSE(list.IsInstallingFile(L"/tmp/b.apk"));
    EXPECT_TRUE(list.SetUninstalling("com.a.one"));
    EXPECT_EQ(list.GetTaskInfo("com.a.one").statusText, kesto::UnicodeToAnsi(L"正在卸载..."));
    EXPECT_TRUE(list.ResetStatus("com.a.one"));
    EXPECT_EQ(list.GetTaskInfo("com.a.one").status, 0);
    EXPECT_FALSE(list.SetUninstalling("com.b"));
    // The path goes in as a narrow string and is stored as a wide one; the Chinese folder name
    // shows that the conversion keeps it.
    list.SetIconPath("com.a.one", kesto::UnicodeToAnsi(L"/图标/a.png"));
    EXPECT_EQ(list.GetTaskInfo("com.a.one").localImage, L"/图标/a.png");
}
