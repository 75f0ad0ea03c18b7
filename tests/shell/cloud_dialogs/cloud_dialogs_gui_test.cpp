// The backup dialog in a real window under a private Xvfb over the phone data of the simulated
// phone (45 contacts, 25 SMS synced through the link) and the cloud fakes: clicked through its
// pages to the success page, every page's screen kept in build/test-artifacts.

#include <gmock/gmock.h>

#include <condition_variable>
#include <mutex>

#include "../../connection/link_fixture.h"
#include "cloud_fakes.h"
#include "connection/adb/adb_device.h"
#include "connection/bus/window_message_ids.h"
#include "phonedata/cache/device_database.h"
#include "phonedata/contacts/contacts_manager.h"
#include "phonedata/sms/sms_db_manager.h"
#include "phonesim/contacts/contacts_phone.h"
#include "phonesim/sms/sms_phone.h"
#include "platform/ui/ui_test_support.h"
#include "foundation/text/text_convert.h"
#include "shell/cloud/backup_dialog.h"
#include "shell/cloud/restore_dialog.h"
#include "shell/controls/shell_controls.h"
#include "support/gui_support.h"
#include "support/temp_dirs.h"
#include "support/xvfb_environment.h"

namespace kesto::test {
namespace {

using namespace DuiLib;
using testing::ElementsAre;

// Registered while static variables are initialised, because the environment has to be known
// before the tests start. GoogleTest owns the object and deletes it.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new XvfbUiEnvironment());

// Joins a real link to a simulated phone with the cloud fakes, and holds back contact reads behind
// a gate so that a test decides when a backup may get past its progress page.
class CloudDialogsGui : public LinkTest {
protected:
    void SetUp() override {
        shell::RegisterShellControls();
        // The database is shared by the process, so it is released before and after each test to
        // keep one test's phone data out of the next.
        phonedata::ReleaseDatabase();
        connection::AdbDeviceList::getInstance().createCurrentDevice(L"CLOUDGUI1", L"phone");
        LinkTest::SetUp();
        sms_.Generate(25);
        sms_.Attach(*server);
        // The SMS hook is handed to the contacts hook, so both simulated phones answer through the
        // single hook set on the server.
        server->SetRequestHook(contactsPhone_.Hook(sms_.Hook()));
        ASSERT_TRUE(ConnectAll());
        contacts_ = std::make_unique<phonedata::ContactsManager>(*manager);
        // The SMS manager holds a plain pointer to the contacts manager, which therefore has to be
        // created first and destroyed last.
        messages_ = std::make_unique<phonedata::SmsDBManager>(*manager, contacts_.get());
        messages_->SetMessageHandler(&smsBus_);
        contacts_->SyncVersions();
        ASSERT_TRUE(messages_->RequestSmsList());
        // The list arrives asynchronously. Reloading before this message could leave the dialog
        // without the 25 messages its label is checked against.
        ASSERT_TRUE(smsBus_.WaitForMessage(WM_SMS_EVENT, ASYNC_UM_SMS_LIST_CHANGED, 1));
        messages_->Reload();
        cloud_.UsePassport(services_);
        shell::UsePhoneData(services_, *contacts_, *messages_, *manager);
        // The contacts wait until the progress page has been seen.
        services_.contact = [this, contact = services_.contact](int32_t rawId) {
            // The original reader was captured by value before the member was replaced, so the
            // call below reaches it and not this lambda again. The wait ends after 20 seconds at
            // most, so a test that never opens the gate cannot hang for good.
            std::unique_lock lock(gateMutex_);
            gateOpened_.wait_for(lock, std::chrono::seconds(20), [this] { return gateOpen_; });
            return contact(rawId);
        };
    }
    // The flag is set under the mutex, so a reader between its check and its wait cannot miss the
    // notification. The gate stays open for the rest of the test.
    void OpenGate() {
        std::lock_guard lock(gateMutex_);
        gateOpen_ = true;
        gateOpened_.notify_all();
    }
    // Undoes SetUp from the top down: the SMS manager goes before the contacts manager it points
    // to, and both go before the link they were built on.
    void TearDown() override {
        messages_.reset();
        contacts_.reset();
        LinkTest::TearDown();
        phonedata::ReleaseDatabase();
        connection::AdbDeviceList::getInstance().clearCurrentDevice();
    }

    CControlUI* Find(const wchar_t* name) { return dialog_->GetPaintManager()->FindControl(name); }
    int Page(const wchar_t* tab = L"backup_status") { return static_cast<CTabLayoutUI*>(Find(tab))->GetCurSel(); }
    void Shoot(const char* name) {
        // The condition is never true, so this runs the UI for the full time and lets pending
        // repaints reach the screen before it is captured.
        RunUntil([] { return false; }, 300);
        SaveScreenshot(name);
    }

    TempHome home_;
    CloudFakes cloud_;
    phonesim::ContactsPhone contactsPhone_ = phonesim::ContactsPhone::Generated(45);
    phonesim::SmsPhone sms_;
    RecordingBus smsBus_;
    std::unique_ptr<phonedata::ContactsManager> contacts_;
    std::unique_ptr<phonedata::SmsDBManager> messages_;
    shell::CloudTransferServices services_;
    shell::PopupDialogImplBase* dialog_ = nullptr;
    std::mutex gateMutex_;
    std::condition_variable gateOpened_;
    bool gateOpen_ = false;
};

TEST_F(CloudDialogsGui, BacksUpThePhoneToTheCloudAndEndsOnItsSuccessPage) {
    dialog_ = new shell::BackupDialog(services_);
    shell::PopupDialogImplBase::ShowPopup(0, dialog_, false);
    // The handle is kept because the last check asks about the window after it has closed, when
    // dialog_ may no longer be used.
    const HWND window = dialog_->GetHWND();
    ASSERT_TRUE(RunUntil([&] { return dialog_->GetPaintManager()->PaintCount() > 0; }));
    EXPECT_EQ(std::wstring(Find(L"contact_number")->GetText()), L"45个联系人");
    EXPECT_EQ(std::wstring(Find(L"msg_number")->GetText()), L"25封短信");
    Shoot("cloud_backup_choice.png");

    Click(window, Center(Find(L"backup")));
    // The worker is stopped at its first contact by the closed gate, so the progress page stays up
    // long enough to be seen and captured.
    ASSERT_TRUE(RunUntil([&] { return Page() == shell::CloudTransferDialog::kProgressPage; }, 20000));
    Shoot("cloud_backup_progress.png");
    OpenGate();
    ASSERT_TRUE(RunUntil([&] { return Page() == shell::CloudTransferDialog::kSuccessPage; }, 60000));
    Shoot("cloud_backup_success.png");

    // 45 contacts travel in batches of up to 20, as 20, 20 and 5, which makes three imports; the
    // 25 messages go in tens.
    EXPECT_EQ(cloud_.book.imports().size(), 3u);
    EXPECT_THAT(cloud_.messages.batches(), ElementsAre(10, 10, 5));
    EXPECT_TRUE(cloud_.book.problems().empty());
    Click(window, Center(Find(L"done")));
    EXPECT_TRUE(RunUntil([&] { return !IsWindow(window); }));
}

TEST_F(CloudDialogsGui, ARefusedMessageServiceEndsOnTheFailurePage) {
    // Nothing here needs to see the progress page, so the contacts may pass at once.
    OpenGate();
    // Replaced before the dialog is built from the services. Only the SMS pass fails: the contacts
    // keep their count of 45 on the failure page, while the SMS label turns to the word for
    // failure.
    services_.artifact = [](const std::string&, const std::string&, std::string&) { return 1; };
    dialog_ = new shell::BackupDialog(services_);
    shell::PopupDialogImplBase::ShowPopup(0, dialog_, false);
    const HWND window = dialog_->GetHWND();
    ASSERT_TRUE(RunUntil([&] { return dialog_->GetPaintManager()->PaintCount() > 0; }));
    Click(window, Center(Find(L"backup")));
    ASSERT_TRUE(RunUntil([&] { return Page() == shell::CloudTransferDialog::kFailurePage; }, 60000));
    EXPECT_EQ(std::wstring(Find(L"contact_number")->GetText()), L"45个联系人");
    EXPECT_EQ(std::wstring(Find(L"msg_number")->GetText()), L"失败");
    Shoot("cloud_backup_failure.png");
    DestroyWindow(window);
    // Gives the UI a short time to finish the destruction before the fixture takes down the data
    // the dialog was using.
    RunUntil([] { return false; }, 100);
}

// Three contacts the phone does not have.
std::vector<phonedata::CContact> CloudOnlyContacts() {
    // The names and the last digit of each number follow the index, giving 15900000000 to
    // 15900000002, so the three entries differ from one another.
    std::vector<phonedata::CContact> contacts(3);
    for (int i = 0; i < 3; ++i) {
        contacts[i].SetName(Utf8ToAnsi("云端联系人" + std::to_string(i)));
        contacts[i].AddNumber(new phonedata::Token(2, "", "1590000000" + std::to_string(i), false));
    }
    return contacts;
}

TEST_F(CloudDialogsGui, ARestoreWritesTheMissingContactsToThePhoneUnlessItRefuses) {
    cloud_.StoreContacts(CloudOnlyContacts());
    const struct {
        bool refuse;
        int page;
        std::size_t stored;
        const char* screen;
    } cases[] = {{true, shell::CloudTransferDialog::kFailurePage, 0, "cloud_restore_failure.png"},
                 {false, shell::CloudTransferDialog::kSuccessPage, 3, "cloud_restore_success.png"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        contactsPhone_.AnswerRestoresEmpty(c.refuse);
        // Taken anew in each round, so the check below measures only what this restore added: 0
        // after a refusal, 3 after a success.
        const std::size_t before = contactsPhone_.Size();
        dialog_ = new shell::RestoreDialog(services_);
        shell::PopupDialogImplBase::ShowPopup(0, dialog_, false);
        const HWND window = dialog_->GetHWND();
        ASSERT_TRUE(RunUntil([&] { return dialog_->GetPaintManager()->PaintCount() > 0; }));
        // Both kinds start out selected, so one click on the SMS option switches it off.
        Click(window, Center(Find(L"msg_opt")));  // contacts only
        Click(window, Center(Find(L"restore")));
        ASSERT_TRUE(RunUntil([&] { return Page(L"restore_status") == c.page; }, 60000));
        EXPECT_EQ(contactsPhone_.Size(), before + c.stored);
        Shoot(c.screen);
        DestroyWindow(window);
        RunUntil([] { return false; }, 100);
    }
}

}  // namespace
}  // namespace kesto::test
