/*
 * Runs the my-phone tab: it creates the pages named in the skin, opens the content page belonging
 * to the selected option and holds back choices that need a phone while none is connected. A
 * selection goes from Notify through OnSelectChanged to ShowContentPage, which switches the tab
 * and then notifies the page. m_connected, set by the connect and disconnect notifications,
 * decides whether a choice is let through. Two window messages come in beside this path, one to
 * open the upgradable apps and one to enable three options.
 */
#include "pages/myphone/my_phone_ui.h"

#include <algorithm>
#include <iterator>

#include "connection/bus/window_message_ids.h"
#include "foundation/log.h"
#include "pages/myphone/my_phone_sum_ui.h"
#include "pages/myphone/page_helpers.h"
#include "shell/app/post_helpers.h"
#include "shell/controls/popup_dialog_impl_base.h"

namespace kesto::pages {

using namespace DuiLib;

namespace {

// Ties an option to the index of its tab, the control that is notified and the notification it
// gets.
struct ContentOption {
    LPCTSTR option;
    int tab;
    LPCTSTR page;
    LPCTSTR notification;
};

// The indices start at 1 because tab 0 is the home page, which OnSelectChanged handles apart from
// this table. They have to agree with the order of the tabs in the skin.
constexpr ContentOption kContentOptions[] = {
    {L"OptionMyPhoneApps", 1, L"PhoneContentPanelApps", DUI_MSGTYPE_USER_APPMANAGER},
    {L"OptionMyPhonePictures", 2, L"PhoneContentPanelPictures", DUI_MSGTYPE_USER_PICTURE},
    {L"OptionMyPhoneMusic", 3, L"PhoneContentPanelMusic", DUI_MSGTYPE_USER_MUSIC},
    {L"OptionMyPhoneVideo", 4, L"PhoneContentPanelVideo", DUI_MSGTYPE_USER_VIDEO},
    {L"OptionMyPhoneSMS", 5, L"PhoneContentPanelSms", DUI_MSGTYPE_USER_SMS},
    {L"OptionMyPhoneContacts", 6, L"PhoneContentPanelContacts", DUI_MSGTYPE_USER_CONTACTS},
};

// Choices that need no phone: the home option, the main window's other tabs and a few of its boxes.
constexpr LPCTSTR kWithoutPhone[] = {L"OptionMyPhoneHome",    L"OptionMyPhone", L"OptionAppCenter",
                                     L"OptionMusicCenter",    L"OptionBusinessOffice", L"check_account",
                                     L"download_ringtone",    L"backup_restore"};

// The page tags of "MyPhone.xml" that other pages register.
constexpr LPCTSTR kRegisteredPageTags[] = {L"SmsTab",   L"ContactsTab", L"Panel_apps_manager",
                                           L"PictureTab", L"MusicTab",  L"VideoTab"};

constexpr WPARAM kPageShown = 1;
// Travels as wParam of the notification that opens the apps page, where a normal selection sends
// kPageShown.
constexpr WPARAM kAppsUpgradableMode = 4;

// The result points into the static table, so it stays valid; null means that the name is not a
// content option.
const ContentOption* FindContentOption(const CDuiString& name) {
    auto found = std::find_if(std::begin(kContentOptions), std::end(kContentOptions),
                              [&](const ContentOption& o) { return SameName(name, o.option); });
    return found == std::end(kContentOptions) ? nullptr : found;
}

bool NeedsNoPhone(const CDuiString& name) {
    return std::any_of(std::begin(kWithoutPhone), std::end(kWithoutPhone), [&](LPCTSTR n) { return SameName(name, n); });
}

// A member of an option group that was just unselected: the group's newly selected option tells.
bool IsUnselectedGroupMember(CControlUI* sender) {
    auto* option = sender ? static_cast<COptionUI*>(sender->GetInterface(L"Option")) : nullptr;
    // An option without a group is let through even when it was unticked, because no other option
    // will report in its place. A sender that is no option is let through as well.
    return option && *option->GetGroup() != L'\0' && !option->IsSelected();
}

}  // namespace

void MyPhoneUI::Init() {
    KLOG_DEBUG("enter MyPhoneUI::Init()");
    BasicPanel::Init();
    if (!BuildPageSkin(*this, L"MyPhone.xml", *this)) return;
    // Kept for MessageHandler, which enables them once the phone's information has arrived.
    m_picturesOption = FindInWindow(L"OptionMyPhonePictures");
    m_musicOption = FindInWindow(L"OptionMyPhoneMusic");
    m_videoOption = FindInWindow(L"OptionMyPhoneVideo");
    KLOG_DEBUG("leave MyPhoneUI::Init()");
}

CControlUI* MyPhoneUI::CreateControl(LPCTSTR pstrClass) {
    const std::wstring_view tag = pstrClass ? pstrClass : L"";
    if (tag == L"MyPhoneSum") return new MyPhoneSumUI();
    // These pages are made by name through DuiLib's factory, so their classes need not be known
    // here; each must be registered under exactly this tag.
    for (LPCTSTR registered : kRegisteredPageTags)
        if (tag == registered) return CControlFactory::Instance().Create(registered);
    return nullptr;
}

void MyPhoneUI::DoEvent(TEventUI& event) {
    if (PassMouseToParent(*this, event)) return;
    BasicPanel::DoEvent(event);
}

void MyPhoneUI::SelectContentTab(int index) {
    auto* tabs = ControlAs<CTabLayoutUI>(FindSubControl(L"PhoneContentPanelTabs"), L"PhoneContentPanelTabs");
    // Selecting only on a real change avoids switching to the tab that is already open.
    if (tabs && tabs->GetCurSel() != index) tabs->SelectItem(index);
}

void MyPhoneUI::SelectHomeOption() {
    auto* myPhone = ControlAs<COptionUI>(FindInWindow(L"OptionMyPhone"), L"OptionMyPhone");
    // While another main tab is open the home option is left as it is.
    if (!myPhone || !myPhone->IsSelected()) return;
    if (auto* home = ControlAs<COptionUI>(FindInWindow(L"OptionMyPhoneHome"), L"OptionMyPhoneHome")) home->Selected(true);
}

void MyPhoneUI::Notify(TNotifyUI& msg) {
    if (SameName(msg.sType, DUI_MSGTYPE_SELECTCHANGED)) OnSelectChanged(msg);
    else if (SameName(msg.sType, DUI_MSGTYPE_USER_DISCONNECTED)) OnDisconnected();
    else if (SameName(msg.sType, DUI_MSGTYPE_USER_CONNECTED)) OnConnected();
}

void MyPhoneUI::OnSelectChanged(TNotifyUI& msg) {
    if (IsUnselectedGroupMember(msg.pSender)) return;
    const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
    const ContentOption* content = FindContentOption(name);
    // Without a phone, choosing "OptionMyPhoneSMS" asks for the wizard and moves the selection
    // back to home. That selection may come through here again, and it ends there because the home
    // option needs no phone. An unlisted name also brings up the wizard but leaves the selection
    // alone.
    if (!m_connected && !NeedsNoPhone(name)) {
        shell::PostToMainWindow(ASYNC_UM_SHOW_CONNECT_WIZARD, 0, 0);
        if (content) SelectHomeOption();
        return;
    }
    if (SameName(name, L"OptionMyPhoneHome")) SelectContentTab(0);
    else if (content) ShowContentPage(content->tab, content->page, content->notification, kPageShown);
}

// The tab is switched before the page is told, so the page is already the selected one when it
// reacts. If the page is not found, only the tab changes.
void MyPhoneUI::ShowContentPage(int index, LPCTSTR pageName, LPCTSTR notification, WPARAM wParam) {
    SelectContentTab(index);
    if (CControlUI* page = FindSubControl(pageName); page && m_pManager) m_pManager->SendNotify(page, notification, wParam, 0);
}

void MyPhoneUI::OnDisconnected() {
    // Set directly, because SelectHomeOption does nothing while another main tab is selected and
    // the content of the lost phone would stay open.
    SelectContentTab(0);
    SetMainTabText(L"欢迎使用");
    SelectHomeOption();
    m_connected = false;
    shell::PopupDialogImplBase::CloseAllPopups();
}

void MyPhoneUI::OnConnected() {
    // From here on OnSelectChanged lets the content options through. Unlike a disconnection, this
    // does not force tab 0 itself.
    m_connected = true;
    SetMainTabText(L"我的手机");
    SelectHomeOption();
}

void MyPhoneUI::SetMainTabText(LPCTSTR text) {
    if (CControlUI* myPhone = FindInWindow(L"OptionMyPhone")) myPhone->SetText(text);
}

LRESULT MyPhoneUI::MessageHandler(UINT uMsg, WPARAM, LPARAM, bool& bHandled) {
    // Only the last branch takes this back, so a message added as a new branch counts as handled
    // without further work.
    bHandled = true;
    if (uMsg == ASYNC_UM_SHOW_UPGRADABLE_APPS) {
        // Opens tab 1 directly, without a change of option; the mode 4 in wParam is what sets it
        // apart from a normal selection.
        ShowContentPage(1, L"PhoneContentPanelApps", DUI_MSGTYPE_USER_APPMANAGER, kAppsUpgradableMode);
    } else if (uMsg == ASYNC_UM_PHONE_INFO_READY) {
        // Each pointer is tested because the window may have no option of that name.
        for (CControlUI* option : {m_picturesOption, m_musicOption, m_videoOption})
            if (option) option->SetEnabled(true);
    } else {
        bHandled = false;
    }
    return 0;
}

CControlUI* MyPhoneUI::FindInWindow(LPCTSTR name) const { return m_pManager ? m_pManager->FindControl(name) : nullptr; }

}  // namespace kesto::pages
