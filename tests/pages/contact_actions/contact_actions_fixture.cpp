/*
 * Adds contact commands to the contacts page fixture, and a variant whose link runs to a simulated
 * phone on the local machine. The base SetUp calls the virtual MakeLink, which passes its link
 * through WithCommands, so the commands exist before the page is built. The peer variant therefore
 * has its server listening before it calls the base SetUp.
 */
#include "contact_actions_fixture.h"

#include "../../connection/link_fixture.h"
#include "platform/ui/ui_test_support.h"
#include "support/wait_until.h"

namespace kesto::test {

using namespace DuiLib;

// The page is built in ContactsPageTest::SetUp right after its link: the commands go in here,
// over that link.
std::unique_ptr<kesto::connection::DeviceConnectionManager> ContactActionsTest::MakeLink() {
    return WithCommands(ContactsPageTest::MakeLink());
}

std::unique_ptr<kesto::connection::DeviceConnectionManager> ContactActionsTest::WithCommands(
    std::unique_ptr<kesto::connection::DeviceConnectionManager> link) {
    // A link that failed to come up is passed on as null, and no commands are made for it.
    if (!link) return link;
    // The commands borrow the link while ownership goes back to the caller, so they may be used
    // only as long as that link lives. Each call of the second service adds one to syncs_.
    commands_ = std::make_unique<kesto::pages::ContactsPageCommands>(
        kesto::pages::ContactsPageCommands::Services{link.get(), [this] { ++syncs_; }});
    actions_ = commands_.get();
    return link;
}

void ContactActionsTest::ClickControl(const wchar_t* name) {
    CControlUI* control = Control(name);
    ASSERT_NE(control, nullptr);
    // The click is aimed at the control's centre, which is right only after pending layout is
    // done.
    page_->GetManager()->LayoutIfNeeded();
    Click(Window(), Center(control));
    Pump();
}

// Pumps before each test of the condition, about every 5 ms, so work that arrives as window
// messages can make it true.
bool ContactActionsTest::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return WaitUntil(
        [&] {
            Pump();
            return done();
        },
        limit, std::chrono::milliseconds(5));
}

void ContactActionsPeerTest::SetUp() {
    server_ = std::make_unique<kesto::phonesim::LinkServer>(model_);
    server_->Listen();
    server_->SetRequestHook(phone_.Hook());
    ContactActionsTest::SetUp();
}

void ContactActionsPeerTest::TearDown() {
    // Reverse of SetUp: the page and its link go before the server they talk to.
    ContactActionsTest::TearDown();
    server_->Stop();
}

std::unique_ptr<kesto::connection::DeviceConnectionManager> ContactActionsPeerTest::MakeLink() {
    channelNames_.assign(kesto::connection::DataChannelNames().begin(), kesto::connection::DataChannelNames().end());
    auto link = std::make_unique<kesto::connection::DeviceConnectionManager>(channelNames_, FastLinkSettings());
    link->SetMessageHandler(&linkBus_);
    link->SetAddress("127.0.0.1", server_->Port());
    // Counted before connecting, so the wait below needs a full set of new channels on top of
    // those opened earlier.
    const size_t opened = server_->OpenedChannels().size();
    link->StartAllConnections();
    if (!linkBus_.WaitForMessage(kesto::WM_SOCKET_CONNECTION_EVENT, kesto::SOCKET_CONNECTED, 0) || !link->IsConnected() ||
        !server_->WaitForChannels(opened + channelNames_.size(), std::chrono::seconds(10)))
        return nullptr;
    return WithCommands(std::move(link));
}

void ContactActionsPeerTest::SyncFromPhone(int count) {
    // Swaps in a phone with count generated contacts, then waits until the page shows exactly that
    // many rows.
    phone_ = kesto::phonesim::ContactsPhone::Generated(count);
    contacts_->SyncVersions();
    ASSERT_TRUE(PumpUntil([&] { return static_cast<int>(Rows().size()) == count; })) << Rows().size();
}

}  // namespace kesto::test
