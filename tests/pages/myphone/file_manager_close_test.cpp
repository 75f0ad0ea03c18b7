// The file manager's import and export report their progress from other threads (the import
// worker, the link's threads) while the main window's close or the phone's going can end the
// progress window, and the file manager with it, at any moment. The reports must reach the UI
// thread and nothing may touch a window that is gone: run under ThreadSanitizer (CI does), a
// report on a window freed meanwhile fails the test whatever the timing.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "connection/bus/window_message_ids.h"
#include "connection/socket/device_connection_manager.h"
#include "file_manager_fixture.h"
#include "platform/ui/ui_test_support.h"
#include "shell/controls/end_popups.h"
#include "support/modal_answers.h"

namespace kesto::test {
namespace {

using namespace DuiLib;

enum class Transfer { kImport, kExport };
enum class Ending { kMainWindowClosed, kPhoneGone };

void PushPacket(int32_t subcmd, int32_t mimetype, const std::string& meta, const std::string& content) {
    connection::KestoTransportPacket packet;
    packet.set_cmd(0x50);
    packet.set_subcmd(subcmd);
    packet.set_mimetype(mimetype);
    packet.set_version(1);
    packet.set_meta(meta);
    packet.set_content(content);
    connection::DeviceConnectionManager::getInstance().OnMessage(packet, "file_transmission_channel");
}

// The phone's side of a transfer on a thread of its own, as fast as it can: it answers every chunk
// of an import, or pushes one endless file of an export. The packets go through the link's
// dispatcher, which hands them to the page's processors while those are registered.
class BusyPhone {
public:
    explicit BusyPhone(Transfer transfer) : thread_([this, transfer] { Run(transfer); }) {}
    ~BusyPhone() {
        stop_ = true;
        thread_.join();
    }

private:
    void Run(Transfer transfer) {
        if (transfer == Transfer::kExport) {
            PushPacket(0x110, 0x1000, "backup_all_files_size:" + std::to_string(1ll << 40), "");
            PushPacket(0x110, 0x1000, "backup_start:endless.bin", std::string(4096, 'a'));
        }
        const std::string chunk(4096, 'b');
        while (!stop_) {
            if (transfer == Transfer::kImport) PushPacket(0x100, 1, "restore_ack", "ok");
            else PushPacket(0x110, 0x1000, "backup_moving:endless.bin", chunk);
            std::this_thread::yield();
        }
    }

    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class FileManagerClosing : public FileManagerTest {
protected:
    // The progress window's first line once a report of the transfer has been shown.
    static std::wstring ProgressLine() {
        const HWND progress = FindWindow(L"ProgressWnd", nullptr);
        CWindowWnd* window = progress ? CWindowWnd::FromHandle(progress) : nullptr;
        CControlUI* line = window ? window->GetPaintManager()->FindControl(L"text_label_import_sms") : nullptr;
        return line ? std::wstring(line->GetText().GetData()) : std::wstring();
    }

    // Opens the file manager from the summary page, starts the transfer, lets the phone's side
    // report at full speed and ends everything from outside once the reports show.
    void CloseDuring(Transfer transfer, Ending ending) {
        connection::SetPhoneSdPaths("/mnt/sdcard", "/mnt/extSdCard");
        TempDir files;
        if (transfer == Transfer::kImport) {
            std::ofstream(files / "big.bin").put('x');
            std::filesystem::resize_file(files / "big.bin", 1ull << 32);  // sparse: thousands of chunks
            desktop_.openAnswers.push_back({(files / "big.bin").wstring()});
        } else {
            desktop_.folderAnswers.push_back({platform::FolderChoice::kChosen, files.path().wstring()});
        }
        const std::wstring reported = transfer == Transfer::kImport ? L"正在导入:big.bin" : L"正在导出:endless.bin";
        std::unique_ptr<BusyPhone> phone;
        bool reportsShown = false;
        WizardWatch watch(
            {{[](const WizardWatch::OpenSet& open) { return open.count(L"FileManagerDialog") > 0; },
              [&] {
                  dialog_ = FindWindow(L"FileManagerDialog", nullptr);
                  Listing("/mnt/sdcard", {{"endless.bin", false, 4096}});
                  ClickRow(0);
                  dpm().SendNotify(InDialog(transfer == Transfer::kImport ? L"menu_restore_file" : L"menu_backup_file"),
                                   DUI_MSGTYPE_CLICK, 0, 0, true);
              }},
             {[](const WizardWatch::OpenSet& open) { return open.count(L"ProgressWnd") > 0; },
              [&] { phone = std::make_unique<BusyPhone>(transfer); }},
             {[&](const WizardWatch::OpenSet&) { return ProgressLine() == reported; },
              [&] {
                  reportsShown = true;
                  if (ending == Ending::kMainWindowClosed) shell::EndAllPopups();
                  else Disconnect();
              }}},
            {L"FileManagerDialog", L"ProgressWnd"});
        ModalAnswers answers;
        answers.PressButton(L"PopupDialog", L"btnYes");
        pm().SendNotify(Find(L"FileManagerBtn"), DUI_MSGTYPE_CLICK);  // returns when the file manager has gone
        Pump();
        phone.reset();
        Pump();
        dialog_ = 0;
        EXPECT_TRUE(watch.Done());
        EXPECT_TRUE(reportsShown);
        EXPECT_EQ(FindWindow(L"ProgressWnd", nullptr), 0u);
        EXPECT_EQ(FindWindow(L"FileManagerDialog", nullptr), 0u);
        told_ = answers.PopupTexts();
        // An export cut off leaves no partial file behind.
        if (transfer == Transfer::kExport) EXPECT_FALSE(std::filesystem::exists(files / "endless.bin"));
    }

    std::vector<std::wstring> told_;
};

TEST_F(FileManagerClosing, ProgressReportsNeverOutliveTheWindowsTheyWereFor) {
    struct Case {
        const char* what;
        Transfer transfer;
        Ending ending;
        std::vector<std::wstring> told;
    };
    const Case cases[] = {
        {"import, the main window closed", Transfer::kImport, Ending::kMainWindowClosed, {}},
        {"import, the phone gone", Transfer::kImport, Ending::kPhoneGone, {L"文件导入失败，请重试！"}},
        {"export, the main window closed", Transfer::kExport, Ending::kMainWindowClosed, {}},
        {"export, the phone gone", Transfer::kExport, Ending::kPhoneGone, {L"文件导出失败，请重试！"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CloseDuring(c.transfer, c.ending);
        EXPECT_EQ(told_, c.told);
        Connect();
    }
}

}  // namespace
}  // namespace kesto::test
