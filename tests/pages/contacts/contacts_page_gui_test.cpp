// The contacts page in the program's main window under a private Xvfb, over a contacts manager
// that syncs 150 contacts from the simulated phone behind a private adb server: the contacts
// option shows the rows in sort order under letter headers, the title counts them, and a clicked
// contact slides in its details (screen kept in build/test-artifacts). The group picker and the
// main menu drop below their buttons.
#include "contacts_page_fixture.h"

#include "../../connection/link_fixture.h"
#include "../myphone/myphone_test_support.h"
#include "connection/adb/adb_client.h"
#include "connection/adb/adb_device.h"
#include "connection/adb/adb_server_port.h"
#include "connection/bus/window_message_ids.h"
#include "foundation/text/text_convert.h"
#include "pages/contacts/contact_detail_manager.h"
#include "phonedata/cache/device_database.h"
#include "phonesim/adb/adb_daemon.h"
#include "phonesim/contacts/contacts_phone.h"
#include "phonesim/link/link_server.h"
#include "shell/controls/contact_menu_float_wnd.h"
#include "shell/controls/menu_float_wnd.h"
#include "shell/controls/multi_select_list.h"
#include "platform/ui/ui_test_support.h"
#include "support/adb_peer.h"
#include "support/gui_support.h"
#include "support/xvfb_environment.h"

#include <atomic>
#include <thread>

namespace kesto::test {
namespace {

using namespace DuiLib;
using kesto::pages::MyPhoneContactsUI;

const auto* g_env = ::testing::AddGlobalTestEnvironment(new XvfbUiEnvironment());

// The program's main window, the my-phone tab's real pages but this one, built over a contacts
// manager whose link reaches the simulated phone through Debian's adb server on a private port:
// phonesim's adb daemon is connected to it and the link port forwarded, as the program does.
class ContactsPageOverAdb : public MyPhoneTest {
protected:
    static constexpr int kPhoneLinkPort = 26187;

    void SetUp() override {
        kesto::phonedata::ReleaseDatabase();
        kesto::connection::SetAdbServerPort(peer_.port());
        ASSERT_TRUE(peer_.Start());
        ASSERT_TRUE(peer_.Connect(daemon_.serial()));
        daemon_.MapTcpPort(kPhoneLinkPort, server_.Listen());
        server_.SetRequestHook(phone_.Hook());
        const std::wstring serial = Utf8ToWide(daemon_.serial());
        int code = -1;
        ASSERT_TRUE(kesto::connection::CAdb(serial).Forward(forward_.port(), kPhoneLinkPort, code)) << code;
        channelNames_.assign(kesto::connection::DataChannelNames().begin(), kesto::connection::DataChannelNames().end());
        link_ = std::make_unique<kesto::connection::DeviceConnectionManager>(channelNames_, FastLinkSettings());
        link_->SetMessageHandler(&linkBus_);
        link_->SetAddress("127.0.0.1", static_cast<uint16_t>(forward_.port()));
        link_->StartAllConnections();
        ASSERT_TRUE(linkBus_.WaitForMessage(kesto::WM_SOCKET_CONNECTION_EVENT, kesto::SOCKET_CONNECTED, 0));
        kesto::connection::AdbDeviceList::getInstance().createCurrentDevice(serial, L"phone");
        contacts_ = std::make_unique<kesto::phonedata::ContactsManager>(*link_);
        MyPhoneTest::SetUp();
    }
    void RegisterTestPages() override {
        CControlFactory::Instance().Register(L"ContactsTab", [this]() -> CControlUI* {
            kesto::pages::ContactsPageServices services;
            services.contacts = contacts_.get();
            services.contactsSyncState = [this] { return synced_ ? 3 : 1; };
            services.hasCurrentPhone = [] { return true; };
            services.linkConnected = [] { return true; };
            return new MyPhoneContactsUI(std::move(services));
        });
    }
    void TearDown() override {
        MyPhoneTest::TearDown();
        CControlFactory::Instance().Unregister(L"ContactsTab");
        contacts_.reset();
        if (link_) link_->Shutdown();
        link_.reset();
        server_.Stop();
        kesto::phonedata::ReleaseDatabase();
        kesto::connection::AdbDeviceList::getInstance().clearCurrentDevice();
    }
    MyPhoneContactsUI& Page() { return *Find<MyPhoneContactsUI>(L"PhoneContentPanelContacts"); }
    kesto::pages::ContactsListItemUI* Row(int index) { return Page().RowAt(index); }

    AdbPeerServer peer_;
    kesto::phonesim::AdbPhone adbPhone_;
    kesto::phonesim::AdbDaemon daemon_{adbPhone_};
    kesto::phonesim::PhoneModel model_;
    kesto::phonesim::LinkServer server_{model_};
    kesto::phonesim::ContactsPhone phone_ = kesto::phonesim::ContactsPhone::Generated(150);
    ReservedPort forward_;
    RecordingBus linkBus_;
    std::deque<std::string> channelNames_;
    std::unique_ptr<kesto::connection::DeviceConnectionManager> link_;
    std::unique_ptr<kesto::phonedata::ContactsManager> contacts_;
    std::atomic<bool> synced_{false};
};

TEST_F(ContactsPageOverAdb, TheContactsOptionListsTheSyncedContactsInSortOrderAndAClickedOneSlidesInItsDetails) {
    Connect();
    Click(hwnd(), Center(Find(L"OptionMyPhoneContacts")));
    Pump();
    ASSERT_EQ(ContentTab(), 6);
    ASSERT_TRUE(Page().IsLoading());  // not synced yet: the page waits for the sync
    std::thread sync([this, page = &Page()] {
        contacts_->SyncVersions();
        contacts_->LoadGroups();
        synced_ = true;
        page->PostWindowMessage(kesto::WM_CONTACTS_EVENT, kesto::CONTACTS_SYNC_FINISHED, 0);
    });
    const bool listed = RunUntil([&] { return Page().List()->GetCount() == 150 && !Page().IsLoading(); }, 30000);
    sync.join();
    ASSERT_TRUE(listed) << Page().List()->GetCount();
    std::vector<std::string> keys;  // contacts of equal keys may stand in either order
    char previous = 0;
    for (int i = 0; i < Page().List()->GetCount(); ++i) {
        keys.push_back(Row(i)->GetSortKey());
        EXPECT_EQ(Row(i)->IsCategoryHeaderShown(), Row(i)->GetSortLetter() != previous) << i;
        previous = Row(i)->GetSortLetter();
    }
    std::vector<std::string> cached;
    for (int32_t id : contacts_->GetContactIds()) cached.push_back(contacts_->GetContact(id).SortKey());
    EXPECT_EQ(keys, cached);
    EXPECT_EQ(std::wstring(Find(L"Allcontact")->GetText()), L"全部联系人(150)");

    RunUntil([] { return false; }, 300);  // laid out and drawn
    Click(hwnd(), Center(Row(1)));
    ASSERT_TRUE(RunUntil([&] { return Find(L"contact_detail")->GetPadding().right == 0; }));
    EXPECT_EQ(Page().Details().GetContactId(), Row(1)->GetContactId());
    RunUntil([] { return false; }, 400);
    SaveScreenshot("contacts_page.png");
}

class ContactsPageGui : public ContactsPageTest {
protected:
    bool Headless() const override { return false; }
};

TEST_F(ContactsPageGui, TheGroupPickerAndTheMainMenuDropBelowTheirButtons) {
    AddPseudoGroups();
    AddGroup(1, L"家人");
    AddGroup(2, L"一个名字很长的分组");
    AddContact(1, L"张三", "", {"13800000001"}, {{1, L"家人"}});
    AddContact(2, L"李四", "");
    page_->ShowAllContacts();
    page_->SetTitle(MyPhoneContactsUI::kTitleAll, 0);
    ASSERT_TRUE(RunUntil([&] { return page_->GetManager()->PaintCount() > 0; }));
    Click(Window(), Center(Control(L"Allcontact")));
    ASSERT_TRUE(RunUntil([&] { return page_->GroupPicker() && page_->GroupPicker()->GetPaintManager()->PaintCount() > 0; }));
    EXPECT_EQ(page_->GroupPicker()->GetPaintManager()->FindControlAs<CListUI>(L"ConcantList")->GetCount(), 5);
    RunUntil([] { return false; }, 300);
    SaveScreenshot("contacts_group_picker.png");

    // The main menu takes the focus: the picker closes.
    auto* menu = new kesto::shell::MenuFloatWnd(Window(), 700, 40, 0, 0);
    const HWND menuWindow = menu->GetHWND();
    ASSERT_TRUE(RunUntil([&] { return !page_->GroupPicker() && menu->GetPaintManager()->PaintCount() > 0; }));
    RunUntil([] { return false; }, 300);
    SaveScreenshot("main_menu_float.png");
    DestroyWindow(menuWindow);
    RunUntil([] { return false; }, 100);
}

// What the list shows of its place in the page: the header at the list's top, the rows right
// under it as the scroll position says, and rows down to the list's bottom (checked on the layout
// and on the screen: the header's colour across its band, a row's text near the list's bottom).
void ExpectListInItsBox(MyPhoneContactsUI& page, const char* when) {
    SCOPED_TRACE(when);
    page.GetManager()->LayoutIfNeeded();
    CControlUI* header = page.GetManager()->FindControl(L"list_header");
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->IsVisible());
    const RECT list = page.List()->GetPos();
    const RECT body = page.List()->GetList()->GetPos();
    EXPECT_EQ(header->GetPos().top, list.top);
    EXPECT_EQ(body.top, header->GetPos().bottom);
    EXPECT_EQ(body.bottom, list.bottom);
    const SIZE scroll = page.List()->GetScrollPos();
    const SIZE range = page.List()->GetScrollRange();
    EXPECT_GE(scroll.cy, 0);
    EXPECT_LE(scroll.cy, range.cy);
    ASSERT_GT(page.List()->GetCount(), 0);
    EXPECT_EQ(page.List()->GetItemAt(0)->GetPos().top, body.top - scroll.cy);
    const RECT last = page.List()->GetItemAt(page.List()->GetCount() - 1)->GetPos();
    EXPECT_GE(last.bottom, body.bottom - 1) << "the rows end above the list's bottom";

    POINT origin{0, 0};
    ClientToScreen(page.GetManager()->GetPaintWindow(), &origin);
    GdkPixbuf* screen = Screenshot();
    const auto pixel = [&](int x, int y) { return PixelAt(screen, origin.x + x, origin.y + y) & 0xFFFFFF; };
    int headerColoured = 0, darkNearBottom = 0;
    for (int x = body.left + 4; x < body.right - 20; x += 4) {
        if (pixel(x, (header->GetPos().top + header->GetPos().bottom) / 2) == 0xF3F8EA) ++headerColoured;
        for (int y = body.bottom - 60; y < body.bottom - 2; ++y)
            if ((pixel(x, y) & 0xFF) < 0x90) ++darkNearBottom;
    }
    g_object_unref(screen);
    EXPECT_GT(headerColoured, (body.right - body.left) / 8) << "the header is not drawn";
    EXPECT_GT(darkNearBottom, 20) << "a blank band at the list's bottom";
}

// After an edit saved from the detail panel, and after the way back from a search, the list starts
// under its column header and reaches its bottom; search rows show the edited contact's new name.
TEST_F(ContactsPageGui, AfterAnEditAndAfterASearchTheListKeepsItsHeaderAndFillsItsBox) {
    AddPseudoGroups();
    const wchar_t* names[] = {L"Adam", L"Alan", L"Bella", L"Ben", L"Carl", L"Dora", L"Eve", L"Frank",
                              L"Gina", L"Hugo", L"Ivan", L"Jack", L"Kate", L"Liam", L"Mona", L"Nick"};
    int32_t id = 0;
    for (const wchar_t* name : names) {
        ++id;
        AddContact(id, name, "", {"1380000" + std::to_string(1000 + id)});
    }
    // Enough contacts after them that a fill takes more than one slice.
    for (int i = 0; i < 1500; ++i) AddContact(100 + i, L"Zed " + std::to_wstring(i), "", {"139" + std::to_string(10000000 + i)});
    AddContact(99, L"Zoe", "", {"13600000099"});
    page_->ShowAllContacts();
    page_->SetTitle(MyPhoneContactsUI::kTitleAll, 0);
    ASSERT_TRUE(RunUntil([&] { return page_->GetManager()->PaintCount() > 0; }));
    ExpectListInItsBox(*page_, "shown");

    // The user picks Ben, edits him and saves: the phone's reply replaces the cached contact.
    const auto rename = [&](int32_t contactId, const std::wstring& name) {
        auto contact = std::make_unique<kesto::phonedata::CContact>();
        contact->SetId(contactId);
        contact->SetName(UnicodeToAnsi(name));
        contact->AddNumber(new kesto::phonedata::Token(2, "", "13800001004", false));
        contact->BuildSortKey();
        contact->BuildSearchKeys();
        {
            std::lock_guard<std::mutex> guard(contacts_->Lock());
            contacts_->UpdateCachedContact(std::move(contact));
        }
        page_->PostWindowMessage(kesto::WM_CONTACTS_EVENT, kesto::CONTACT_EDIT_APPLIED, contactId);
    };
    page_->GetManager()->LayoutIfNeeded();
    Click(Window(), Center(Row(3)));
    ASSERT_TRUE(RunUntil([&] { return page_->Details().GetContactId() == 4 && Control(L"contact_detail")->GetPadding().right == 0; }));
    const int paints = page_->GetManager()->PaintCount();
    rename(4, L"Benjamin");
    ASSERT_TRUE(RunUntil([&] { return Row(3)->GetContactName() == "Benjamin" && page_->GetManager()->PaintCount() > paints + 1; }));
    SaveScreenshot("contacts_after_edit.png");
    ExpectListInItsBox(*page_, "after an edit");

    // A search for "zoe" (the last contact, beyond the first slice of a fill), its result picked
    // and edited: the result row shows the new name.
    auto* edit = static_cast<CRichEditUI*>(Control(L"search_edit"));
    edit->SetText(L"zoe");
    page_->OnSearchTextChanged();
    page_->EnterSearch();
    ASSERT_TRUE(RunUntil([&] { return page_->List()->GetCount() == 1; }));
    page_->GetManager()->LayoutIfNeeded();
    Click(Window(), Center(Row(0)));
    ASSERT_TRUE(RunUntil([&] { return page_->Details().GetContactId() == 99; }));
    rename(99, L"Zoey");
    ASSERT_TRUE(RunUntil([&] { return page_->List()->GetCount() == 1 && Row(0)->GetContactName() == "Zoey"; }))
        << "the search row kept the old name: " << Row(0)->GetContactName();
    SaveScreenshot("contacts_search_after_edit.png");

    // Back to the contacts.
    page_->GetManager()->LayoutIfNeeded();
    const int before = page_->GetManager()->PaintCount();
    Click(Window(), Center(Control(L"return_contact")));
    ASSERT_TRUE(RunUntil([&] { return page_->List()->GetCount() == 1517 && page_->GetManager()->PaintCount() > before + 1; }));
    SaveScreenshot("contacts_after_search.png");
    ExpectListInItsBox(*page_, "back from the search");
}

}  // namespace
}  // namespace kesto::test
