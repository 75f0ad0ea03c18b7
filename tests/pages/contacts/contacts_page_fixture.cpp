/*
 * Hosts the contacts page in a window of its own, backed by a contacts manager that the tests fill
 * by hand and a link that reaches no phone. Creating the window builds the skin, which calls the
 * registered factory for the page and hands it callbacks that read the fixture's fields. Tests put
 * contacts and groups into the cache, post messages that are handled before the helper returns,
 * and read the rows back. Teardown runs in the opposite direction, the window first, because the
 * page points into the manager and the fixture.
 */
#include "contacts_page_fixture.h"

#include "connection/adb/adb_device.h"
#include "connection/socket/device_connection_manager.h"
#include "foundation/text/text_convert.h"
#include "phonedata/cache/device_database.h"
#include "platform/ui/ui_test_support.h"
#include "shell/controls/shell_controls.h"
#include "shell/controls/multi_select_list.h"

#include <ostream>

namespace kesto::test {

using namespace DuiLib;

class ContactsHostWindow : public WindowImplBase {
public:
    LPCTSTR GetWindowClassName() const override { return L"ContactsHostWindow"; }
    CDuiString GetSkinFolder() override { return L""; }
    // The host skin lies with the test sources, while SetUp points the resource path at the staged
    // program's skin, so the page is built with the program's own files.
    CDuiString GetSkinFile() override { return Utf8ToWide((TestsSourceDir() / "pages/contacts/contacts_host.xml").string()); }
    CPaintManagerUI& pm() { return m_PaintManager; }

protected:
    // Like the main window, Escape does not close it.
    LRESULT ResponseDefaultKeyEvent(WPARAM) override { return FALSE; }
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RowState. A row prints as {7, 'B', 60, header}, or without the last word when it shows no
// header.
void PrintTo(const RowState& row, std::ostream* os) {
    *os << "{" << row.id << ", '" << row.letter << "', " << row.height << (row.header ? ", header}" : "}");
}

void ContactsPageTest::SetUp() {
    kesto::shell::RegisterShellControls();
    if (Headless()) UseHeadlessBackend();
    CPaintManagerUI::SetInstancePath(Utf8ToWide(StagedProgramDir().string()).c_str());
    CPaintManagerUI::SetResourcePath(Utf8ToWide((StagedProgramDir() / "skins/green").string()).c_str());
    kesto::phonedata::ReleaseDatabase();
    kesto::connection::AdbDeviceList::getInstance().createCurrentDevice(L"CONTACTS01", L"phone");
    kesto::connection::SetMainWindowPoster(&mainBus_);
    link_ = MakeLink();
    ASSERT_TRUE(link_);
    contacts_ = std::make_unique<kesto::phonedata::ContactsManager>(*link_);
    // This has to precede Create, which builds the skin and so asks for the control. The manager
    // must exist by then too, as its raw pointer is copied into the services; the callbacks, in
    // contrast, read the fixture's fields anew at each call.
    CControlFactory::Instance().Register(L"ContactsTab", [this]() -> CControlUI* {
        kesto::pages::ContactsPageServices services;
        services.contacts = contacts_.get();
        services.contactsSyncState = [this] { return syncState_; };
        services.hasCurrentPhone = [this] { return hasPhone_; };
        services.linkConnected = [this] { return linkUp_; };
        services.actions = actions_;
        return new kesto::pages::MyPhoneContactsUI(std::move(services));
    });
    host_ = new ContactsHostWindow();
    ASSERT_NE(host_->Create(0, L"contacts", WS_POPUP | WS_VISIBLE, 0, 0, 0, 900, 560), 0u);
    Pump();
    host_->pm().LayoutIfNeeded();
    page_ = host_->pm().FindControlAs<kesto::pages::MyPhoneContactsUI>(L"contacts_tab");
    ASSERT_NE(page_, nullptr);
    ASSERT_NE(page_->List(), nullptr);
}

std::unique_ptr<kesto::connection::DeviceConnectionManager> ContactsPageTest::MakeLink() {
    auto link = std::make_unique<kesto::connection::DeviceConnectionManager>(channelNames_);
    link->SetAddress("127.0.0.1", 1);  // nothing listens
    return link;
}

void ContactsPageTest::TearDown() {
    // GoogleTest runs TearDown even after a failed ASSERT in SetUp, so the window may not exist.
    // It goes first, while the manager its page points to is still alive.
    if (host_ && IsWindow(host_->GetHWND())) DestroyWindow(host_->GetHWND());
    Pump();
    // The registered factory captures this fixture, so it must not outlive the test. The manager
    // is then released before the link it was constructed with.
    CControlFactory::Instance().Unregister(L"ContactsTab");
    contacts_.reset();
    link_.reset();
    kesto::connection::SetMainWindowPoster(nullptr);
    kesto::phonedata::ReleaseDatabase();
    kesto::connection::AdbDeviceList::getInstance().clearCurrentDevice();
}

void ContactsPageTest::Pump() { kesto::test::Pump(); }

void ContactsPageTest::AddContact(int32_t id, const std::wstring& name, const std::string& sortKey,
                                  const std::vector<std::string>& numbers,
                                  const std::vector<std::pair<int32_t, std::wstring>>& groups) {
    auto contact = std::make_unique<kesto::phonedata::CContact>();
    contact->SetId(id);
    contact->SetName(UnicodeToAnsi(name));
    for (const std::string& number : numbers) contact->AddNumber(new kesto::phonedata::Token(2, "", number, false));
    for (const auto& [groupId, title] : groups) contact->AddGroup(groupId, UnicodeToAnsi(title));
    contact->BuildSortKey();
    // A given key replaces the built one, so it must be set after BuildSortKey. An empty argument
    // keeps the key derived from the name.
    if (!sortKey.empty()) contact->SetSortKey(sortKey);
    contact->BuildSearchKeys();
    std::lock_guard<std::mutex> guard(contacts_->Lock());
    contacts_->AssignContactToGroups(contacts_->AddCachedContact(std::move(contact)));
}

void ContactsPageTest::AddGroup(int32_t id, const std::wstring& title) {
    auto group = std::make_unique<kesto::phonedata::ContactGroup>();
    group->groupId = id;
    // The two pseudo groups use their own id as the account id as well; ordinary groups all get
    // account 1.
    group->accountId = id == kesto::phonedata::kUngroupedId || id == kesto::phonedata::kNewGroupId ? id : 1;
    group->title = UnicodeToAnsi(title);
    std::lock_guard<std::mutex> guard(contacts_->Lock());
    contacts_->AppendGroup(std::move(group));
}

void ContactsPageTest::AddPseudoGroups() {
    AddGroup(kesto::phonedata::kUngroupedId, L"未分组");
    AddGroup(kesto::phonedata::kNewGroupId, L"新增分组");
}

HWND ContactsPageTest::Window() const { return host_->GetHWND(); }

CControlUI* ContactsPageTest::Control(const wchar_t* name) const { return host_->pm().FindControl(name); }

// PostMessage returns before the message is handled, so the pump is what lets a test check the
// outcome on its next line.
void ContactsPageTest::Post(uint32_t message, int32_t wParam, intptr_t lParam) {
    PostMessage(Window(), message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
    Pump();
}

void ContactsPageTest::PostOwned(uint32_t message, int32_t wParam, kesto::connection::WindowPayload payload) {
    page_->PostWindowMessage(message, wParam, std::move(payload));
    Pump();
}

// Gives null when the list has no item at the index or the item is not a contact row; Rows relies
// on this to skip such items.
kesto::pages::ContactsListItemUI* ContactsPageTest::Row(int index) const {
    CControlUI* row = page_->List()->GetItemAt(index);
    return row ? static_cast<kesto::pages::ContactsListItemUI*>(row->GetInterface(L"ContactsListItemUI")) : nullptr;
}

std::vector<RowState> ContactsPageTest::Rows() const {
    std::vector<RowState> rows;
    for (int i = 0; i < page_->List()->GetCount(); ++i)
        if (const auto* row = Row(i))
            rows.push_back({row->GetContactId(), row->GetSortLetter(), row->GetFixedHeight(), row->IsCategoryHeaderShown()});
    return rows;
}

}  // namespace kesto::test
