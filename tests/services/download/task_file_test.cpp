/*
 * Checks how an unfinished download is saved in a small JSON file beside its partial file, and how
 * it is restored. The TaskFile tests write the text from TaskFileContent, whole or altered, to the
 * partial file's name plus ".kestodownload" and read it back with ReadTaskFile, which also works
 * out the bytes still missing. The ManagerFiles tests go through a DownloadManager on a temporary
 * root, where MakeLocalPath has to fill in a task's paths before anything can be written there.
 * Loads run in the background, so those tests wait for a sign of progress before looking at the
 * lists. The in-memory list of unfinished tasks is checked by itself.
 */
#include "services/download/task_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "connection/adb/adb_server.h"
#include "platform/os/encoding.h"
#include "platform/os/folders.h"
#include "services/download/download_manager.h"
#include "services/download/downloading_tasks_list.h"
#include "support/deep_nesting.h"
#include "support/temp_dirs.h"
#include "support/wait_until.h"

using namespace kesto::services;
namespace fs = std::filesystem;

namespace {

// A paused app download with its main fields filled in. The default id is the same for each call,
// so tasks that share a list need ids of their own.
DownloadTaskInfo AppTask(const std::wstring& title, const std::string& id = "id-1") {
    DownloadTaskInfo task;
    task.id = id;
    task.title = title;
    task.category = "software";
    task.size = 4096;
    task.imageUrl = "http://127.0.0.1/icon.png";
    task.contentId = "c1";
    task.device = "dev";
    task.status = 7;
    task.progressType = 1;
    task.progress = 0.25f;
    // Held by a shared pointer: a copy of the task points to the same AppInfo, and a change made
    // through one copy shows in the other.
    auto app = std::make_shared<AppInfo>();
    app->packageName = "com.a.one";
    app->versionCode = 12;
    task.app = app;
    return task;
}

// Reads in binary so that the bytes can be compared exactly. A file that cannot be opened gives an
// empty string.
std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(TaskFile, EscapesAsTheFormatWants) {
    const std::pair<std::wstring, std::string> cases[] = {
        {L"plain", "plain"},         {L"a\"b\\c/d", "a\\\"b\\\\c\\/d"}, {L"\b\f\n\r", "\\b\\f\\n\\r"},
        {L"\t\x01", "\\u0009\\u0001"}, {L"中文", "\\u4E2D\\u6587"},     {L"\u00e9", "\xE9"},
        {L"\U0001F600", "\\uD83D\\uDE00"},
    };
    for (const auto& [text, escaped] : cases) EXPECT_EQ(EscapeTaskFileText(text), escaped);
}

TEST(TaskFile, RoundTripKeepsChineseTitleAndFields) {
    kesto::test::TempDir dir;
    const fs::path file = dir / "x.apk";
    // Five bytes are on disk out of a stated size of 4096, so 4091 must be reported as remaining.
    // That figure comes from the file's length, not from the stored progress of 0.25.
    std::ofstream(file) << "12345";
    DownloadTaskInfo task = AppTask(L"聊天 / 通话");
    // Quotes and a slash inside the value have to be escaped on writing and restored on reading.
    task.validator = "\"v/1\"";
    std::ofstream(fs::path(file.string() + ".kestodownload"), std::ios::binary) << TaskFileContent(task);
    const std::string content = Read(fs::path(file.string() + ".kestodownload"));
    EXPECT_EQ(content.back(), '\n');
    EXPECT_NE(content.find("\\u804A\\u5929"), std::string::npos);
    // The first line break is also the last byte, so the whole record is a single line.
    EXPECT_EQ(content.find('\n'), content.size() - 1);

    DownloadTaskInfo read;
    std::int64_t remaining = 0;
    ASSERT_TRUE(ReadTaskFile(file, read, remaining));
    EXPECT_EQ(read.title, task.title);
    EXPECT_EQ(read.id, "id-1");
    EXPECT_EQ(read.size, 4096);
    EXPECT_EQ(remaining, 4096 - 5);
    EXPECT_EQ(read.status, 7);
    EXPECT_FLOAT_EQ(read.progress, 0.25f);
    EXPECT_EQ(read.GetAppInfo()->packageName, "com.a.one");
    EXPECT_EQ(read.GetAppInfo()->versionCode, 12);
    EXPECT_EQ(read.device, "dev");
    EXPECT_EQ(read.validator, "\"v/1\"");
}

// Files written before the validator was kept read as tasks without one, which resume from byte 0.
TEST(TaskFile, AFileWithoutAValidatorReadsAsHavingNone) {
    kesto::test::TempDir dir;
    const fs::path file = dir / "x.apk";
    std::ofstream(file) << "1";
    DownloadTaskInfo task = AppTask(L"old");
    std::string content = TaskFileContent(task);
    // The leading comma belongs to the text that is cut out, so what remains is still valid JSON.
    const std::string member = ",\"Validator\":\"\"";
    // Stops here if the member is not found, because erasing at npos would throw.
    ASSERT_NE(content.find(member), std::string::npos);
    content.erase(content.find(member), member.size());
    std::ofstream(fs::path(file.string() + ".kestodownload"), std::ios::binary) << content;
    DownloadTaskInfo read;
    std::int64_t remaining = 0;
    ASSERT_TRUE(ReadTaskFile(file, read, remaining));
    EXPECT_EQ(read.id, "id-1");
    EXPECT_EQ(read.validator, "");
}

// What tells a new try that it is of the same offer comes back from the task file: the offered
// version, the checksum and a digest of the address with its cookies (never the address or the
// cookies themselves). Files written before they were kept read as naming none of them.
TEST(TaskFile, WhatIdentifiesTheOfferIsKept) {
    kesto::test::TempDir dir;
    const fs::path file = dir / "x.apk";
    std::ofstream(file) << "1";
    DownloadTaskInfo task = AppTask(L"offer");
    // The two version numbers differ so that a mix-up between them would show after reading.
    task.GetAppInfo()->versionCode = 0;
    task.GetAppInfo()->offerVersionCode = 31;
    task.offerChecksum = "0123456789abcdef0123456789abcdef";
    task.downloadUrl = "http://127.0.0.1/a.apk?token=secret-1";
    task.cookies = {"session=secret-2"};
    const std::string content = TaskFileContent(task);
    // The address and the cookie both contain this word, so one search covers them both.
    EXPECT_EQ(content.find("secret"), std::string::npos);

    // Replaces the task file's whole content on each call, then reads it. The check is an EXPECT
    // because the lambda returns a value, which an ASSERT does not allow.
    const auto read = [&](const std::string& text) {
        std::ofstream(fs::path(file.string() + ".kestodownload"), std::ios::binary | std::ios::trunc) << text;
        DownloadTaskInfo back;
        std::int64_t remaining = 0;
        EXPECT_TRUE(ReadTaskFile(file, back, remaining));
        return back;
    };
    const DownloadTaskInfo back = read(content);
    EXPECT_EQ(back.GetAppInfo()->offerVersionCode, 31);
    EXPECT_EQ(back.GetAppInfo()->versionCode, 0);
    EXPECT_EQ(back.offerChecksum, task.offerChecksum);
    EXPECT_EQ(back.downloadUrl, "");
    EXPECT_EQ(back.cookies, std::vector<std::string>{});
    // The task read back has no address or cookies, so its digest can only have come from the
    // file. It must equal the one computed from the original task.
    EXPECT_EQ(back.offerAddressDigest, OfferAddressDigest(task));
    DownloadTaskInfo other = task;
    // The unary plus turns each lambda into a plain function pointer. Without it the three would
    // have different types and could not share one braced list.
    for (auto change : {+[](DownloadTaskInfo& t) { t.downloadUrl += "2"; }, +[](DownloadTaskInfo& t) { t.cookies = {"session=3"}; },
                        +[](DownloadTaskInfo& t) { t.cookies.push_back("b=1"); }}) {
        // Starts again from the original, so each change is tested alone: a longer address, a
        // replaced cookie, an added cookie.
        other = task;
        change(other);
        EXPECT_NE(OfferAddressDigest(other), back.offerAddressDigest);
    }
    // Read back and written again, the task keeps its digest.
    EXPECT_EQ(read(TaskFileContent(back)).offerAddressDigest, back.offerAddressDigest);

    std::string old = content;
    // The quotes are part of the search text, so "Offer" does not match the beginning of
    // "OfferVersionCode".
    for (const char* member : {"\"OfferVersionCode\"", "\"Checksum\"", "\"Offer\""}) {
        const auto at = old.find(member);
        ASSERT_NE(at, std::string::npos) << member;
        // Finds the end of the member. From the colon, +2 steps over the colon and the value's
        // opening quote, and the next quote closes the value: for "Checksum":"0123..." the search
        // begins at the 0. This works only for values written as strings without quotes inside
        // them.
        const auto end = old.find('"', old.find(':', at) + 2) + 1;
        // Takes the comma before the member along with it, so that no double comma is left and the
        // text stays valid JSON.
        old.erase(old[at - 1] == ',' ? at - 1 : at, end - (old[at - 1] == ',' ? at - 1 : at));
    }
    const DownloadTaskInfo older = read(old);
    EXPECT_EQ(older.id, "id-1");
    // Missing members leave 0 or an empty string and do not cause the file to be rejected.
    EXPECT_EQ(older.GetAppInfo()->offerVersionCode, 0);
    EXPECT_EQ(older.offerChecksum, "");
    EXPECT_EQ(older.offerAddressDigest, "");
}

TEST(TaskFile, IncompleteOrDamagedFilesAreRejected) {
    kesto::test::TempDir dir;
    const fs::path file = dir / "x.apk";
    std::ofstream(file) << "1";
    std::string full = TaskFileContent(AppTask(L"t"));
    std::string noDevice = full;
    // Cuts the name, the value and the comma after it. The length relies on AppTask's device being
    // "dev". The text remains valid JSON, so this case is rejected for the missing member and not
    // for its syntax.
    noDevice.erase(noDevice.find("\"Device\""), std::string("\"Device\":\"dev\",").size());
    const std::string cases[] = {noDevice, "", "{", "not json", full.substr(0, full.size() / 2)};
    for (const std::string& text : cases) {
        std::ofstream(fs::path(file.string() + ".kestodownload"), std::ios::binary | std::ios::trunc) << text;
        DownloadTaskInfo read;
        std::int64_t remaining = 0;
        EXPECT_FALSE(ReadTaskFile(file, read, remaining)) << text;
    }
}

// Task files are at most 64 KiB: the deepest ones are some 65,000 unclosed brackets or 32,000
// closed ones.
TEST(TaskFile, DeeplyNestedFileIsRejected) {
    kesto::test::TempDir dir;
    const fs::path file = dir / "x.apk";
    std::ofstream(file) << "1";
    // 65,000 bytes are still under the limit of 65,536, so size alone does not keep this text from
    // the parser. Parsing that recursed once per bracket could run out of stack and take the test
    // program down with it.
    const std::string texts[] = {std::string(65'000, '['), kesto::test::DeepJson(32'000),
                                 kesto::test::DeepJson(kesto::test::kDeepNestings[0])};
    for (const std::string& text : texts) {
        std::ofstream(fs::path(file.string() + ".kestodownload"), std::ios::binary | std::ios::trunc) << text;
        DownloadTaskInfo read;
        std::int64_t remaining = 0;
        EXPECT_FALSE(ReadTaskFile(file, read, remaining)) << text.size();
    }
}

// Characters with a meaning in paths are replaced one for one, so "a/b:c" keeps its length, while
// control characters are dropped. A title that is only dots must not name the parent folder, and
// an empty one still needs a name.
TEST(TaskFile, TitlesBecomeSafeFileNames) {
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"a/b:c", L"a_b_c"},       {L"\\*?\"<>|", L"_______"}, {L"..", L"_"}, {L"", L"download"},
        {L"x\ny\x7f", L"xy"},       {L"游戏", L"游戏"},
    };
    for (const auto& [title, name] : cases) EXPECT_EQ(SanitizeFileName(title), name);
    // For plain ASCII, characters and bytes are the same number, so the length can be compared
    // with the byte limit directly.
    EXPECT_EQ(SanitizeFileName(std::wstring(500, L'a')).size(), kMaxTitleNameBytes);
}

// The order of the members matters: the manager's initializer reads root, so root must be declared
// first. Destruction runs the other way, so the manager is gone before its folders are removed.
class ManagerFiles : public ::testing::Test {
protected:
    kesto::test::TempHome home;
    kesto::test::TempDir root;
    DownloadManager manager{[this] {
        DownloadManagerSettings s;
        s.downloadRoot = kesto::platform::WideFromPath(root.path());
        s.iconFolder = kesto::platform::WideFromPath(root / "icons");
        s.readyForInstall = [] { return false; };
        return s;
    }()};
};

TEST_F(ManagerFiles, LocalPathsAreFreeNamesInTheCategoryFolder) {
    DownloadTaskInfo task = AppTask(L"a/b:c");
    ASSERT_TRUE(manager.MakeLocalPath(task));
    EXPECT_EQ(kesto::platform::FsPath(task.localPath), root / "apps" / "a_b_c.apk");
    EXPECT_EQ(task.taskFilePath, task.localPath + L".kestodownload");
    // With the plain name and _1 both taken on disk, the next task must get _2. The stream creates
    // no folders, so "apps" has to exist by now.
    std::ofstream(root / "apps" / "a_b_c.apk") << "x";
    std::ofstream(root / "apps" / "a_b_c_1.apk") << "x";
    DownloadTaskInfo second = AppTask(L"a/b:c");
    ASSERT_TRUE(manager.MakeLocalPath(second));
    EXPECT_EQ(kesto::platform::FsPath(second.localPath), root / "apps" / "a_b_c_2.apk");
    DownloadTaskInfo song = AppTask(L"歌");
    // The category chooses both the folder and the extension: music goes to "music" as .mp3,
    // software to "apps" as .apk. A category without a folder is refused.
    song.category = "music";
    ASSERT_TRUE(manager.MakeLocalPath(song));
    EXPECT_EQ(kesto::platform::FsPath(song.localPath), root / "music" / "歌.mp3");
    DownloadTaskInfo unknown = AppTask(L"x");
    unknown.category = "other";
    EXPECT_FALSE(manager.MakeLocalPath(unknown));
}

// A long title still gives files the file system takes: the name is cut by its bytes (UTF-8, as
// names are stored) at a character boundary, leaving room for the numbering, the extension and
// the task file's extension within the 255 bytes of a file name.
TEST_F(ManagerFiles, LongTitlesGiveNamesThatFitTheFileSystem) {
    const std::wstring cjk86(86, L'游');
    // The expected length is the limit rounded down to whole characters. With a limit of 200, say,
    // three-byte characters would give 200 / 3 * 3 = 198 bytes, and one "a" in front of them 1 +
    // 199 / 3 * 3 = 199. Each title is longer than 255 bytes, starting with 86 * 3 = 258, so each
    // one has to be cut.
    const struct Case {
        std::wstring title;
        std::size_t nameBytes;
    } cases[] = {{cjk86, kMaxTitleNameBytes / 3 * 3},
                 {std::wstring(200, L'é'), kMaxTitleNameBytes / 2 * 2},
                 {L"a" + std::wstring(300, L'游'), 1 + (kMaxTitleNameBytes - 1) / 3 * 3},
                 {std::wstring(100, L'\U0001F600'), kMaxTitleNameBytes / 4 * 4},
                 {std::wstring(300, L'a'), kMaxTitleNameBytes}};
    for (const Case& c : cases) {
        const std::string name = kesto::platform::FsPath(SanitizeFileName(c.title)).string();
        EXPECT_EQ(name.size(), c.nameBytes);
        // Converting the cut name back must give the beginning of the title, which fails if a
        // character was split in the middle.
        EXPECT_EQ(kesto::platform::WideFromPath(fs::path(name)), c.title.substr(0, SanitizeFileName(c.title).size()));
        for (const char* category : {"software", "music"}) {
            DownloadTaskInfo task = AppTask(c.title);
            task.category = category;
            ASSERT_TRUE(manager.MakeLocalPath(task));
            // The longest names the manager makes: a numbered file's task file.
            const fs::path numbered = kesto::platform::FsPath(task.localPath).parent_path() /
                                      (name + "_99999" + (task.category == "music" ? ".mp3" : ".apk") + ".kestodownload");
            fs::create_directories(numbered.parent_path());
            // Opening the file is the actual check, since the file system refuses a name that is
            // too long.
            std::ofstream file(numbered);
            EXPECT_TRUE(file.is_open()) << numbered.filename().string().size() << " bytes";
            std::ofstream local(kesto::platform::FsPath(task.localPath));
            EXPECT_TRUE(local.is_open());
        }
    }
}

TEST_F(ManagerFiles, TaskFileIsWrittenOnceAndUnknownCategoriesAreRefused) {
    DownloadTaskInfo task = AppTask(L"first");
    ASSERT_TRUE(manager.MakeLocalPath(task));
    manager.WriteTaskFile(task);
    const std::string first = Read(kesto::platform::FsPath(task.taskFilePath));
    task.title = L"second";
    // The second call finds the task file already there and leaves it, so the new title does not
    // reach the disk.
    manager.WriteTaskFile(task);
    EXPECT_EQ(Read(kesto::platform::FsPath(task.taskFilePath)), first);

    DownloadTaskInfo other = AppTask(L"x", "");
    other.status = 0;
    // This category would lead out of the download root if it were used as a folder name. It
    // matches no known category, so no task is added for it.
    other.category = "../../etc";
    manager.StartDownload(other);
    EXPECT_TRUE(manager.GetDownloadingTasksList()->GetTaskIds().empty());
}

TEST(DownloadingTasksList, ActiveCountsAndNextRunningTask) {
    DownloadingTasksList list;
    // Starts at 7 to show that the count is written even for an empty list, where it must become
    // 0.
    int failed = 7;
    EXPECT_FALSE(list.HasActiveTasks(&failed));
    EXPECT_EQ(failed, 0);
    // Adds a task with the given status. The order of the calls is the order in which the next
    // running task is looked for.
    auto add = [&list](const std::string& id, int status) {
        auto task = std::make_shared<DownloadTaskInfo>(AppTask(L"t", id));
        task->status = status;
        list.Add(task);
    };
    add("f1", 8);
    add("f2", 8);
    failed = 0;
    EXPECT_FALSE(list.HasActiveTasks(&failed));
    EXPECT_EQ(failed, 2);
    add("r1", 5);
    add("w1", 15);
    add("r2", 5);
    // The two tasks with status 5 and the one with 15 are active; the two failed ones with status
    // 8 are not.
    EXPECT_EQ(list.CountActiveTasks(), 3);
    DownloadTaskInfo next;
    // Only tasks with status 5 are offered. An empty or unknown id starts at the first of them;
    // after r1 the search passes over w1 to r2, and after r2 it wraps round to r1.
    ASSERT_TRUE(list.GetNextDownloadingTask("", next));
    EXPECT_EQ(next.id, "r1");
    ASSERT_TRUE(list.GetNextDownloadingTask("r1", next));
    EXPECT_EQ(next.id, "r2");
    ASSERT_TRUE(list.GetNextDownloadingTask("r2", next));
    EXPECT_EQ(next.id, "r1");
    ASSERT_TRUE(list.GetNextDownloadingTask("missing", next));
    EXPECT_EQ(next.id, "r1");
}

namespace {
// The flag is atomic because the test thread polls it while the load may report from another
// thread.
struct ListLoaded : ILoadDownloadingListHandler {
    void OnDownloadingListLoaded() override { loaded = true; }
    std::atomic<bool> loaded{false};
};
}  // namespace

// A load asked to stop while the badging tool reads an APK (a tool that hangs) ends that tool and
// returns at once, listing nothing half read, instead of waiting out the tool's 30 s.
TEST_F(ManagerFiles, ACancelledLoadEndsTheBadgingToolItWaitsOn) {
    kesto::test::TempDir program;
    // Must come before AaptToolPath is asked for, so that the path lies in the temporary folder
    // and the staged tool is not overwritten.
    kesto::platform::SetProgramDirectoryOverride(program.path());
    const fs::path tool = kesto::connection::AaptToolPath("aaptbd");
    fs::create_directories(tool.parent_path());
    // The marker file, named after the script itself, tells the test that the tool is running.
    // With exec the sleep takes over the shell's process, so ending that one process ends the
    // sleep as well.
    std::ofstream(tool) << "#!/bin/sh\necho started > \"$0.started\"\nexec sleep 30\n";
    fs::permissions(tool, fs::perms::owner_all);
    fs::create_directories(root / "apps");
    std::ofstream(root / "apps" / "hangs.apk") << "PK";

    manager.LoadTasksAsync("software", true);
    // The result is only kept here and asserted further down, so that a failure cannot leave the
    // test before the program directory has been reset.
    const bool started = kesto::test::WaitUntil([&] { return fs::exists(tool.string() + ".started"); },
                                                std::chrono::seconds(10), std::chrono::milliseconds(10));
    const auto asked = std::chrono::steady_clock::now();
    // The call itself is timed: it has to end the tool and return in under 2 s, though the script
    // would sleep for 30.
    manager.CancelLoadTask("software");
    const auto took = std::chrono::steady_clock::now() - asked;
    kesto::platform::SetProgramDirectoryOverride(std::nullopt);
    ASSERT_TRUE(started) << "the badging tool never ran";
    EXPECT_LT(took, std::chrono::seconds(2));
    EXPECT_TRUE(manager.GetDownloadedTasksList()->GetTaskIds("software").empty());
}

// Songs come back with what the store said of them; a task file written before songs kept that
// (the first song's) still reads.
TEST_F(ManagerFiles, UnfinishedMusicAndAppsComeBackPausedFromTheirTaskFiles) {
    DownloadTaskInfo song = AppTask(L"月亮代表我的心", "song-1");
    song.category = "music";
    DownloadTaskInfo told = AppTask(L"白羽 - 星河", "song-2");
    told.category = "music";
    auto store = std::make_shared<MusicInfo>();
    store->name = L"星河";
    store->singer = L"白羽";
    store->songId = "s-5";
    // The spaces, quotes and non-ASCII character must survive escaping on writing and reading.
    store->lyricsUrl = L"http://127.0.0.1/lrc/5 \"星\".lrc";
    told.app = store;
    DownloadTaskInfo app = AppTask(L"应用", "app-1");
    DownloadTaskInfo stray = AppTask(L"stray", "stray-1");
    // Goes through pointers because MakeLocalPath writes the chosen paths into each task, and they
    // are needed again below.
    for (DownloadTaskInfo* task : {&song, &told, &app, &stray}) {
        ASSERT_TRUE(manager.MakeLocalPath(*task));
        std::ofstream(kesto::platform::FsPath(task->localPath)) << "part";
    }
    // A task file naming a path elsewhere: the file found beside it is what counts.
    app.localPath = L"/elsewhere/evil.apk";
    app.localImage = L"/elsewhere/icon.png";
    // The stray task is left out: it has a partial file but no task file, so it must not appear
    // among the unfinished downloads.
    for (DownloadTaskInfo* task : {&song, &told, &app}) {
        std::ofstream(kesto::platform::FsPath(task->taskFilePath), std::ios::binary) << TaskFileContent(*task);
    }
    ListLoaded handler;
    manager.AddLoadDownloadingListHandler(&handler);
    manager.LoadTasksAsync(kLoadNotFinishedTasks, false);
    kesto::test::WaitUntil([&] { return handler.loaded.load(); }, std::chrono::seconds(10),
                           std::chrono::milliseconds(10));
    ASSERT_TRUE(handler.loaded);
    manager.CancelLoadTask(kLoadNotFinishedTasks);
    // The manager belongs to the fixture and outlives this local handler, so the handler's pointer
    // must not stay registered.
    manager.RemoveLoadDownloadingListHandler(&handler);

    DownloadTaskInfo loaded;
    ASSERT_TRUE(manager.GetDownloadingTasksList()->FindTask("song-1", loaded));
    EXPECT_EQ(loaded.title, L"月亮代表我的心");
    EXPECT_EQ(loaded.status, 7);
    EXPECT_EQ(loaded.category, "music");
    // This task was written with app details, yet its music category makes it come back as a
    // MusicInfo, with the singer left empty.
    const auto* unknown = dynamic_cast<const MusicInfo*>(loaded.app.get());
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->singer, L"");
    ASSERT_TRUE(manager.GetDownloadingTasksList()->FindTask("song-2", loaded));
    const auto* known = dynamic_cast<const MusicInfo*>(loaded.app.get());
    ASSERT_TRUE(known);
    EXPECT_EQ(known->name, L"星河");
    EXPECT_EQ(known->singer, L"白羽");
    EXPECT_EQ(known->songId, "s-5");
    EXPECT_EQ(known->lyricsUrl, store->lyricsUrl);
    ASSERT_TRUE(manager.GetDownloadingTasksList()->FindTask("app-1", loaded));
    // The path is that of the file actually found in the folder, not the one stored in the task
    // file. The stored image path is dropped as well.
    EXPECT_EQ(kesto::platform::FsPath(loaded.localPath), root / "apps" / "应用.apk");
    EXPECT_TRUE(loaded.localImage.empty());
    EXPECT_FALSE(manager.GetDownloadingTasksList()->Contains("stray-1"));
}
