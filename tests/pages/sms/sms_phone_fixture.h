#pragma once
// The SMS page tests against the simulated phone: the fixture's link connected on loopback to a
// phonesim link server that answers the SMS commands.

#include <functional>
#include <memory>

#include "phonesim/link/link_server.h"
#include "phonesim/model/phone_model.h"
#include "phonesim/sms/sms_phone.h"
#include "sms_page_fixture.h"

namespace kesto::test {

// Runs the UI queue until `done` holds (at most 10 s); whether it held.
bool PumpQueueUntil(const std::function<bool()>& done);

class SmsPhoneTest : public SmsPageTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Waits while the UI runs (the headless queue, or the real loop of a gui test).
    virtual bool WaitUntil(const std::function<bool()>& done) { return PumpQueueUntil(done); }

    phonesim::PhoneModel model_;
    std::unique_ptr<phonesim::LinkServer> server_;
    phonesim::SmsPhone phone_;
};

}  // namespace kesto::test
