#pragma once
// Helpers of the my-phone tab tests: a stand-in for the main window (class "KestoPhoneHelperWnd",
// title "Kesto手机助手", the program's "main.xml" with the shell's controls and the pages
// registered) that records the private messages it receives, recording phone services, and a
// fixture that installs the posters, a temporary home, the fakes and the window.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pages/myphone/my_phone_services.h"
#include "platform/ui/UIlib.h"
#include "shell/app/ui_poster.h"
#include "support/fake_desktop_services.h"
#include "support/temp_dirs.h"

namespace kesto::test {

class FakeMyPhoneServices final : public pages::IMyPhoneServices {
public:
    bool IsWifiConnection() override { return wifi; }
    bool HasCurrentDevice() override { return hasDevice; }
    void CreateCurrentDevice(const std::wstring& serialNo, const std::wstring& name) override {
        created.emplace_back(serialNo, name);
        hasDevice = true;
    }
    std::string CurrentSerial() override { return serial; }
    void StartSync(const std::string& name) override { syncs.push_back(name); }
    void ReportPhone(const connection::PhoneProperties& properties) override { reported.push_back(properties.phoneModel); }
    void ReportModuleAction(const std::string& module, const std::string& action) override {
        actions.push_back(module + "/" + action);
    }

    bool wifi = false;
    bool hasDevice = false;
    std::string serial;
    std::vector<std::pair<std::wstring, std::wstring>> created;
    std::vector<std::string> syncs;
    std::vector<std::string> reported;
    std::vector<std::string> actions;
};

class TestMainWindow : public DuiLib::WindowImplBase {
public:
    struct Received {
        DuiLib::UINT message;
        DuiLib::WPARAM wParam;
    };

    DuiLib::LPCTSTR GetWindowClassName() const override { return L"KestoPhoneHelperWnd"; }
    DuiLib::HWND Open();
    DuiLib::LRESULT HandleCustomMessage(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                                        DuiLib::BOOL& bHandled) override;
    DuiLib::CPaintManagerUI& pm() { return m_PaintManager; }
    // Received messages of these ids, in order.
    std::vector<DuiLib::UINT> Messages(std::initializer_list<DuiLib::UINT> ids) const;
    size_t Count(DuiLib::UINT id) const;

    std::vector<Received> received;
    // Messages that stop here and do not reach the pages.
    std::set<DuiLib::UINT> swallowed;
    // Called for each private message after it was recorded.
    std::function<void(DuiLib::UINT)> onReceived;

protected:
    DuiLib::CDuiString GetSkinFolder() override { return L"skins/green/"; }
    DuiLib::CDuiString GetSkinFile() override { return L"main.xml"; }
};

// The program's skins with the shell's controls and the pages registered, on the backend in use
// (headless unless a gui test switched to GTK).
void UseMyPhoneSkins();

class MyPhoneTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    DuiLib::HWND hwnd() const { return window_->GetHWND(); }
    DuiLib::CPaintManagerUI& pm() { return window_->pm(); }
    template <class T = DuiLib::CControlUI>
    T* Find(const wchar_t* name) {
        return DuiLib::ControlAs<T>(pm().FindControl(name), name);
    }
    // The main window's notifications of a phone coming and going (sent from its status label).
    void Connect();
    void Disconnect();
    void Post(DuiLib::UINT message, DuiLib::WPARAM wParam = 0, DuiLib::LPARAM lParam = 0);
    int ContentTab();
    // Called after the program's pages registered, before the window is built: a test's own
    // page factories go here and replace the program's.
    virtual void RegisterTestPages() {}

    bool pageStandIns_ = false;  // the tab's pages as stand-ins that record what they are told
    TempHome home_;
    FakeMyPhoneServices services_;
    FakeDesktopServices desktop_;
    shell::UiWindowPoster poster_;
    std::unique_ptr<TestMainWindow> window_;
};

}  // namespace kesto::test

namespace kesto::test {

// Watches the connection wizards' windows (or windows of other classes) while modal loops run (every 2 ms on the UI loop): keeps
// each new set of open wizard windows, and runs each step once, in order, when its condition on
// the open set first holds.
class WizardWatch {
public:
    using OpenSet = std::set<std::wstring>;
    struct Step {
        std::function<bool(const OpenSet&)> when;
        std::function<void()> act;
    };

    explicit WizardWatch(std::vector<Step> steps, std::vector<std::wstring> windowClasses = WizardClasses());
    static std::vector<std::wstring> WizardClasses();
    ~WizardWatch();
    WizardWatch(const WizardWatch&) = delete;
    WizardWatch& operator=(const WizardWatch&) = delete;

    // The sets of open wizard windows, each time the set changed (the first one included).
    const std::vector<OpenSet>& Seen() const { return seen_; }
    bool Done() const { return next_ == steps_.size(); }
    // How many times a window of the class appeared.
    int Openings(const std::wstring& windowClass) const;

private:
    static int OnTick(void* self);
    void Tick();

    std::vector<Step> steps_;
    std::vector<std::wstring> classes_;
    size_t next_ = 0;
    std::vector<OpenSet> seen_;
    unsigned source_ = 0;
};

// Conditions and actions of the steps.
std::function<bool(const WizardWatch::OpenSet&)> OpenIs(WizardWatch::OpenSet expected);
void CloseWindowOf(const wchar_t* windowClass);

}  // namespace kesto::test
