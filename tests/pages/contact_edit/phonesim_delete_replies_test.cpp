// The simulated phone's delete replies on demand, as the contacts manager's batches meet them: a
// phone that confirms fewer contacts than were sent, a failed batch, and late replies.
#include "edit_contact_test_support.h"

#include "connection/bus/window_message_ids.h"

#include <gtest/gtest.h>

#include <chrono>
#include <numeric>

namespace kesto::pages {
namespace {

using kesto::phonedata::ContactsDeleteResponse;

// Deletes contacts through the manager and checks what the page is told about each batch. SetUp
// puts a generated phone with 45 contacts in place of the fixture's empty one and prepares the ids
// 1 to 45. A test first tells the phone how to misbehave or how long to wait, then starts the
// delete, waits for the replies and compares them with its expectations.
class PhonesimDeleteRepliesTest : public kesto::test::EditContactTest {
protected:
    void SetUp() override {
        EditContactTest::SetUp();
        phone = kesto::phonesim::ContactsPhone::Generated(45);
        server->SetRequestHook(phone.Hook());
        ids.resize(45);
        std::iota(ids.begin(), ids.end(), 1);
    }
    // The page's delete replies as "<success>:<ids confirmed>".
    static std::vector<std::string> Replies(const std::vector<kesto::test::PostedMessage>& messages) {
        std::vector<std::string> out;
        for (const auto& m : messages) {
            // The payload may be read as a delete response only when both the message and its code
            // match, so other recorded messages are skipped first.
            if (m.message != WM_CONTACTS_EVENT || m.wParam != CONTACTS_DELETED) continue;
            const auto* r = m.Payload<ContactsDeleteResponse>();
            out.push_back(std::to_string(r->success) + ":" + std::to_string(r->contactIds.size()));
        }
        return out;
    }
    std::vector<size_t> BatchSizes() const {
        std::vector<size_t> sizes;
        for (const auto& batch : phone.Traffic().deletes) sizes.push_back(batch.size());
        return sizes;
    }
    std::vector<int32_t> ids;
};

TEST_F(PhonesimDeleteRepliesTest, RepliesAsAskedBatchByBatch) {
    struct Case {
        const char* what;
        int keep;
        int fail;
        std::vector<std::string> replies;
        size_t left;
    } cases[] = {
        {"every id confirmed", 0, 0, {"1:20", "1:20", "1:5"}, 0},
        {"two ids kept", 2, 0, {"1:18", "1:20", "1:5"}, 2},
        {"the first batch failed", 0, 1, {"0:0", "1:20", "1:5"}, 20},
    };
    // The 45 ids go out as 20, 20 and 5. With two ids kept, the first batch confirms 18 and two
    // contacts stay; with the first batch failed, its 20 stay and the later batches are still
    // sent.
    for (const Case& c : cases) {
        phone = kesto::phonesim::ContactsPhone::Generated(45);
        page.Clear();
        phone.KeepNextDeletedIds(c.keep);
        phone.FailNextDeletes(c.fail);
        contacts->deletePhoneContacts(ids);
        // Waits for the number of replies only, so a wrong count inside one shows up in the
        // comparison below and not as a timeout.
        ASSERT_TRUE(page.WaitFor([](const auto& m) { return Replies(m).size() == 3; })) << c.what;
        EXPECT_EQ(BatchSizes(), (std::vector<size_t>{20, 20, 5})) << c.what;
        EXPECT_EQ(Replies(page.Messages()), c.replies) << c.what;
        EXPECT_EQ(phone.Size(), c.left) << c.what;
    }
}

TEST_F(PhonesimDeleteRepliesTest, ALateReplyComesNoSoonerThanAsked) {
    phone.SetDeleteDelay(std::chrono::milliseconds(300));
    // The clock starts before the request, so the measured time covers the phone's whole delay.
    // Three ids fit in one batch, hence the single reply.
    const auto start = std::chrono::steady_clock::now();
    contacts->deletePhoneContacts({1, 2, 3});
    ASSERT_TRUE(page.WaitFor([](const auto& m) { return Replies(m).size() == 1; }));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_EQ(Replies(page.Messages()), (std::vector<std::string>{"1:3"}));
}

}  // namespace
}  // namespace kesto::pages
