#pragma once
// The window of KestoApkUtils: the APK's icon, name, version and size, the phone to install on,
// and how the installation is going. Its work runs on detached workers that share the CApkImpl
// and reach the window only through posted messages, so the window never waits for the tool and a
// worker outliving the window posts into nothing.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apkutils/apk_impl.h"
#include "apkutils/window_poster.h"
#include "platform/os/single_instance.h"
#include "platform/ui/UIlib.h"
#include "shell/controls/popup_dialog_impl_base.h"

namespace kesto::apkutils {

// The popup base in its helper-program form: the shadow window, no list of open popups.
using ApkUtilsWindowBase = shell::PopupDialogImplBase;

// Creates `window` as the helper's 382 x 233 popup (shadow included) at the screen's origin.
DuiLib::HWND CreateApkUtilsWindow(ApkUtilsWindowBase& window, const std::wstring& title);

// Made with new; the popup base deletes it when it is destroyed (its workers' state goes once no
// worker holds it any more). Quitting and destruction end the tool run and delete the temporary
// copies at once, whatever the workers are doing.
class KestoApkUtilsWnd : public ApkUtilsWindowBase {
public:
    // `title` is the normalised APK path ("no apk" without one); `arguments` the command line's
    // arguments after the program (the first is the APK path as given).
    KestoApkUtilsWnd(std::wstring title, std::vector<std::wstring> arguments);
    ~KestoApkUtilsWnd() override;

    DuiLib::LPCTSTR GetWindowClassName() const override;
    void InitWindow() override;
    DuiLib::CDuiString GetSkinFolder() override { return L"skins/green/"; }
    DuiLib::CDuiString GetSkinFile() override { return L"ApkUtils.xml"; }
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::LRESULT HandleCustomMessage(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                                        DuiLib::BOOL& bHandled) override;

    // Selects the pages of a status code (2 installing, 3 failed, 4 installed, 5 no phone).
    void ShowStatus(int status, const std::wstring& reason = L"");
    void prepareDeviceList(const std::vector<std::wstring>& serials);
    void ShowApkInfo(const ApkInfoReady& ready);

    // Expires once no worker of this window runs any more; the window holds it until it is destroyed.
    std::weak_ptr<const void> workers() const { return workers_; }

    // Called when the window wants the program to end (confirm, cancel, close).
    std::function<void()> onQuit = [] { DuiLib::PostQuitMessage(0); };
    DuiLib::CPaintManagerUI& paintManager() { return m_PaintManager; }

private:
    void OnPrepare();
    std::wstring ParseCommandLine() const;
    void CreateApkImpl(const std::wstring& apkPath);
    void StartInstall();
    void Quit();
    template <class T>
    T* Find(const wchar_t* name) {
        return static_cast<T*>(m_PaintManager.FindControl(name));
    }

    struct Workers;  // the worker's state, shared with the detached threads
    const std::wstring title_;
    const std::vector<std::wstring> arguments_;
    DuiLib::CTabLayoutUI* appInfoPanel_ = nullptr;
    DuiLib::CTabLayoutUI* installStatusPanel_ = nullptr;
    DuiLib::CListUI* choosePhone_ = nullptr;
    std::shared_ptr<Workers> workers_;
    std::wstring serial_;
    bool refused_ = false;  // the APK read was refused (the main program's verdict): no install
};

// Serves later starts of the window's APK through `instance` (the first instance) while the window
// lives: a request whose start still waits for the receipt brings the window forward, one whose
// start stopped waiting does nothing (taken on both sides or on neither). The window's way out
// stops the listening before its own `onQuit` runs, so a start from then on waits for this process
// to end and opens a window of its own. False when it cannot listen (later starts are told so).
bool ServeLaterStarts(KestoApkUtilsWnd& window, DuiLib::HWND hwnd, platform::SingleInstance& instance);

// Waits, at most `limit`, until the workers of a destroyed window have ended (their tool run is
// cancelled by then, so only a few file operations are left); false if some still run.
bool WaitForApkWorkers(const std::weak_ptr<const void>& workers, std::chrono::milliseconds limit);

}  // namespace kesto::apkutils
