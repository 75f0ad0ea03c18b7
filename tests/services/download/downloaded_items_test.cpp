// Downloaded items by category, read from folders holding APKs built here with aapt.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/os/encoding.h"
#include "platform/os/folders.h"
#include "platform/os/process.h"
#include "services/download/download_manager.h"
#include "support/temp_dirs.h"
#include "support/wait_until.h"

using namespace kesto::services;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Counts finished loads of the "software" category and ignores the rest. The counter is atomic
// because loading is asynchronous: the test thread polls it while the callback may run on another
// thread.
struct LoadedHandler : ILoadDownLoadedListHandler {
    void OnDownloadedListLoaded(const std::string& category) override {
        if (category == "software") ++loads;
    }
    std::atomic<int> loads{0};
};

// Points the program directory at the staged tools for each test and clears it again in TearDown,
// since the override is set through a free function and would otherwise outlive the fixture. The
// temporary folders are members, so they exist before SetUp and are removed after TearDown.
class DownloadedItems : public ::testing::Test {
protected:
    void SetUp() override { kesto::platform::SetProgramDirectoryOverride(kesto::test::StagedProgramDir()); }
    void TearDown() override { kesto::platform::SetProgramDirectoryOverride(std::nullopt); }

    // Writes a minimal app source tree under work/<package> and has aapt pack it into
    // work/<package>.apk. A test can build a given package only once: a second call would find
    // ic.png already there, and copy_file without options throws on an existing target.
    fs::path BuildApk(const std::string& package, const std::string& label) {
        const fs::path src = work / package;
        fs::create_directories(src / "res" / "values");
        fs::create_directories(src / "res" / "drawable-mdpi");
        // Each unnamed stream is destroyed at the end of its statement, which flushes and closes
        // the file before the packaging tool reads it.
        std::ofstream(src / "AndroidManifest.xml")
            << "<manifest xmlns:android=\"http://schemas.android.com/apk/res/android\" package=\"" << package
            << "\" android:versionCode=\"3\" android:versionName=\"3.0\">"
            << "<application android:label=\"@string/n\" android:icon=\"@drawable/ic\"/></manifest>";
        // The label goes into the XML unescaped, so it must not contain characters such as & or <.
        std::ofstream(src / "res" / "values" / "strings.xml") << "<resources><string name=\"n\">" << label
                                                              << "</string></resources>";
        // The manifest refers to @drawable/ic, so a drawable of that name has to exist for the
        // package to build.
        fs::copy_file(kesto::test::TestsSourceDir().parent_path() / "tools" / "staging" / "companion" / "res" /
                          "drawable-mdpi" / "ic_launcher.png",
                      src / "res" / "drawable-mdpi" / "ic.png");
        const fs::path apk = work / (package + ".apk");
        // -M names the manifest, -S the resources, -F the output, and -I the framework package
        // that defines the android: attributes. That framework package must be installed on the
        // machine running the tests.
        auto result = kesto::platform::RunChildProcess(
            {(kesto::test::StagedProgramDir() / "AndroidInterface" / "aaptbd").string(), "package", "-f", "-M",
             (src / "AndroidManifest.xml").string(), "-S", (src / "res").string(), "-I",
             "/usr/share/android-framework-res/framework-res.apk", "-F", apk.string()});
        // An ASSERT would not compile here, because it returns void from a function that returns a
        // path. After a failed build the path is still returned, and copying from it then fails.
        EXPECT_TRUE(result && result->exitCode == 0);
        return apk;
    }

    // Copies the "software" records in the order the list gives their IDs. The tests rely on that
    // order, and the copies keep their old values when the manager later changes or rebuilds its
    // list.
    std::vector<DownloadTaskInfo> Items(DownloadManager& manager) {
        std::vector<DownloadTaskInfo> items;
        for (const auto& id : manager.GetDownloadedTasksList()->GetTaskIds("software")) {
            items.push_back(manager.GetDownloadedTasksList()->FindTask(id));
        }
        return items;
    }

    // Starts a load and waits up to 20 s for its callback. The counter is read before the load
    // starts, so a callback that comes at once still counts. The handler must already be
    // registered with the manager, or the wait runs out and the result is false.
    bool Load(DownloadManager& manager, LoadedHandler& handler, bool reload) {
        const int before = handler.loads.load();
        manager.LoadTasksAsync("software", reload);
        kesto::test::WaitUntil([&] { return handler.loads.load() != before; }, 20s, 10ms);
        return handler.loads.load() > before;
    }

    kesto::test::TempHome home;
    kesto::test::TempDir work;
    kesto::test::TempDir root;
};

}  // namespace

TEST_F(DownloadedItems, AppsLoadByCategoryInstalledFirstWithPackageNames) {
    fs::create_directories(root / "apps");
    // The upper-case extension is deliberate: this file is one of the two expected items, so
    // extensions have to match whatever their case.
    fs::copy_file(BuildApk("com.example.one", "Alpha"), root / "apps" / "one.APK");
    // Keeps the write times of the two copies apart even where the file system's clock is coarse.
    std::this_thread::sleep_for(20ms);
    fs::copy_file(BuildApk("com.example.two", "Beta"), root / "apps" / "two.apk");
    // Neither of the next two names may be listed: partial.apk has a task file beside it, which
    // marks it as unfinished, and notes.txt is no APK. That leaves two items.
    std::ofstream(root / "apps" / "partial.apk") << "x";
    std::ofstream(root / "apps" / "partial.apk.kestodownload") << "{}";
    std::ofstream(root / "apps" / "notes.txt") << "x";

    DownloadManagerSettings settings;
    settings.downloadRoot = kesto::platform::WideFromPath(root.path());
    settings.iconFolder = kesto::platform::WideFromPath(root / "icons");
    settings.readyForInstall = [] { return false; };
    // Reporting only com.example.two as installed gives it status 1 and the first place, although
    // its file was written later. The other app gets status 6.
    settings.installedPackages = [] { return std::vector<std::string>{"com.example.two"}; };
    DownloadManager manager(settings);
    LoadedHandler handler;
    manager.AddLoadDownLoadedListHandler(&handler);

    ASSERT_TRUE(Load(manager, handler, false));
    auto items = Items(manager);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].GetAppInfo()->packageName, "com.example.two");
    EXPECT_EQ(items[0].status, 1);
    EXPECT_EQ(items[0].installedOnPhone, 1);
    EXPECT_EQ(items[0].title, L"Beta");
    EXPECT_EQ(items[1].GetAppInfo()->packageName, "com.example.one");
    EXPECT_EQ(items[1].status, 6);
    EXPECT_EQ(items[1].GetAppInfo()->versionCode, 3);

    // The callback must come even when nothing changed, otherwise Load would return false. The
    // unchanged ID shows that the existing record was kept.
    ASSERT_TRUE(Load(manager, handler, false));  // nothing new
    EXPECT_EQ(Items(manager)[0].id, items[0].id);
    ASSERT_TRUE(Load(manager, handler, true));  // rebuilt with new IDs
    EXPECT_NE(Items(manager)[0].id, items[0].id);
    EXPECT_EQ(Items(manager).size(), 2u);

    // With false, the named package counts as no longer installed, so its status goes from 1 to 6.
    // Both items now have 6, whichever of them leads.
    manager.UpdateDownloadedInstallStates(false, {"com.example.two"}, "software");
    EXPECT_EQ(Items(manager)[0].status, 6);
    const DownloadTaskInfo first = Items(manager)[0];
    const fs::path outside = work / "outside.apk";
    std::ofstream(outside) << "keep";
    DownloadTaskInfo forged = first;
    forged.localPath = kesto::platform::WideFromPath(outside);  // the stored record's path is the one deleted
    EXPECT_TRUE(manager.GetDownloadedTasksList()->DeleteTask(forged));
    EXPECT_FALSE(fs::exists(kesto::platform::FsPath(first.localPath)));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_EQ(Items(manager).size(), 1u);
    // DeleteFile takes a bare path, and one outside the download root is refused with the file
    // left in place.
    EXPECT_FALSE(manager.GetDownloadedTasksList()->DeleteFile(kesto::platform::WideFromPath(outside)));
    EXPECT_TRUE(fs::exists(outside));
    // The manager was given a raw pointer, and the handler, declared later, is destroyed before
    // the manager, so it has to be taken out first.
    manager.RemoveLoadDownLoadedListHandler(&handler);
}

// Downloads finished within one second (the task's time has whole seconds) are listed in the
// order they were written, not by their names: the download manager's page shows the newest on
// top after a restart as it did while they came in.
TEST_F(DownloadedItems, DownloadsOfOneSecondKeepTheOrderTheyWereWrittenIn) {
    fs::create_directories(root / "apps");
    const fs::path apk = BuildApk("com.example.order", "Order");
    // A whole second, a minute in the past. Adding 100, 400 and 700 ms to it stays within that
    // second, so only the fraction tells the three files apart.
    const auto second = std::chrono::time_point_cast<std::chrono::seconds>(fs::file_time_type::clock::now()) - 60s;
    const std::vector<std::pair<const char*, std::chrono::milliseconds>> written = {
        {"c.apk", 100ms}, {"b.apk", 400ms}, {"a.apk", 700ms}};  // oldest first, names the other way
    for (const auto& [name, offset] : written) {
        fs::copy_file(apk, root / "apps" / name);
        // The time is set after the copy, because copying gives the new file a time of its own.
        fs::last_write_time(root / "apps" / name, second + offset);
    }
    // Copied last and last by name, yet dated earliest, so only the write time can put it first.
    // All four files are the same APK, so package and label cannot decide the order either.
    fs::copy_file(apk, root / "apps" / "z.apk");
    fs::last_write_time(root / "apps" / "z.apk", second - 1s);  // a second earlier

    DownloadManagerSettings settings;
    settings.downloadRoot = kesto::platform::WideFromPath(root.path());
    settings.iconFolder = kesto::platform::WideFromPath(root / "icons");
    settings.readyForInstall = [] { return false; };
    DownloadManager manager(settings);
    LoadedHandler handler;
    manager.AddLoadDownLoadedListHandler(&handler);
    ASSERT_TRUE(Load(manager, handler, false));
    std::vector<std::string> order;
    for (const DownloadTaskInfo& item : Items(manager))
        order.push_back(kesto::platform::FsPath(item.localPath).filename().string());
    EXPECT_EQ(order, (std::vector<std::string>{"z.apk", "c.apk", "b.apk", "a.apk"}));
    manager.RemoveLoadDownLoadedListHandler(&handler);
}
