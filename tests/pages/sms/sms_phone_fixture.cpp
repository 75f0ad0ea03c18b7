/*
 * Connects the base fixture's link to a simulated phone on loopback and takes everything down
 * again in dependency order. SetUp starts the server first, because the link needs the port that
 * Listen returns, and builds contacts_ last, on a link that is already up. TearDown lets the batch
 * workers finish before it destroys the window and the managers.
 */
#include "sms_phone_fixture.h"

#include <chrono>

#include "../../connection/link_fixture.h"
#include "pages/sms/sms_batch_sender.h"
#include "platform/ui/ui_test_support.h"
#include "support/wait_until.h"

namespace kesto::test {

using namespace std::chrono_literals;

bool PumpQueueUntil(const std::function<bool()>& done) {
    WaitUntil(
        [&] {
            Pump();
            return done();
        },
        10s, 2ms);
    // Runs what was queued since the last round; done is then asked again, so the result reflects
    // that work too.
    Pump();
    return done();
}

void SmsPhoneTest::SetUp() {
    SmsPageTest::SetUp();
    contacts_.reset();
    link_.reset();
    server_ = std::make_unique<phonesim::LinkServer>(model_);
    const uint16_t port = server_->Listen();
    phone_.Attach(*server_);
    server_->SetRequestHook(phone_.Hook());
    channels_.assign(connection::DataChannelNames().begin(), connection::DataChannelNames().end());
    link_ = std::make_unique<connection::DeviceConnectionManager>(channels_, FastLinkSettings());
    link_->SetAddress("127.0.0.1", port);
    link_->StartAllConnections();
    // The member WaitUntil is called here, so the UI queue runs while the link connects.
    ASSERT_TRUE(WaitUntil([&] { return link_->IsConnected(); }));
    ASSERT_TRUE(server_->WaitForChannels(channels_.size(), 10s));
    contacts_ = std::make_unique<phonedata::ContactsManager>(*link_);
}

void SmsPhoneTest::TearDown() {
    pages::WaitForBatchWorkers();
    if (host_ && DuiLib::IsWindow(host_->GetHWND())) DuiLib::DestroyWindow(host_->GetHWND());
    Pump();
    host_.reset();
    sms_.reset();
    contacts_.reset();
    link_.reset();
    server_->Stop();
    SmsPageTest::TearDown();
}

}  // namespace kesto::test
