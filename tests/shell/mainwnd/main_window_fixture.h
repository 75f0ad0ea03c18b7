#pragma once
// The main window under test: built headless from the staged program's "main.xml" over recording
// services, with what the pages would see recorded (the messages the window leaves to them and
// the notifications of its paint manager), and scripts played into it one step at a time.

#include "platform/ui/UIlib.h"
#include "recording_services.h"
#include "shell/controls/shell_controls.h"
#include "shell/mainwnd/kesto_phone_helper_wnd.h"
#include "support/temp_dirs.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kesto::test {

// What the pages of the main window see: every bus message (ids from 2000 up) the window leaves to
// them, with its wParam, and the connection notifications.
class PageSide : public DuiLib::IMessageFilterUI, public DuiLib::INotifyUI {
public:
    struct Message {
        DuiLib::UINT id;
        DuiLib::WPARAM wParam;
        bool operator==(const Message&) const = default;
    };
    DuiLib::LRESULT MessageHandler(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam, bool&) override;
    void Notify(DuiLib::TNotifyUI& msg) override;

    std::vector<DuiLib::UINT> Ids() const;
    size_t Count(DuiLib::UINT id) const;

    std::vector<Message> messages;
    std::vector<std::wstring> notifications;  // "user_message_connected" / "user_message_disconnected"
    std::function<void(DuiLib::UINT, DuiLib::WPARAM, DuiLib::LPARAM)> onMessage;
};
void PrintTo(const PageSide::Message& message, std::ostream* os);

// The title band's connection display at one moment.
struct ConnectionLook {
    std::wstring label;
    std::wstring usbText;
    bool usbVisible = false;
    bool usbEnabled = false;
    bool wifiVisible = false;
    bool wifiEnabled = false;
    bool errorVisible = false;
    bool upgradeBadgeVisible = false;
    bool unreadBadgeVisible = false;
    bool connectingDialogOpen = false;
};

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the window as the program does and lets it reach "windowinit".
    void OpenWindow();
    // Runs the steps one by one, each once everything the earlier ones posted has been handled
    // (also from inside a modal loop they open); returns when all have run and the queue is empty.
    void RunScript(const std::vector<std::function<void()>>& steps);
    void Post(DuiLib::UINT message, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam = 0);
    ConnectionLook Look();
    DuiLib::CControlUI* Find(const wchar_t* name);

    std::shared_ptr<RecordingServices> services_ = std::make_shared<RecordingServices>();
    shell::MainWindowHooks hooks_;
    shell::KestoPhoneHelperWnd* window_ = nullptr;  // deletes itself with its window
    DuiLib::HWND hwnd_ = 0;
    PageSide pages_;
};

connection::AdbDevicePtr MakeDevice(const std::wstring& serial, int errorCause = 0);

}  // namespace kesto::test
