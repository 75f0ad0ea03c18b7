// The contacts page in a real window under a private Xvfb over a contacts manager that syncs 150
// contacts from the simulated phone: the rows arrive in sort order under letter headers, the title
// counts them, and a selected contact slides in its details (screen kept in build/test-artifacts).
#include "contacts_page_fixture.h"

#include "../../connection/link_fixture.h"
#include "connection/bus/window_message_ids.h"
#include "pages/contacts/contact_detail_manager.h"
#include "phonesim/contacts/contacts_phone.h"
#include "phonesim/link/link_server.h"
#include "shell/controls/contact_menu_float_wnd.h"
#include "shell/controls/menu_float_wnd.h"
#include "shell/controls/multi_select_list.h"
#include "platform/ui/ui_test_support.h"
#include "support/gui_support.h"
#include "support/xvfb_environment.h"

#include <thread>

namespace kesto::test {
namespace {

using namespace DuiLib;
using kesto::pages::MyPhoneContactsUI;

const auto* g_env = ::testing::AddGlobalTestEnvironment(new XvfbUiEnvironment());

class ContactsPageGui : public ContactsPageTest {
protected:
    bool Headless() const override { return false; }
    std::unique_ptr<kesto::connection::DeviceConnectionManager> MakeLink() override {
        server_ = std::make_unique<kesto::phonesim::LinkServer>(model_);
        server_->SetRequestHook(phone_.Hook());
        const uint16_t port = server_->Listen();
        channelNames_.assign(kesto::connection::DataChannelNames().begin(), kesto::connection::DataChannelNames().end());
        auto link = std::make_unique<kesto::connection::DeviceConnectionManager>(channelNames_, FastLinkSettings());
        link->SetMessageHandler(&linkBus_);
        link->SetAddress("127.0.0.1", port);
        link->StartAllConnections();
        EXPECT_TRUE(linkBus_.WaitForMessage(kesto::WM_SOCKET_CONNECTION_EVENT, kesto::SOCKET_CONNECTED, 0));
        return link;
    }
    void TearDown() override {
        ContactsPageTest::TearDown();
        if (server_) server_->Stop();
    }

    kesto::phonesim::PhoneModel model_;
    kesto::phonesim::ContactsPhone phone_ = kesto::phonesim::ContactsPhone::Generated(150);
    std::unique_ptr<kesto::phonesim::LinkServer> server_;
    RecordingBus linkBus_;
};

TEST_F(ContactsPageGui, SyncedContactsAreListedInSortOrderAndASelectedOneSlidesInItsDetails) {
    syncState_ = 1;  // not synced yet: opening the tab starts the busy state
    page_->GetManager()->SendNotify(page_, DUI_MSGTYPE_USER_CONTACTS, 1, 0);
    ASSERT_TRUE(page_->IsLoading());
    std::thread sync([this] {
        contacts_->SyncVersions();
        contacts_->LoadGroups();
        page_->PostWindowMessage(kesto::WM_CONTACTS_EVENT, kesto::CONTACTS_SYNC_FINISHED, 0);
    });
    const bool listed = RunUntil([&] { return Rows().size() == 150 && !page_->IsLoading(); }, 30000);
    sync.join();
    ASSERT_TRUE(listed) << Rows().size();
    std::vector<std::string> keys;  // contacts of equal keys may stand in either order
    for (int i = 0; i < page_->List()->GetCount(); ++i) keys.push_back(Row(i)->GetSortKey());
    std::vector<std::string> cached;
    for (int32_t id : contacts_->GetContactIds()) cached.push_back(contacts_->GetContact(id).SortKey());
    EXPECT_EQ(keys, cached);
    char previous = 0;
    for (const RowState& row : Rows()) {
        EXPECT_EQ(row.header, row.letter != previous) << row.id;
        previous = row.letter;
    }
    EXPECT_EQ(std::wstring(Control(L"Allcontact")->GetText()), L"全部联系人(150)");

    page_->List()->SelectItem(1);
    ASSERT_TRUE(RunUntil([&] { return Control(L"contact_detail")->GetPadding().right == 0; }));
    EXPECT_EQ(page_->Details().GetContactId(), Row(1)->GetContactId());
    RunUntil([] { return false; }, 400);
    SaveScreenshot("contacts_page.png");
}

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

}  // namespace
}  // namespace kesto::test
