// The main window's frame: construction and destruction, the skin's tags, the controls it keeps,
// the start-up work of "windowinit", the shape, the hit test, the system commands and closing.

#include "shell/mainwnd/kesto_phone_helper_wnd.h"

#include <cwctype>
#include <string_view>

#include "connection/usb/adb_connection.h"
#include "foundation/log.h"
#include "services/update/local_version.h"
#include "shell/app/closing_note.h"
#include "shell/controls/caption_hit_test.h"
#include "shell/controls/hot_layout.h"
#include "platform/web/runtime.h"
#include "platform/ui/ui_disabled_input.h"
#include "shell/controls/end_popups.h"
#include "shell/dialogs/connecting_dialog.h"
#include "shell/dialogs/shaped_wizard_window.h"
#include "shell/mainwnd/connect_menu_element.h"

namespace kesto::shell {

using namespace DuiLib;

namespace {

constexpr const wchar_t* kConnectingText = L"正在连接手机，请稍候......";
constexpr int kCutHeight = 22;  // the window's top strip, cut away except the logo unless maximised
constexpr RECT kLogoEllipse{3, 1, 89, 100};
constexpr UINT kCloseRetryTimer = 0x434C;  // a close waits for the dialogs' modal loops
constexpr UINT kCloseRetryMs = 20;
constexpr DWORD kMainWindowStyle = WS_POPUP | WS_CLIPCHILDREN | WS_THICKFRAME | WS_MINIMIZEBOX | WS_SYSMENU;

// Page tags: built by whatever the entry point registered under the same name, else nothing.
constexpr std::wstring_view kPageTags[] = {L"MyPhone", L"AppCenter", L"MusicCenter", L"BusinessOffice", L"AntiVirsus"};

}  // namespace

KestoPhoneHelperWnd::KestoPhoneHelperWnd(std::shared_ptr<IMainWindowServices> services, MainWindowHooks hooks)
    : services_(std::move(services)), hooks_(std::move(hooks)) {
    DeclareHandlers<KestoPhoneHelperWnd>(this, kHandlers);
    SetConnectingText(kConnectingText);
    services_->Register(relay_, this);
    services_->CreatePairingEndpoint(this);
}

KestoPhoneHelperWnd::~KestoPhoneHelperWnd() {
    *alive_ = false;
    postTarget_ = 0;
    relay_->SetTarget(0);
    CMenuWnd::GetGlobalContextMenuObserver().RemoveReceiver(this);
    services_->Unregister(this);
    if (reconnectThread_.joinable()) reconnectThread_.join();
    if (menuWindow_) {
        menuWindow_->SetCloseListener(nullptr);
        menuWindow_->Close(0);
        menuWindow_ = nullptr;
    }
    services_->UnregisterDeviceNotifications();
    services_->DeletePairingEndpoint();
}

HWND KestoPhoneHelperWnd::CreateMainWindow() {
    HWND hWnd = Create(0, kAppName, kMainWindowStyle, WS_EX_APPWINDOW, 0, 0, kWidth, kHeight);
    if (!hWnd) return 0;
    const std::wstring icon = CPaintManagerUI::GetInstancePath() + L"skins/green/main_icon.png";
    SetWindowIconFile(hWnd, WideToUtf8(icon));
    CenterWindow();
    ShowWindow(true, true);
    return hWnd;
}

CControlUI* KestoPhoneHelperWnd::CreateControl(LPCTSTR pstrClass) {
    const std::wstring_view tag = pstrClass ? pstrClass : L"";
    if (tag == L"HotHorizontalLayout") return new CHotHorizontalLayoutUI();
    for (std::wstring_view page : kPageTags) {
        if (tag == page) return CControlFactory::Instance().Create(pstrClass);
    }
    if (EqualsNoCase(tag, L"Menu")) return new CMenuUI();
    if (EqualsNoCase(tag, L"MenuElement")) return new CConnectMenuElementUI();
    return nullptr;
}

void KestoPhoneHelperWnd::FindControls() {
    statusLabel_ = m_PaintManager.FindControl(L"TextPhoneModel");
    notificationError_ = m_PaintManager.FindControl(L"notification_error");
    btnConnectPhone_ = m_PaintManager.FindControl(L"btnConnectPhone");
    btnWifiConnectPhone_ = m_PaintManager.FindControl(L"btnWIFIConnectPhone");
    mainTabs_ = m_PaintManager.FindControlAs<CTabLayoutUI>(L"MainContentPanelTabs");
    launchPanel_ = m_PaintManager.FindControl(L"launch_panel");
    downloadTasks_ = m_PaintManager.FindControl(L"btnDownloadTasks");
    downloadManagerButton_ = m_PaintManager.FindControl(L"btnDownloadManager");
    downloadCount_ = m_PaintManager.FindControl(L"DownloadingTasksNumbersUI");
    downloadAnimation_ = m_PaintManager.FindControl(L"start_download_animation_button");
    // The badge and the start animation float over the download-manager button: clicks go through
    // them to the button.
    for (CControlUI* over : {downloadCount_, downloadAnimation_})
        if (over) over->SetMouseEnabled(false);
    versionLabel_ = m_PaintManager.FindControl(L"label_current_version");
    upgradeCount_ = m_PaintManager.FindControl(L"MenuUpgradeCnt");
    unreadSms_ = m_PaintManager.FindControl(L"UnreadSmsImg");
}

void KestoPhoneHelperWnd::InitWindow() {
    postTarget_ = m_hWnd;
    relay_->SetTarget(m_hWnd);
    FindControls();
    if (versionLabel_) {
        const std::wstring version = Utf8ToWide(services::kLocalVersionName);
        versionLabel_->SetText((L"当前版本： " + version).c_str());
    }
    DragAcceptFiles(m_hWnd, true);
    SetDisabledInputFilter(m_hWnd, [this](UINT msg, WPARAM wParam, LPARAM lParam) { return TakesInputWhileDisabled(msg, wParam, lParam); });
    if (!dropTarget_.Register(m_hWnd)) KLOG_DEBUG("failed to register drag and drop target to window!");
    CMenuWnd::GetGlobalContextMenuObserver().AddReceiver(this);
    services_->AddDownloadStatusHandler(this);
}

// Restored, the top strip is cut away but for the logo; maximised, the window fills its screen
// area as a plain rectangle, the strip painted in the title band's colour behind the logo.
void KestoPhoneHelperWnd::ShapeMainWindow() {
    RECT rc;
    GetWindowRect(m_hWnd, &rc);
    const bool maximised = IsZoomed(m_hWnd);
    if (CControlUI* strip = m_PaintManager.FindControl(L"main_cut_strip")) {
        const CControlUI* band = m_PaintManager.FindControl(L"main_title_band");
        strip->SetBkColor(maximised && band ? band->GetBkColor() : 0);
    }
    ApplyWindowShape(m_hWnd, {CreateRectRgn(0, maximised ? 0 : kCutHeight, RectWidth(rc), RectHeight(rc)),
                              CreateEllipticRgn(kLogoEllipse.left, kLogoEllipse.top, kLogoEllipse.right, kLogoEllipse.bottom)});
}

void KestoPhoneHelperWnd::OnWindowInit(TNotifyUI&) {
    ShapeMainWindow();
    services_->SetSwitchingToUsb(false);
    services_->SetConnectionType(connection::kConnectionTypeNone);
    services_->RegisterDeviceNotifications(m_hWnd);
    services_->InitDeviceManager();
    SelectMainTab(0);
    if (hooks_.processCommandLine) hooks_.processCommandLine();
    services_->StartUpdateCheck();
    if (hooks_.checkApkAssociation) hooks_.checkApkAssociation(m_hWnd);
    PostToSelf(WM_DOWNLOAD_TASK_STATUS, DOWNLOAD_STATUS_REFRESH);
    RefreshDownloadingText(false);
    services_->StartPairingEndpoint();
}

void KestoPhoneHelperWnd::SelectMainTab(int index) {
    if (mainTabs_ && mainTabs_->GetCurSel() != index) mainTabs_->SelectItem(index);
}

void KestoPhoneHelperWnd::ResetStatus() { menuWindow_ = nullptr; }

LRESULT KestoPhoneHelperWnd::OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    return CaptionHitTest(m_PaintManager, m_hWnd, lParam, WindowImplBase::OnNcHitTest(uMsg, wParam, lParam, bHandled));
}

void KestoPhoneHelperWnd::SwapMaximiseButtons(bool maximised) {
    if (CControlUI* maxButton = m_PaintManager.FindControl(L"maxbtn")) maxButton->SetVisible(!maximised);
    if (CControlUI* restoreButton = m_PaintManager.FindControl(L"restorebtn")) restoreButton->SetVisible(maximised);
}

LRESULT KestoPhoneHelperWnd::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    const WPARAM command = wParam & 0xFFF0;
    if (command == SC_CLOSE) {
        bHandled = TRUE;
        SendMessage(WM_CLOSE);
        return 0;
    }
    if (command == SC_MINIMIZE || wParam == SC_DRAGMOVE) {
        CloseUserInfo();
        bHandled = FALSE;  // the default handling minimises or moves the window
        return 0;
    }
    const bool wasMaximised = IsZoomed(m_hWnd);
    const LRESULT result = DefWindowProc(m_hWnd, uMsg, wParam, lParam);
    const bool maximised = IsZoomed(m_hWnd);
    if (maximised != wasMaximised) SwapMaximiseButtons(maximised);
    bHandled = TRUE;
    return result;
}

LRESULT KestoPhoneHelperWnd::OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    const LRESULT result = WindowImplBase::OnSize(uMsg, wParam, lParam, bHandled);
    if (wParam != SIZE_MINIMIZED && HasWindowShape(m_hWnd)) ShapeMainWindow();
    return result;
}

// The dialogs open over the window (the file manager, a progress window) end first, each with its
// transfers, while the link those use is still up; the close goes on once their modal loops have
// returned (a timer looks again). Then the pages stop their own transfers and join their workers,
// here on this thread: a progress window's end reaches its page only as a posted message, which
// may come after the link has gone. The watchdog is armed at the first close all the same.
LRESULT KestoPhoneHelperWnd::OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (hooks_.armShutdownWatchdog) hooks_.armShutdownWatchdog();
    kesto::web::BeginWebClose();  // the web views take no more loads
    if (EndAllPopups()) {
        KLOG_DEBUG("the main window closes once its dialogs have ended");
        SetTimer(m_hWnd, kCloseRetryTimer, kCloseRetryMs);
        bHandled = TRUE;
        return 0;
    }
    KillTimer(m_hWnd, kCloseRetryTimer);
    if (CControlUI* root = m_PaintManager.GetRoot()) m_PaintManager.SendNotify(root, kesto::shell::DUI_MSGTYPE_USER_CLOSING);
    services_->ShutdownLink();
    return WindowImplBase::OnClose(uMsg, wParam, lParam, bHandled);
}

bool KestoPhoneHelperWnd::OnCloseRetryTimer(WPARAM timer) {
    if (timer != kCloseRetryTimer) return false;
    KillTimer(m_hWnd, kCloseRetryTimer);
    SendMessage(WM_CLOSE);
    return true;
}

// While a modal dialog disables the window, its close button still takes the mouse: closing the
// window ends the dialog with it.
bool KestoPhoneHelperWnd::TakesInputWhileDisabled(UINT uMsg, WPARAM, LPARAM lParam) {
    if (uMsg != WM_MOUSEMOVE && uMsg != WM_LBUTTONDOWN && uMsg != WM_LBUTTONUP) return false;
    CControlUI* closeButton = m_PaintManager.FindControl(L"closebtn");
    if (!closeButton || !closeButton->IsVisible()) return false;
    const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    return m_PaintManager.FindControl(pt) == closeButton;
}

LRESULT KestoPhoneHelperWnd::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    // The UI loop ends with this window: a later start from now on waits for the program to end.
    if (hooks_.stopSecondInstances) hooks_.stopSecondInstances();
    services_->StopPairingEndpoint();
    // A Wi-Fi phone's record belongs to the window; a USB phone's to the device manager.
    if (services_->ConnectionType() == connection::kConnectionTypeWifi) services_->DeleteCurrentDevice();
    services_->ClearCurrentDevice();
    PostQuitMessage(0);
    bHandled = FALSE;
    return 0;
}

void KestoPhoneHelperWnd::OnFinalMessage(HWND hWnd) {
    services_->RemoveDownloadStatusHandler(this);
    postTarget_ = 0;
    relay_->SetTarget(0);
    if (ConnectingDialog* dialog = LiveConnectingDialog()) dialog->Close(1);
    connectingDialog_ = nullptr;
    WindowImplBase::OnFinalMessage(hWnd);
    KLOG_DEBUG("on final message, reap objects");
    delete this;
}

}  // namespace kesto::shell
