#pragma once
// The window of KestoApkUtils: the APK's icon, name, version and size, the phone to install on,
// and how the installation is going. Its work runs on detached workers that share the CApkImpl
// and reach the window only through posted messages, so the window never waits for the tool and a
// worker outliving the window posts into nothing.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apkutils/apk_impl.h"
#include "apkutils/window_poster.h"
#include "platform/ui/UIlib.h"

namespace kesto::apkutils {

// The popup base of the helper program: a plain skin window until the shell's popup base (with its
// shadow) is available here; CreateApkUtilsWindow is the one place that changes then.
using ApkUtilsWindowBase = DuiLib::WindowImplBase;

// Creates `window` as the helper's 382 x 233 popup at the screen's origin, titled `title`.
DuiLib::HWND CreateApkUtilsWindow(ApkUtilsWindowBase& window, const std::wstring& title);

class KestoApkUtilsWnd : public ApkUtilsWindowBase {
public:
    static constexpr int kWidth = 382;
    static constexpr int kHeight = 233;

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
    // The window is made with new and deletes itself when destroyed (its workers' state with it,
    // once no worker holds it any more: the temporary copies go then).
    void OnFinalMessage(DuiLib::HWND hWnd) override;

    // Selects the pages of a status code (2 installing, 3 failed, 4 installed, 5 no phone).
    void ShowStatus(int status, const std::wstring& reason = L"");
    void prepareDeviceList(const std::vector<std::wstring>& serials);
    void ShowApkInfo(const ApkInfoReady& ready);

    // Called when the window wants the program to end (confirm, cancel, close).
    std::function<void()> onQuit = [] { DuiLib::PostQuitMessage(0); };
    DuiLib::CPaintManagerUI& paintManager() { return m_PaintManager; }

private:
    void OnPrepare();
    std::wstring ParseCommandLine() const;
    void CreateApkImpl(const std::wstring& apkPath);
    void StartInstall();
    void Quit(bool cancelTool);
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
};

}  // namespace kesto::apkutils
