/*
 * Drives the helper's window from start to quit. The windowinit notification starts a detached
 * thread that lists the phones and then has the APK read; btnYes or retry starts another that
 * installs it. Both threads hold the shared Workers and not the window, and their results return
 * as posted messages, which HandleCustomMessage turns into pages, texts and an enabled or disabled
 * button. What ShowApkInfo and prepareDeviceList leave behind, refused_ and the visibility of the
 * phone row, decides later what StartInstall does.
 */
#include "apkutils/apkutils_wnd.h"

#include <filesystem>
#include <thread>

#include "apkutils/apk_path.h"
#include "connection/bus/window_message_ids.h"
#include "foundation/log.h"
#include "foundation/process/file_association.h"
#include "platform/os/encoding.h"
#include "platform/os/folders.h"

namespace kesto::apkutils {
namespace {

using namespace DuiLib;

using platform::Utf8;

// The ".apk" association for this program: the same desktop entry as the main program writes
// (its icon the program's picture); only what differs is rewritten.
void RegisterSelfForApkFiles() { SetApkFileAssociation(platform::ProgramDirectory() / "KestoApkUtils"); }

// Pages of appInfoPanel and installStatusPanel for a status code.
struct StatusPages {
    int status, info, install;
};
// The page numbers are positions in the skin's two tab layouts, so both must change together. A
// failed install, status 3, matches {3, 1, 3}: page 1 of appInfoPanel, page 3 of
// installStatusPanel.
constexpr StatusPages kStatusPages[] = {{kApkInstalling, 1, 2}, {kApkInstallFailed, 1, 3}, {kApkInstalled, 3, 1}, {kApkNoDevice, 2, 1}};

}  // namespace

// poster must stay declared before impl, which keeps a reference to it: members are built in this
// order and destroyed in reverse, so the sink outlives its user.
struct KestoApkUtilsWnd::Workers {
    Workers(std::wstring title, const std::wstring& apkPath) : poster(std::move(title)), impl(apkPath, poster) {}
    WindowPoster poster;
    CApkImpl impl;
};

bool ServeLaterStarts(KestoApkUtilsWnd& window, DuiLib::HWND hwnd, platform::SingleInstance& instance) {
    // The capture moves the former onQuit out before the assignment replaces it, so it can still
    // run once the listening has stopped. instance is held by reference and must outlive this
    // handler.
    window.onQuit = [&instance, then = std::move(window.onQuit)] {
        instance.StopListening();
        if (then) then();
    };
    return instance.Listen([hwnd](const std::string&, platform::SingleInstance::Receipt& receipt) {
        if (receipt.Send()) DuiLib::PostMessage(hwnd, WM_APK_PRESENT, 0, 0);
    });
}

bool WaitForApkWorkers(const std::weak_ptr<const void>& workers, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Expiry is tested before the deadline, so workers that have already ended give true even with
    // a limit of zero, as does a weak_ptr that never had an owner.
    while (!workers.expired()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

HWND CreateApkUtilsWindow(ApkUtilsWindowBase& window, const std::wstring& title) {
    return window.Create(0, title.c_str());
}

KestoApkUtilsWnd::KestoApkUtilsWnd(std::wstring title, std::vector<std::wstring> arguments)
    : title_(std::move(title)), arguments_(std::move(arguments)) {}

KestoApkUtilsWnd::~KestoApkUtilsWnd() {
    // Dropping workers_ alone would not end the tool run: a detached thread may hold the last
    // reference and keep the CApkImpl alive well after the window.
    if (workers_) workers_->impl.Close();
}

LPCTSTR KestoApkUtilsWnd::GetWindowClassName() const { return kApkUtilsWndClass; }

void KestoApkUtilsWnd::InitWindow() {
    // Find casts without a check, so each name must belong to a control of that type in the skin.
    // The results may be null and are tested at each use.
    appInfoPanel_ = Find<CTabLayoutUI>(L"appInfoPanel");
    installStatusPanel_ = Find<CTabLayoutUI>(L"installStatusPanel");
    choosePhone_ = Find<CListUI>(L"choose_phone");
    RegisterSelfForApkFiles();
}

std::wstring KestoApkUtilsWnd::ParseCommandLine() const {
    // The logged number counts the program's own name, which arguments_ leaves out: one APK path
    // logs 2.
    KLOG_INFO("command params number is %ld", static_cast<long>(arguments_.size() + 1));
    return arguments_.empty() ? std::wstring() : arguments_.front();
}

void KestoApkUtilsWnd::CreateApkImpl(const std::wstring& apkPath) {
    KLOG_INFO("apk path is %s", Utf8(apkPath).c_str());
    // The poster finds the window by this title, so it must be the one the window was created
    // with.
    workers_ = std::make_shared<Workers>(title_, apkPath);
}

// The phones are listed on a worker; the answer comes back as WM_APK_DEVICES_READY.
void KestoApkUtilsWnd::OnPrepare() {
    CreateApkImpl(ParseCommandLine());
    // The thread copies the shared pointer and does not capture this, as the window may be deleted
    // while the tool still runs.
    std::thread([workers = workers_] {
        std::vector<std::wstring> serials;
        if (!workers->impl.AdbDevice(serials)) return;
        KLOG_INFO("KestoApkUtilsWnd::OnPrepare devices.size() %d", static_cast<int>(serials.size()));
        if (serials.empty()) {
            KLOG_INFO("KestoApkUtilsWnd::OnPrepare, No device connected.");
            workers->poster.OnInstallStatus(kApkNoDevice, L"");
            return;
        }
        // Posted before the APK is read, so the phone choice need not wait for that.
        workers->poster.OnDevicesListed(serials);
        workers->impl.LoadApkInfo();
    }).detach();
}

void KestoApkUtilsWnd::prepareDeviceList(const std::vector<std::wstring>& serials) {
    KLOG_INFO("KestoApkUtilsWnd::prepareDeviceList devices.size() %d", static_cast<int>(serials.size()));
    // StartInstall reads this visibility back: with one phone the row is hidden and the serial
    // stays empty, with two it passes the selected one.
    const bool choose = serials.size() >= 2;
    if (auto* row = Find<CControlUI>(L"phone_list")) row->SetVisible(choose);
    if (auto* empty = Find<CControlUI>(L"empty")) empty->SetVisible(!choose);
    if (!choose || !choosePhone_) return;
    choosePhone_->RemoveAll();
    for (const std::wstring& serial : serials) {
        KLOG_INFO("KestoApkUtilsWnd::prepareDeviceList device name %s", Utf8(serial).c_str());
        auto* item = new CListLabelElementUI();
        item->SetText(serial.c_str());
        item->SetFixedHeight(20);
        choosePhone_->Add(item);
    }
    choosePhone_->SelectItem(0);
}

void KestoApkUtilsWnd::ShowApkInfo(const ApkInfoReady& ready) {
    if (appInfoPanel_) appInfoPanel_->SelectItem(1);
    if (auto* icon = Find<CControlUI>(L"apkIcon"); icon && !ready.info.icon.empty())
        icon->SetBkImage(ready.info.icon.c_str());  // else the skin's placeholder stays
    if (auto* name = Find<CControlUI>(L"apkName")) name->SetText(ready.info.label.c_str());
    // A file the main program would refuse is refused here too, with the same words.
    refused_ = !ready.info.apkPath.empty() && ready.verdict != connection::ApkVerdict::kInstallable;
    if (auto* detail = Find<CControlUI>(L"apkDetail")) {
        const std::wstring version = ready.info.versionName.empty() ? L"未知" : ready.info.versionName;
        const std::wstring text = refused_ ? connection::ApkRefusalText(ready.verdict)
                                           : L"版本：" + version + L"  大小：" + ready.sizeText;
        detail->SetText(text.c_str());
        detail->SetVisible(true);
    }
    // An empty apkPath does not count as refused, so the detail line keeps its version and size
    // text, but the button is disabled all the same.
    if (auto* yes = Find<CControlUI>(L"btnYes")) yes->SetEnabled(!ready.info.apkPath.empty() && !refused_);
}

void KestoApkUtilsWnd::ShowStatus(int status, const std::wstring& reason) {
    // A status without a row in the table leaves both panels on their present pages.
    for (const StatusPages& pages : kStatusPages) {
        if (pages.status != status) continue;
        if (appInfoPanel_) appInfoPanel_->SelectItem(pages.info);
        if (installStatusPanel_) installStatusPanel_->SelectItem(pages.install);
    }
    if (auto* text = Find<CControlUI>(L"failReason"); text && status == kApkInstallFailed)
        text->SetText((L"安装失败：" + (reason.empty() ? std::wstring(L"未知原因") : reason)).c_str());
}

// The chosen phone: the selected entry of choose_phone when there is a choice, else none (the
// tool takes the only phone).
void KestoApkUtilsWnd::StartInstall() {
    // One install at a time, and none of a refused file.
    if (!workers_ || workers_->impl.IsInstalling() || refused_) return;
    auto* row = Find<CControlUI>(L"phone_list");
    const int chosen = choosePhone_ ? choosePhone_->GetCurSel() : -1;
    // The text is copied into serial_, and from there into the thread, so the worker does not
    // depend on the list entry staying alive.
    serial_ = row && row->IsVisible() && chosen >= 0 ? std::wstring(choosePhone_->GetItemAt(chosen)->GetText()) : L"";
    // A second click can pass the IsInstalling test before this thread has got going; InstallApk
    // turns away a run that overlaps another.
    std::thread([workers = workers_, serial = serial_] { workers->impl.InstallApk(serial); }).detach();
}

// Every way out ends the tool and deletes the APK's copies first: the process ends without
// waiting for the workers.
void KestoApkUtilsWnd::Quit() {
    if (workers_) workers_->impl.Close();
    if (onQuit) onQuit();
}

void KestoApkUtilsWnd::Notify(TNotifyUI& msg) {
    if (msg.sType == L"windowinit") {
        OnPrepare();
    } else if (msg.sType == L"click" && msg.pSender) {
        const CDuiString name = msg.pSender->GetName();
        if (name.CompareNoCase(L"btnYes") == 0 || name.CompareNoCase(L"retry") == 0) StartInstall();
        else if (name.CompareNoCase(L"confirm") == 0 || name.CompareNoCase(L"cancel") == 0 ||
                 name.CompareNoCase(L"close") == 0)
            Quit();
        return;
    }
    // A click that has a sender ended above and does not reach the base; windowinit goes on to it
    // after OnPrepare.
    ApkUtilsWindowBase::Notify(msg);
}

LRESULT KestoApkUtilsWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    bHandled = TRUE;
    if (uMsg == WM_APK_INFO_READY) {
        // The type asked of TakePayload must match what WindowPoster sent under this message,
        // since lParam itself carries no type.
        if (auto ready = TakePayload<ApkInfoReady>(lParam)) ShowApkInfo(*ready);
    } else if (uMsg == WM_APK_INSTALL_STATUS) {
        auto reason = TakePayload<std::wstring>(lParam);
        ShowStatus(static_cast<int>(wParam), reason ? *reason : L"");
    } else if (uMsg == WM_APK_PRESENT) {
        ShowWindow(true, true);
        SetForegroundWindow(GetHWND());
    } else if (uMsg == WM_APK_DEVICES_READY) {
        if (auto serials = TakePayload<std::vector<std::wstring>>(lParam)) prepareDeviceList(*serials);
    } else if (uMsg == WM_CLOSE) {
        // Closed by the desktop (its window list, a window-manager key): the close button's way out.
        Quit();
        // Left unhandled so that the normal closing of the window still follows Quit.
        bHandled = FALSE;
    } else {
        bHandled = FALSE;
    }
    return 0;
}

}  // namespace kesto::apkutils
