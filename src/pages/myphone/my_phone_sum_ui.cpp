/*
 * Builds the phone summary page from its skin, sends the window's notifications to the page's
 * handlers and switches the page between its connected and disconnected state. Notify offers
 * clicks to the greeting part first and then walks a table, where the first row matching type and
 * sender name decides. The connect and disconnect notifications set m_connected, which handlers
 * such as the backup button's consult. Init looks up the controls before it starts workers and
 * registers for phone information, and the destructor stops and unregisters these again.
 */
#include "pages/myphone/my_phone_sum_ui.h"

#include <algorithm>
#include <iterator>

#include "connection/bus/window_message_ids.h"
#include "connection/socket/device_connection_manager.h"
#include "foundation/log.h"
#include "pages/myphone/my_phone_services.h"
#include "pages/myphone/page_helpers.h"
#include "pages/myphone/phone_info_float_wnd.h"
#include "shell/app/post_helpers.h"
#include "shell/controls/grid_layout.h"
#include "shell/controls/hot_button.h"
#include "shell/controls/hot_layout.h"
#include "shell/controls/wrap_label.h"

namespace kesto::pages {

using namespace DuiLib;

namespace {

constexpr UINT kScreenshotInfoTimer = 20;
constexpr int kDisconnected = 0;
constexpr int kConnected = 2;

bool IsOneOf(const CDuiString& name, std::initializer_list<LPCTSTR> names) {
    return std::any_of(names.begin(), names.end(), [&](LPCTSTR n) { return SameName(name, n); });
}

}  // namespace

// Type and sender name count together: a click from "hbtnCaptureScreen" runs OnSaveClick, while
// the mouse entering the same control runs OnHoverText.
struct MyPhoneSumUI::NotifyRow {
    LPCTSTR type;
    LPCTSTR name;  // empty: any sender
    void (MyPhoneSumUI::*handler)(TNotifyUI&);
};

// The first row matching the type and the sender's name wins.
const MyPhoneSumUI::NotifyRow MyPhoneSumUI::kNotifyRows[] = {
    {DUI_MSGTYPE_CLICK, L"screen_update", &MyPhoneSumUI::OnRefreshClick},
    {DUI_MSGTYPE_CLICK, L"play_screen", &MyPhoneSumUI::OnPlayClick},
    {DUI_MSGTYPE_CLICK, L"save_screen", &MyPhoneSumUI::OnSaveClick},
    {DUI_MSGTYPE_CLICK, L"hbtnCaptureScreen", &MyPhoneSumUI::OnSaveClick},
    {DUI_MSGTYPE_CLICK, L"copy_screen_into_clipboard", &MyPhoneSumUI::OnCopyClick},
    {DUI_MSGTYPE_CLICK, L"copy_screen_into_clipboard_within_phoneinfo", &MyPhoneSumUI::OnCopyClick},
    {DUI_MSGTYPE_CLICK, L"hbtnSaveScreen", &MyPhoneSumUI::OnCopyClick},
    {DUI_MSGTYPE_CLICK, L"FileManagerBtn", &MyPhoneSumUI::OnFileManagerClick},
    {DUI_MSGTYPE_CLICK, L"btnConnectPhone", &MyPhoneSumUI::OnConnectPhoneClick},
    {DUI_MSGTYPE_CLICK, L"backup_restore", &MyPhoneSumUI::OnBackupRestoreClick},
    {DUI_MSGTYPE_CLICK, L"menu_backup_button", &MyPhoneSumUI::OnBackupMenuClick},
    {DUI_MSGTYPE_CLICK, L"menu_restore_button", &MyPhoneSumUI::OnBackupMenuClick},
    {DUI_MSGTYPE_CLICK, L"btnWIFIConnectPhone", &MyPhoneSumUI::OnWifiConnectClick},
    {DUI_MSGTYPE_CLICK, L"show_more", &MyPhoneSumUI::OnShowMoreClick},
    {DUI_MSGTYPE_CLICK, L"one_key_install", &MyPhoneSumUI::OnOneKeyInstallClick},
    {DUI_MSGTYPE_CLICK, L"install", &MyPhoneSumUI::OnInstallClick},
    {DUI_MSGTYPE_CLICK, L"one_app_icon_button", &MyPhoneSumUI::OnOneAppIconClick},
    {DUI_MSGTYPE_CLICK, L"InstallBtn", &MyPhoneSumUI::OnInstallBtnClick},
    {DUI_MSGTYPE_CLICK, L"goto_app_center", &MyPhoneSumUI::OnGotoAppCenterClick},
    {DUI_MSGTYPE_CLICK, L"goto_appsec", &MyPhoneSumUI::OnGotoAppCenterClick},
    {DUI_MSGTYPE_SELECTCHANGED, L"include_shell", &MyPhoneSumUI::OnIncludeShellChanged},
    {DUI_MSGTYPE_SELECTCHANGED, L"check_account", &MyPhoneSumUI::OnCheckAccountChanged},
    {DUI_MSGTYPE_SELECTCHANGED, L"download_ringtone", &MyPhoneSumUI::OnRingtoneChanged},
    {DUI_MSGTYPE_MOUSEENTER, L"PhoneSumAbout", &MyPhoneSumUI::OnAboutEnter},
    {DUI_MSGTYPE_MOUSEENTER, L"screenshot", &MyPhoneSumUI::OnScreenEnter},
    {DUI_MSGTYPE_MOUSEENTER, L"screen_update", &MyPhoneSumUI::OnScreenEnter},
    {DUI_MSGTYPE_MOUSEENTER, L"play_screen", &MyPhoneSumUI::OnScreenEnter},
    {DUI_MSGTYPE_MOUSEENTER, L"copy_screen_into_clipboard", &MyPhoneSumUI::OnScreenEnter},
    {DUI_MSGTYPE_MOUSEENTER, L"hbtnCaptureScreen", &MyPhoneSumUI::OnHoverText},
    {DUI_MSGTYPE_MOUSEENTER, L"hbtnSaveScreen", &MyPhoneSumUI::OnHoverText},
    {DUI_MSGTYPE_MOUSEENTER, L"show_more", &MyPhoneSumUI::OnHoverText},
    {DUI_MSGTYPE_MOUSELEAVE, L"PhoneSumAbout", &MyPhoneSumUI::OnAboutLeave},
    {DUI_MSGTYPE_MOUSELEAVE, L"screenshot", &MyPhoneSumUI::OnScreenLeave},
    {DUI_MSGTYPE_MOUSELEAVE, L"hbtnCaptureScreen", &MyPhoneSumUI::OnHoverText},
    {DUI_MSGTYPE_MOUSELEAVE, L"hbtnSaveScreen", &MyPhoneSumUI::OnHoverText},
    {DUI_MSGTYPE_MOUSELEAVE, L"show_more", &MyPhoneSumUI::OnHoverText},
    {DUI_MSGTYPE_USER_DISCONNECTED, L"", &MyPhoneSumUI::OnDisconnected},
    {DUI_MSGTYPE_USER_CONNECTED, L"", &MyPhoneSumUI::OnConnected},
    {DUI_MSGTYPE_SETFOCUS, L"", &MyPhoneSumUI::OnSetFocus},
};

MyPhoneSumUI::MyPhoneSumUI() = default;

// The flag is shared, so code that kept a copy can still read it after the page is gone. It is
// cleared first, before the teardown steps run.
MyPhoneSumUI::~MyPhoneSumUI() {
    *m_alive = false;
    StopRecommendWorkers();
    m_screenshots.StopPlay();
    ClosePhoneDetails();
    // The processor was given a pointer to this page, so it has to be removed before the page's
    // memory goes. It is null when Init stopped early, and it is not deleted here because the link
    // owns it.
    if (m_phoneInfoProcessor) connection::DeviceConnectionManager::getInstance().RemoveProcessor(m_phoneInfoProcessor, connection::kDefaultChannel);
}

void MyPhoneSumUI::Init() {
    BasicPanel::Init();
    // A page that already has children was built before; going on would add a second processor and
    // start the workers again. Without a paint manager there is no window to build for.
    if (GetCount() > 0 || !m_pManager) return;
    KLOG_DEBUG("start to initialize phone summary UI...");
    // On a failed skin nothing below is started or registered, which is why the destructor tests
    // the processor pointer.
    if (!BuildPageSkin(*this, L"MyPhoneSum.xml", *this)) return;
    // The lookups come before the workers and the processor, so their results find the control
    // pointers already set.
    m_controls.Find(*this);
    m_greeting.Init(*this);
    m_recommendControls.Find(*this);
    m_wizards.SetOwner(MainWindow());
    StartRecommendWorkers();
    m_phoneInfoProcessor = new connection::PhoneInfoProcessor(this);
    connection::DeviceConnectionManager::getInstance().AddProcessor(m_phoneInfoProcessor, connection::kDefaultChannel);
    KLOG_DEBUG("initializing phone summary UI is end.");
}

CControlUI* MyPhoneSumUI::CreateControl(LPCTSTR pstrClass) {
    // A null class name becomes the empty string, which matches none of the tags, so the answer is
    // null.
    const CDuiString tag = pstrClass ? pstrClass : L"";
    if (tag == L"HotHorizontalLayout") return new shell::CHotHorizontalLayoutUI();
    if (SameName(tag, L"HotButton")) return new shell::HotButton();
    if (SameName(tag, L"HotVerticalLayout")) return new shell::CHotVerticalLayoutUI();
    if (SameName(tag, L"WrapLabel")) return new shell::WrapLabel();
    if (SameName(tag, L"Grid")) return new shell::GridLayoutUI();
    return nullptr;  // "Recommand", "UIWebAdvV" and "UIWebAdvH" come with the page's content
}

void MyPhoneSumUI::DoEvent(TEventUI& event) {
    if (PassMouseToParent(*this, event)) return;
    // A DuiLib timer keeps firing until it is killed, so the first tick both hides the notice and
    // ends the timer. The event still goes on to BasicPanel.
    if (event.Type == UIEVENT_TIMER && event.wParam == kScreenshotInfoTimer) {
        if (m_controls.screenshotInfo) m_controls.screenshotInfo->SetVisible(false);
        if (m_pManager) m_pManager->KillTimer(this, kScreenshotInfoTimer);
    }
    BasicPanel::DoEvent(event);
}

void MyPhoneSumUI::Notify(TNotifyUI& msg) {
    // A notification without a sender gets an empty name and can then only reach the rows that
    // accept any sender.
    const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
    // A click the greeting part takes is finished here; the table is not consulted for it.
    if (SameName(msg.sType, DUI_MSGTYPE_CLICK) && m_greeting.HandleClick(name)) return;
    for (const NotifyRow& row : kNotifyRows) {
        if (!SameName(msg.sType, row.type)) continue;
        if (*row.name && !SameName(name, row.name)) continue;
        (this->*row.handler)(msg);
        return;
    }
}

HWND MyPhoneSumUI::MainWindow() const { return m_pManager ? m_pManager->GetPaintWindow() : 0; }

CControlUI* MyPhoneSumUI::FindInWindow(LPCTSTR name) const { return m_pManager ? m_pManager->FindControl(name) : nullptr; }

void MyPhoneSumUI::OnConnectPhoneClick(TNotifyUI& msg) {
    auto* button = ControlAs<CButtonUI>(msg.pSender, L"btnConnectPhone");
    // The caption chooses the action: with 连接手机 in it the connection wizard is asked for, with any
    // other caption a reconnect. Whoever changes the button's text changes what it does. A sender
    // that is not this button also ends in the reconnect.
    const bool asksWizard = button && std::wstring_view(button->GetText()).find(L"连接手机") != std::wstring_view::npos;
    shell::PostToMainWindow(asksWizard ? ASYNC_UM_SHOW_CONNECT_WIZARD : WM_RECONNECT_PHONE, 0, 0);
}

// Without a phone the click leads to the connection wizard. With one it opens the menu if that is
// hidden; a click while the menu is open changes nothing here.
void MyPhoneSumUI::OnBackupRestoreClick(TNotifyUI&) {
    if (!m_connected) shell::PostToMainWindow(ASYNC_UM_SHOW_CONNECT_WIZARD, 0, 0);
    else if (m_controls.backupMenu && !m_controls.backupMenu->IsVisible()) m_controls.backupMenu->SetVisible(true);
}

void MyPhoneSumUI::OnBackupMenuClick(TNotifyUI&) { HideBackupMenu(); }

void MyPhoneSumUI::HideBackupMenu() {
    if (m_controls.backupMenu && m_controls.backupMenu->IsVisible()) m_controls.backupMenu->SetVisible(false);
}

void MyPhoneSumUI::OnSetFocus(TNotifyUI& msg) {
    const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
    // Focus moving to the menu or its two buttons must not hide it: DuiLib sets the focus on the
    // button press, before the click is reported, so the menu would vanish under the mouse.
    if (!IsOneOf(name, {L"backup_restore_menu", L"menu_backup_button", L"menu_restore_button"})) HideBackupMenu();
}

void MyPhoneSumUI::OnWifiConnectClick(TNotifyUI&) { m_wizards.ShowQrCode(); }

void MyPhoneSumUI::OnIncludeShellChanged(TNotifyUI& msg) {
    auto* box = ControlAs<COptionUI>(msg.pSender, L"include_shell");
    // A sender that is not an option counts as not selected, so the flag falls back to false.
    m_includeShell = box && box->IsSelected();
    KLOG_DEBUG(m_includeShell ? "show shell" : "hide shell");
}

// The state of the sender is not looked at: ticking and unticking both select the business office
// tab, provided that it is visible.
void MyPhoneSumUI::OnCheckAccountChanged(TNotifyUI&) {
    auto* office = ControlAs<COptionUI>(FindInWindow(L"OptionBusinessOffice"), L"OptionBusinessOffice");
    if (office && office->IsVisible()) office->Selected(true);
}

void MyPhoneSumUI::OnScreenEnter(TNotifyUI&) {
    // The connection type is asked last, only when the options exist and are hidden. Over Wi-Fi
    // they stay hidden, since no screenshots can be taken then.
    if (m_controls.screenOption && !m_controls.screenOption->IsVisible() && !MyPhoneServices().IsWifiConnection())
        m_controls.screenOption->SetVisible(true);
}

// Entering is bound to four controls in the table but leaving only to "screenshot", so leaving one
// of the buttons does not hide the options by itself.
void MyPhoneSumUI::OnScreenLeave(TNotifyUI&) {
    if (m_controls.screenOption) m_controls.screenOption->SetVisible(false);
}

void MyPhoneSumUI::OnHoverText(TNotifyUI& msg) {
    const bool enter = SameName(msg.sType, DUI_MSGTYPE_MOUSEENTER);
    // Senders are compared by pointer, since the page hears the whole window and a name alone
    // could belong to another control. The second test matters when the skin has no such control:
    // a missing sender would equal the null pointer, and the next line would use it.
    if (msg.pSender == m_controls.showMore && m_controls.showMore) {
        m_controls.showMore->SetTextColor(enter ? 0xFF00A6D9 : 0xFFB9B9B9);
    } else if (auto* label = msg.pSender == m_controls.captureBtn ? m_controls.captureBtn
                             : msg.pSender == m_controls.copyBtn  ? m_controls.copyBtn
                                                                  : nullptr) {
        // Reached only for one of the two labels that was found; for another sender, or when both
        // pointers are null, the chain yields null. The colours are ARGB with full alpha.
        label->SetTextColor(enter ? 0xFF8FC320 : 0xFF696F7E);
    }
}

void MyPhoneSumUI::OnAboutEnter(TNotifyUI& msg) {
    // Only this page's own control opens the details, not another one that has the same name.
    if (msg.pSender == m_controls.phoneAbout) OpenPhoneDetails();
}

void MyPhoneSumUI::OnAboutLeave(TNotifyUI& msg) {
    if (msg.pSender == m_controls.phoneAbout) ClosePhoneDetails();
}

// The flag is cleared first, so whatever is called below already sees the page as disconnected.
// Mode 0 tells the button resets that the phone is gone.
void MyPhoneSumUI::OnDisconnected(TNotifyUI&) {
    m_connected = false;
    if (m_controls.charge) m_controls.charge->SetVisible(false);
    SetConnectionStatus(kDisconnected);
    ShowUpgradeLoading();
    ResetRecommendButtons(0);
    ResetTheOneInstallButton(0);
}

// However the phone was connected, a QR code dialog that may still be open is closed at the end.
void MyPhoneSumUI::OnConnected(TNotifyUI&) {
    m_connected = true;
    SetConnectionStatus(kConnected);
    m_wizards.CloseQrCode();
}

// State 2 selects tab page 1, any other state page 0, and the tab is left alone when it is already
// there. The content follows only for 0 and 2: a state of 1 would select page 0 but run neither of
// the two show methods.
void MyPhoneSumUI::SetConnectionStatus(int state) {
    const int page = state == kConnected ? 1 : 0;
    if (m_controls.statusTab && m_controls.statusTab->GetCurSel() != page) m_controls.statusTab->SelectItem(page);
    if (state == kDisconnected) ShowDisconnected();
    else if (state == kConnected) ShowConnected();
}

}  // namespace kesto::pages
