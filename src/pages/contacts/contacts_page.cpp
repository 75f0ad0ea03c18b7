/*
 * Builds the contacts tab, takes it down and routes what reaches it. Init creates the controls
 * from the skin, looks them up and only then registers the page with the contacts manager. The
 * manager's posts go through PostWindowMessage into a window's queue and return on the UI thread
 * in MessageHandler, which hands each known message to its own handler. Timer events move the
 * detail panel and add list rows in slices. The destructor and ResetPage both stop a running
 * deletion before they clear the manager's contacts.
 */
#include "pages/contacts/contacts_page.h"

#include "pages/contacts/contact_detail_manager.h"
#include "phonedata/contacts/contacts_manager.h"
#include "shell/app/post_helpers.h"
#include "shell/app/ui_poster.h"
#include "shell/controls/contact_menu_float_wnd.h"
#include "shell/controls/mouse_forwarding.h"
#include "shell/controls/multi_check_box.h"
#include "shell/controls/multi_select_list.h"
#include "shell/controls/popup_dialog.h"
#include "shell/controls/wrap_label.h"

#include <cwchar>

namespace kesto::pages {

using namespace DuiLib;
using kesto::shell::MultiSelectListUI;

MyPhoneContactsUI::MyPhoneContactsUI() : MyPhoneContactsUI(DefaultContactsPageServices()) {}

// The detail manager is built from m_services, not from the moved-from parameter, so m_services
// must stay declared before m_detail.
MyPhoneContactsUI::MyPhoneContactsUI(ContactsPageServices services)
    : m_services(std::move(services)), m_detail(std::make_unique<ContactDetailManager>(*m_services.contacts)) {
    DeclarePageHandlers();
}

MyPhoneContactsUI::~MyPhoneContactsUI() {
    // Unregistering comes first, so the manager no longer has this page as its handler while the
    // steps below tear it down.
    m_services.contacts->SetMessageHandler(nullptr);
    if (m_services.actions) m_services.actions->StopDeletion(*this);
    m_services.contacts->ClearAll();
    if (m_pManager) m_pManager->KillTimer(this);
    m_detail.reset();
    if (kesto::shell::ContactMenuFloatWnd* picker = m_groupPicker) {
        // The pointer and the listener are cleared before Close, so closing the picker does not
        // call back into a page that is half destroyed.
        m_groupPicker = nullptr;
        picker->SetCloseListener(nullptr);
        picker->Close();
    }
}

void MyPhoneContactsUI::Init() {
    BasicPanel::Init();
    if (m_built || !m_pManager) return;
    // Set before the build, so a later Init call neither builds the page twice nor retries a skin
    // that failed.
    m_built = true;
    CDialogBuilder builder;
    CControlUI* content = builder.Create(kSkinFile, L"xml", this, m_pManager, nullptr);
    if (!content || !Add(content)) {
        // The page owns the content only once Add has succeeded; deleting a null pointer does
        // nothing.
        delete content;
        RemoveAll();
        return;
    }
    FindControls();
    m_detail->SetContainer(m_detailPanel);
    m_window = m_pManager->GetPaintWindow();
    if (CControlUI* remove = PageControl(L"contacts_menu_delete")) remove->SetEnabled(false);
    // Registered last, when the controls and m_window are in place for the first event.
    m_services.contacts->SetMessageHandler(this);
}

void MyPhoneContactsUI::FindControls() {
    m_list = m_pManager->FindControlAs<MultiSelectListUI>(L"ContactsList");
    m_listHeader = PageControl(L"list_header");
    m_detailPanel = ControlAs<CContainerUI>(PageControl(L"contact_detail"), L"contact_detail");
    m_waiting = PageControl(L"contacts_waiting");
    m_emptyState = PageControl(L"no_contact_background_layout");
    m_selectAll = PageControl(L"select_all_btn");
    m_title = PageControl(L"Allcontact");
    m_searchEdit = ControlAs<CRichEditUI>(PageControl(L"search_edit"), L"search_edit");
    // Widening to a signed type first keeps the sign, so the tag turns back into -13 when it is
    // cast to a signed integer.
    if (m_title) m_title->SetTag(static_cast<std::uintptr_t>(static_cast<intptr_t>(kTitleAll)));
}

CControlUI* MyPhoneContactsUI::PageControl(const wchar_t* name) { return FindSubControl(name); }

// The skin builder asks here for classes of the application's own; two names give the same list
// class, and an unknown one gives null.
CControlUI* MyPhoneContactsUI::CreateControl(LPCTSTR pstrClass) {
    if (!pstrClass) return nullptr;
    if (std::wcscmp(pstrClass, L"CommonCIList") == 0 || std::wcscmp(pstrClass, L"MultiSelectListUI") == 0)
        return new MultiSelectListUI();
    if (std::wcscmp(pstrClass, L"MultiCheckBox") == 0) return new kesto::shell::CMultiCheckBoxUI();
    if (std::wcscmp(pstrClass, L"WrapLabel") == 0) return new kesto::shell::WrapLabel();
    return nullptr;
}

// The manager posts from its threads; the page lives in the main window, so its window is the
// main window. Before the page is attached the post goes to the main window by name.
void MyPhoneContactsUI::PostWindowMessage(uint32_t message, int32_t wParam, intptr_t lParam) {
    // The handle is loaded once into a local, so the test and the post use the same value even if
    // another thread calls.
    if (const HWND window = m_window.load()) kesto::shell::PostToUiWindow(window, message, wParam, lParam);
    else kesto::shell::PostToMainWindow(message, wParam, lParam);
}

void MyPhoneContactsUI::PostWindowMessage(uint32_t message, int32_t wParam, kesto::connection::WindowPayload payload) {
    if (const HWND window = m_window.load()) kesto::shell::PostToUiWindow(window, message, wParam, std::move(payload));
    else kesto::shell::PostToMainWindow(message, wParam, std::move(payload));
}

// Forgets the picker without closing it, and the destructor then leaves that window alone.
void MyPhoneContactsUI::ResetStatus() { m_groupPicker = nullptr; }

void MyPhoneContactsUI::DoEvent(TEventUI& event) {
    if (kesto::shell::PassOnMouseEvent(*this, event, m_pParent, [&] { BasicPanel::DoEvent(event); })) return;
    if (event.Type == UIEVENT_TIMER && event.wParam == kSlideTimer) {
        SlideTick();
        return;
    }
    if (event.Type == UIEVENT_TIMER && event.wParam == kFillTimer) {
        // One tick adds at most 1000 rows, so 2500 waiting rows take at least three ticks.
        FillSlice(kFillSliceRows);
        return;
    }
    BasicPanel::DoEvent(event);
}

void MyPhoneContactsUI::Notify(TNotifyUI& msg) { LoopDispatch(msg); }

LRESULT MyPhoneContactsUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
    if (uMsg == kesto::WM_CONTACTS_EVENT) {
        OnContactsEvent(static_cast<int32_t>(wParam), lParam);
        bHandled = true;
        return 0;
    }
    if (uMsg == kesto::ASYNC_UM_CONTACTS_DELETE_ENDED) {
        OnDeletionEnded(wParam == 1);
        bHandled = true;
        return 0;
    }
    if (uMsg == kesto::ASYNC_UM_CONTACT_GROUP_PICKED) {
        // Narrowing to 32 signed bits first lets a negative choice survive the unsigned wParam.
        OnGroupPicked(static_cast<int>(static_cast<int32_t>(wParam)), static_cast<int32_t>(lParam));
        bHandled = true;
        return 0;
    }
    // The search box decides whether the key is used up; otherwise it stays unhandled.
    if (uMsg == WM_KEYDOWN) bHandled = OnSearchKey(wParam);
    return 0;
}

void MyPhoneContactsUI::SendPageNotify(LPCTSTR type) {
    if (m_pManager) m_pManager->SendNotify(this, type);
}

void MyPhoneContactsUI::ShowNotice(const wchar_t* text) {
    const HWND window = m_pManager ? m_pManager->GetPaintWindow() : 0;
    int answer = 1;
    kesto::shell::PopupDialogImplBase::ShowPopup(window, new kesto::shell::PopupDialog(&answer, text, kesto::shell::PopupDialog::kNotice),
                                                 true);
}

void MyPhoneContactsUI::BeginDeletion(int requested) {
    // The done count is cleared first, so a reader that sees the new request count and then loads
    // this one does not get the last deletion's total.
    m_deleteDone = 0;
    m_deleteRequested = requested;
}

void MyPhoneContactsUI::ResetPage() {
    if (m_services.actions) m_services.actions->StopDeletion(*this);
    ResetGroupEntries(false);
    m_services.contacts->ClearAll();
    // The ids still waiting belong to contacts that were just cleared, so they are dropped along
    // with the rows.
    CancelListFill();
    if (m_list) m_list->RemoveAll();
    m_groupFilter = 0;
    m_detail->Clear();
    if (m_panelShown) SlideOut();
    HideLoading();
    // The list was emptied above, so leaving search mode is told to keep it as it is.
    ExitSearch(true);
}

}  // namespace kesto::pages
