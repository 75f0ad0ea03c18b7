// Helpers of the transfer workers: chunk prefixes, percentages, speed texts, desktop opening.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "phonedata/export/backup_thread.h"
#include "foundation/text/text_convert.h"
#include "phonedata/files/file_restore.h"
#include "platform/os/encoding.h"
#include "recording_updater.h"
#include "support/gate.h"
#include "support/log_capture.h"
#include "support/temp_dirs.h"

namespace kesto::phonedata {
namespace {

TEST(TransferHelpers, ChunkPrefixes) {
    struct Case {
        bool first;
        uint64_t remaining;
        const char* prefix;
    } cases[] = {{true, 1, "restore_total:"},          {true, 0x80000, "restore_total:"},
                 {true, 0x80001, "restore_start:"},    {false, 0x80001, "restore_moving:"},
                 {false, 0x80000, "restore_end:"},     {false, 1, "restore_end:"}};
    for (const auto& c : cases) EXPECT_STREQ(CFileRestoreProcessor::ChunkPrefix(c.first, c.remaining), c.prefix);
}

// The paths the pages hand over are narrow "ANSI" text; the log is UTF-8.
TEST(TransferHelpers, AMissingFileIsNamedInTheLogInUtf8) {
    kesto::test::TempDir dir;
    const std::wstring missing = platform::WideFromPath(dir.path()) + L"/照片 2024.jpg";
    kesto::test::LogCapture log;
    EXPECT_EQ(CFileRestoreProcessor::GetTotalSize({kesto::UnicodeToAnsi(missing)}), 0u);
    EXPECT_TRUE(log.Contains("The file " + kesto::UnicodeToUtf8(missing) + " hasn't exists!"));
}

TEST(TransferHelpers, PercentGuardsAnEmptyTotalAndCaps) {
    struct Case {
        uint64_t done, total;
        int32_t percent;
    } cases[] = {{0, 0, 100}, {5, 0, 100}, {0, 10, 0}, {5, 10, 50}, {15, 10, 100}, {1, 3, 33}};
    for (const auto& c : cases) EXPECT_EQ(TransferPercent(c.done, c.total), c.percent) << c.done << "/" << c.total;
}

TEST(TransferHelpers, SpeedTexts) {
    struct Case {
        int32_t speed;
        const wchar_t* text;
    } cases[] = {{0, L"0 Bytes"}, {-3, L"0 Bytes"}, {512, L"512 Bytes/s"}, {1024, L"1024 Bytes/s"},
                 {2048, L"2.00 KB/s"}, {1048576, L"1024.00 KB/s"}, {3 * 1048576, L"3.00 MB/s"}};
    for (const auto& c : cases) EXPECT_EQ(BackupThread::SpeedText(c.speed), c.text) << c.speed;
}

TEST(TransferHelpers, RunnableFilesAreRevealedNotOpened) {
    kesto::test::TempDir dir;
    const auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(dir.path() / name, std::ios::binary) << bytes;
        return (dir.path() / name).wstring();
    };
    const std::wstring folder = dir.path().wstring();
    struct Case {
        std::wstring path;
        std::wstring opened;
    } cases[] = {
        {write("photo.jpg", "\xff\xd8"), dir.path().wstring() + L"/photo.jpg"},
        {write("run.sh", "echo"), folder},
        {write("app.desktop", "[Desktop Entry]"), folder},
        {write("noext", "#!/bin/sh\n"), folder},
        {write("elf.dat", "\x7f" "ELF...."), folder},
        {write("notes.txt", "hello"), dir.path().wstring() + L"/notes.txt"},
    };
    for (const auto& c : cases) {
        const auto argv = DesktopOpenCommand(c.path);
        ASSERT_EQ(argv.size(), 3u);
        EXPECT_EQ(argv[0], L"gio");
        EXPECT_EQ(argv[1], L"open");
        EXPECT_EQ(argv[2], c.opened);
    }
}

// A page whose progress reports stop at the gate until the test opens it, as if a report were
// still under way when the page goes.
class SlowPage : public kesto::test::RecordingUpdater {
public:
    void UpdateProgress(FileTransferProgress progress) override {
        gate.Pass();
        RecordingUpdater::UpdateProgress(std::move(progress));
    }
    kesto::test::Gate gate;
};

// A page that goes forgets its export: a report under way is waited for, nothing reaches the page
// afterwards, and the export's end neither reports nor opens its file on the desktop.
TEST(TransferWorkers, AnExportsPageThatGoesHearsNothingMoreOfIt) {
    std::vector<std::vector<std::wstring>> opened;
    SetDesktopOpener([&](const std::vector<std::wstring>& argv) { opened.push_back(argv); });
    kesto::test::TempDir dir;
    SlowPage page;
    kesto::test::RecordingBus mainWindow;
    BackupThread worker;
    worker.SetMessageHandler(&mainWindow);
    worker.Run(FileTransferJob{&page, {}, dir.path().wstring(), 100});  // the job, without files to pull
    std::thread report([&] { worker.OnTransferProgress(100, 50, 10); });
    EXPECT_TRUE(page.gate.WaitForCalls(1));
    std::atomic<bool> forgotten{false};
    std::thread forget([&] {
        worker.ForgetListener(&page);
        forgotten = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(forgotten) << "the page was forgotten while a report to it was under way";
    page.gate.Open();
    report.join();
    forget.join();
    worker.OnTransferProgress(100, 60, 10);
    worker.OnTransferFinished(0);
    EXPECT_EQ(page.gate.Calls(), 1);
    EXPECT_TRUE(mainWindow.Messages().empty());  // no end of it is told
    EXPECT_TRUE(opened.empty());
    SetDesktopOpener(nullptr);
}

}  // namespace
}  // namespace kesto::phonedata
