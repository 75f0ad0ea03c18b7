// What the user does in the main window's own controls: the clicks, the page tabs, the focus
// changes that close the pop-ups, the connection menu and its receiver, the main menu's commands
// and the hidden skin switch.

#include <array>
#include <string>
#include <string_view>

#include "connection/driver/cloud_driver_manager.h"
#include "foundation/log.h"
#include "shell/app/shell_registry.h"
#include "shell/app/tab_pages.h"
#include "shell/app/ui_poster.h"
#include "shell/dialogs/about_ui.h"
#include "shell/dialogs/login_dialog.h"
#include "shell/dialogs/notice_dialogs.h"
#include "shell/dialogs/user_feedback_dialog.h"
#include "shell/dialogs/user_info_wnd.h"
#include "shell/app/apk_association.h"
#include "shell/mainwnd/connection_workers.h"
#include "shell/mainwnd/kesto_phone_helper_wnd.h"

namespace kesto::shell {

using namespace DuiLib;

namespace {

// One row ties a title-band option, by its control name, to its page's index in the tab layout and
// to the module name reported for it.
struct MainTab {
    std::wstring_view option;
    int index;
    const char* module;
};

// The index is stored in the row, so the order of rows does not matter; the option names must
// match the controls' names, though not their case.
constexpr std::array<MainTab, 5> kMainTabs{{
    {L"OptionMyPhone", 0, "myphone"},
    {L"OptionAppCenter", 1, "appcenter"},
    {L"OptionMusicCenter", 2, "musiccenter"},
    {L"OptionBusinessOffice", 3, "business_office"},
    {L"OptionAntiVirus", 4, "anti_virsus"},
}};

// Both folder names are appended to the instance path, and SwitchSkin compares the whole string,
// so the trailing slash is part of the match.
constexpr std::wstring_view kSkinFolder = L"KestoPhoneHelperSkin/";
constexpr std::wstring_view kTestSkinFolder = L"KestoPhoneHelperSkinTest/";
constexpr int kMainMenuLeftShift = 40;
constexpr int kUserInfoLeftShift = 270;
constexpr POINT kConnectionMenuAt{90, 60};  // client point of the connection menu's corner

// The songs' context-menu items the music centre page acts on.
constexpr std::wstring_view kMusicMenuItems[] = {L"menu_set_calling_ringtone", L"menu_set_message_ringtone", L"menu_delete_single"};

// The pop-up's rectangle below a title-band button: from the button's left (moved left by `shift`)
// and bottom to the main window's right and bottom edges, in screen coordinates.
RECT PopupRectBelow(HWND window, const CControlUI& button, int shift) {
    RECT frame;
    GetWindowRect(window, &frame);
    const RECT& pos = button.GetPos();
    // With the window at (100, 50) to (1062, 682), a button whose left is 700 and bottom 40, and a
    // shift of 40, the result is left 760, top 90, right 1062, bottom 682.
    return RECT{frame.left + pos.left - shift, frame.top + pos.bottom, frame.right, frame.bottom};
}

}  // namespace

// The base class handles the click first. Then the sender's name, compared without case, picks at
// most one action; an unknown name does nothing more.
void KestoPhoneHelperWnd::OnClick(TNotifyUI& msg) {
    WindowImplBase::OnClick(msg);
    if (!msg.pSender) return;
    const std::wstring name = msg.pSender->GetName();
    const auto is = [&name](std::wstring_view control) { return EqualsNoCase(name, control); };
    if (is(L"btnDownloadManager") || is(L"btnDownloadTasks")) ToggleDownloadDialog(true);
    else if (is(L"btnGoMarket"))
        ShowTabPage(&m_PaintManager, "app_center", connection::AssistantServerAddress() + "/www/appstore", true, true);
    else if (is(L"changeskin")) SwitchSkin();
    else if (is(L"menubtn")) ToggleMainMenu(msg.pSender);
    else if (is(L"TextPhoneModel") || is(L"ConnectWayImage")) OnStatusLabelClick();
    else if (is(L"disconnect")) {
        HideDisconnectItem();
        // This button removes the phone directly on the UI thread, whereas the connection menu's
        // item of the same name goes through Receive and a detached worker.
        services_->RemoveFirstDevice();
    } else if (is(L"btnRetryPhone")) StartReconnectThread();
    else if (is(L"launch")) ShowSignIn();
    else if (is(L"user_info")) ToggleUserInfo(msg.pSender);
    else if (is(L"menu_backup_button")) OpenCloudDialog(true);
    else if (is(L"menu_restore_button")) OpenCloudDialog(false);
}

void KestoPhoneHelperWnd::OnSelectChanged(TNotifyUI& msg) {
    if (!msg.pSender) return;
    const std::wstring name = msg.pSender->GetName();
    for (const MainTab& tab : kMainTabs) {
        if (!EqualsNoCase(name, tab.option)) continue;
        SelectMainTab(tab.index);
        services_->ReportModuleAction(tab.module, tab.module);
        if (tab.index == 0) {
            // OptionMyPhoneHome has no row in kMainTabs, so a selection notice from it ends the
            // loop without a match and does not lead back here.
            if (auto* home = m_PaintManager.FindControlAs<COptionUI>(L"OptionMyPhoneHome")) home->Selected(true);
        }
        return;
    }
}

// The download animation hides itself once it has played (wParam 1).
void KestoPhoneHelperWnd::OnGifEvent(TNotifyUI& msg) {
    if (msg.wParam != 1 || !msg.pSender) return;
    if (EqualsNoCase(msg.pSender->GetName(), L"start_download_animation_button")) msg.pSender->SetVisible(false);
}

void KestoPhoneHelperWnd::OnKillFocus(TNotifyUI& msg) {
    if (!msg.pSender) return;
    const std::wstring name = msg.pSender->GetName();
    if (EqualsNoCase(name, L"disconnect")) HideDisconnectItem();
    else if (EqualsNoCase(name, L"launch")) CloseUserInfo();
}

// Focus moving to another control closes the main menu; the early returns below are the cases that
// leave it open.
void KestoPhoneHelperWnd::OnSetFocus(TNotifyUI& msg) {
    if (!msg.pSender) return;
    const std::wstring name = msg.pSender->GetName();
    for (std::wstring_view kept : {L"about", L"feedback", L"link_apk"}) {
        if (EqualsNoCase(name, kept)) return;
    }
    CControlUI* parent = msg.pSender->GetParent();
    // Only the immediate parent is looked at, so a control nested deeper under star_level still
    // closes the menu.
    if (!parent || EqualsNoCase(parent->GetName(), L"star_level")) return;
    CloseMainMenu();
}

void KestoPhoneHelperWnd::OnStatusLabelClick() {
    if (services_->AllChannelsConnected()) {
        OpenConnectionMenu();
        return;
    }
    // Without a full connection the label's own text serves as the state. The two strings must
    // equal what the connection display writes, so rewording it there alone would make the click
    // do nothing. A missing label gives an empty text, which matches neither.
    const std::wstring text = statusLabel_ ? std::wstring(statusLabel_->GetText()) : std::wstring();
    if (text == L"重新连接") StartReconnectThread();
    else if (text == L"请连接设备") PostToSelf(ASYNC_UM_SHOW_CONNECT_WIZARD, 0);
}

// The menu opens with its corner at a fixed point of the title band, beside the logo.
void KestoPhoneHelperWnd::OpenConnectionMenu() {
    POINT at = kConnectionMenuAt;
    // With the client area's corner at screen point (100, 50), the fixed (90, 60) becomes (190,
    // 110).
    ClientToScreen(m_hWnd, &at);
    auto* menu = new CMenuWnd(m_hWnd);  // deletes itself with its window
    menu->Init(nullptr, L"connect_type_menu.xml", L"xml", at);
}

// Called through the global context-menu observer, where InitWindow registers this window. Notices
// other than a chosen item are answered with true and ignored; only a choice without a control
// gives false.
bool KestoPhoneHelperWnd::Receive(ContextMenuParam param) {
    if (param.wParam != kMenuItemChosen) return true;
    if (!param.pControl) return false;
    const std::wstring name = param.pControl->GetName();
    if (EqualsNoCase(name, L"disconnect")) {
        // Runs detached with copies of the services pointer and the window handle, so it does not
        // depend on this object staying alive.
        services_->RunDetached([services = services_, window = HWND(postTarget_)] { RunUserDisconnect(*services, window); });
        return true;
    }
    for (std::wstring_view item : kMusicMenuItems) {
        // The name travels as a heap copy owned by the message, so the page does not depend on the
        // menu's control still existing when it reads it.
        if (EqualsNoCase(name, item)) PostToUiWindow(postTarget_, WM_MUSIC_CENTER_EVENT, MUSIC_MENU_COMMAND, std::make_unique<CDuiString>(name));
    }
    return true;
}

void KestoPhoneHelperWnd::HideDisconnectItem() {
    if (CControlUI* item = m_PaintManager.FindControl(L"disconnect")) item->SetVisible(false);
}

void KestoPhoneHelperWnd::ToggleMainMenu(CControlUI* button) {
    // A non-null menuWindow_ means the menu is open, so the second click on the button closes it.
    if (menuWindow_) {
        CloseMainMenu();
        return;
    }
    menuWindow_ = ShellRegistry::Instance().MakeMainMenu(m_hWnd, PopupRectBelow(m_hWnd, *button, kMainMenuLeftShift));
    // When the menu closes by itself, the listener call reaches ResetStatus, which clears
    // menuWindow_; without it the next click would use a window that has gone.
    if (menuWindow_) menuWindow_->SetCloseListener(this);
}

void KestoPhoneHelperWnd::CloseMainMenu() {
    if (!menuWindow_) return;
    FloatWnd* menu = menuWindow_;
    // The member is cleared and the listener removed before Close, so a focus change during
    // closing finds no menu to close again and ResetStatus is not called back.
    menuWindow_ = nullptr;
    menu->SetCloseListener(nullptr);
    menu->Close(0);
}

void KestoPhoneHelperWnd::ToggleUserInfo(CControlUI* button) {
    // This pop-up reports no closing, so the pointer may be stale once the window has deleted
    // itself; the saved handle is tested before the pointer is used.
    if (userInfoWindow_ && IsWindow(userInfoWnd_)) {
        CloseUserInfo();
        return;
    }
    const RECT rect = PopupRectBelow(m_hWnd, *button, kUserInfoLeftShift);
    auto* window = new UserInfoWnd(rect.left, rect.top, rect.right, rect.bottom);  // creates itself; deleted with its window
    userInfoWnd_ = window->GetHWND();
    // If creation failed, the pointer stays null, nothing is shown and the next click tries again.
    userInfoWindow_ = IsWindow(userInfoWnd_) ? window : nullptr;
    if (userInfoWindow_) userInfoWindow_->ShowWindow(true, true);
}

// May be called with nothing open or after the pop-up has gone; both members are reset either way.
void KestoPhoneHelperWnd::CloseUserInfo() {
    if (userInfoWindow_ && IsWindow(userInfoWnd_)) userInfoWindow_->Close(0);
    userInfoWindow_ = nullptr;
    userInfoWnd_ = 0;
}

void KestoPhoneHelperWnd::SwitchSkin() {
    const std::wstring instance = CPaintManagerUI::GetInstancePath();
    // Only an exact match with the main skin's path leads to the test skin; any other path leads
    // back to the main one. The path is set before ReloadSkin, which loads from it.
    const bool onMain = std::wstring(CPaintManagerUI::GetResourcePath()) == instance + std::wstring(kSkinFolder);
    CPaintManagerUI::SetResourcePath((instance + std::wstring(onMain ? kTestSkinFolder : kSkinFolder)).c_str());
    CPaintManagerUI::ReloadSkin();
}

// The sign-in of the title bar has nothing to do with the phone: its going leaves the dialog open.
void KestoPhoneHelperWnd::ShowSignIn() {
    auto* dialog = new LoginDialog();
    dialog->SetCloseWithOthers(false);
    PopupDialogImplBase::ShowPopup(m_hWnd, dialog, true);
}

void KestoPhoneHelperWnd::OpenCloudDialog(bool backup) {
    if (!services_->IsUserSignedIn()) PopupDialogImplBase::ShowPopup(m_hWnd, new LoginDialog(), true);
    // Asked again because the user may leave the sign-in dialog without signing in; the cloud
    // dialog then stays closed.
    if (!services_->IsUserSignedIn()) return;
    KLOG_DEBUG("open the cloud %s dialog", backup ? "backup" : "restore");
    if (hooks_.showCloudDialog) hooks_.showCloudDialog(m_hWnd, backup);
}

// The command number arrives as the wParam of ASYNC_UM_MAIN_MENU_COMMAND, so these values must
// agree with what the sender posts; other numbers are ignored.
void KestoPhoneHelperWnd::OnMainMenuCommand(WPARAM command) {
    switch (command) {
        case 0: PopupDialogImplBase::ShowPopup(m_hWnd, new AboutUI(), true); break;
        case 1:
            RegisterApkAssociationAgain(ApkAssociationPaths::OfProgram());
            PopupDialogImplBase::ShowPopup(m_hWnd, new NotifyDialog(), true);
            break;
        case 2: {
            auto* dialog = new UserFeedbackDialog();
            // As with the title bar's sign-in, feedback does not need the phone, so the dialog
            // stays open when the phone goes.
            dialog->SetCloseWithOthers(false);
            PopupDialogImplBase::ShowPopup(m_hWnd, dialog, true);
            break;
        }
        default: break;
    }
}

}  // namespace kesto::shell
