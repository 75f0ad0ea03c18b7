#pragma once
// The contacts page with the program's commands: over a cached manager whose link leads nowhere
// (ContactActionsTest), or over the simulated phone on loopback, synced from it
// (ContactActionsPeerTest). Refreshes are counted instead of reaching a sync manager.

#include "../contacts/contacts_page_fixture.h"
#include "pages/contacts/contacts_page_commands.h"
#include "phonesim/contacts/contacts_phone.h"
#include "phonesim/link/link_server.h"
#include "phonesim/model/phone_model.h"

#include <chrono>
#include <functional>
#include <memory>

namespace kesto::test {

class ContactActionsTest : public ContactsPageTest {
protected:
    std::unique_ptr<kesto::connection::DeviceConnectionManager> MakeLink() override;
    // Builds the commands over `link` and hands them to the page about to be built.
    std::unique_ptr<kesto::connection::DeviceConnectionManager> WithCommands(
        std::unique_ptr<kesto::connection::DeviceConnectionManager> link);
    // Clicks a control of the page as the user would.
    void ClickControl(const wchar_t* name);
    // Pumps the page's window until `done` holds (bounded).
    static bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

    std::unique_ptr<kesto::pages::ContactsPageCommands> commands_;
    int syncs_ = 0;
};

class ContactActionsPeerTest : public ContactActionsTest {
protected:
    void SetUp() override;
    void TearDown() override;
    std::unique_ptr<kesto::connection::DeviceConnectionManager> MakeLink() override;
    // The phone gets `count` generated contacts; the page lists them once the manager synced.
    void SyncFromPhone(int count);

    kesto::phonesim::PhoneModel model_;
    std::unique_ptr<kesto::phonesim::LinkServer> server_;
    kesto::phonesim::ContactsPhone phone_;
    RecordingBus linkBus_;
};

}  // namespace kesto::test
