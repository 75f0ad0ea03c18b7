#pragma once
// The contacts page in a window of its own over a real contacts manager (its link leads nowhere;
// the cache is filled by the test), with the production skins, a temporary home, a current phone
// and a recording main-window bus.

#include "connection/socket/device_connection_manager.h"
#include "pages/contacts/contact_list_item.h"
#include "pages/contacts/contacts_page.h"
#include "phonedata/contacts/contacts_manager.h"
#include "support/recording_bus.h"
#include "support/temp_dirs.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace kesto::test {

// What a row shows of its place in the list.
struct RowState {
    int32_t id;
    char letter;
    int height;
    bool header;
    bool operator==(const RowState&) const = default;
};
void PrintTo(const RowState& row, std::ostream* os);

class ContactsHostWindow;

class ContactsPageTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Real windows (gui tests) keep the backend their environment chose.
    virtual bool Headless() const { return true; }
    // The manager's link; by default one to a port where nothing listens.
    virtual std::unique_ptr<kesto::connection::DeviceConnectionManager> MakeLink();

    // A contact with its sort key given (letter tests) or built from the name (empty key).
    void AddContact(int32_t id, const std::wstring& name, const std::string& sortKey = {},
                    const std::vector<std::string>& numbers = {}, const std::vector<std::pair<int32_t, std::wstring>>& groups = {});
    void AddGroup(int32_t id, const std::wstring& title);
    // The two pseudo-groups the manager keeps (ungrouped 256, new group 512).
    void AddPseudoGroups();
    // Posts to the page's window and delivers it.
    void Post(uint32_t message, int32_t wParam, intptr_t lParam);
    void PostOwned(uint32_t message, int32_t wParam, kesto::connection::WindowPayload payload);
    std::vector<RowState> Rows() const;
    kesto::pages::ContactsListItemUI* Row(int index) const;
    DuiLib::HWND Window() const;
    DuiLib::CControlUI* Control(const wchar_t* name) const;
    static void Pump();

    TempHome home_;
    RecordingBus mainBus_;
    std::deque<std::string> channelNames_;
    std::unique_ptr<kesto::connection::DeviceConnectionManager> link_;
    std::unique_ptr<kesto::phonedata::ContactsManager> contacts_;
    kesto::pages::ContactsPageActions* actions_ = nullptr;
    bool hasPhone_ = true;
    bool linkUp_ = true;
    int32_t syncState_ = 3;
    ContactsHostWindow* host_ = nullptr;
    kesto::pages::MyPhoneContactsUI* page_ = nullptr;
};

}  // namespace kesto::test
