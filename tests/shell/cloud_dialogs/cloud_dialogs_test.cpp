// The cloud backup and restore dialogs over the cloud fakes, with the phone's data and link played
// by the test: which kinds can start, the batches that reach the cloud, the pages the runs end on,
// the account failures' follow-up dialogs, cancelling, the reload messages and the log.

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "cloud_fakes.h"
#include "connection/bus/window_message_ids.h"
#include "connection/socket/command_processor.h"
#include "foundation/json/reader.h"
#include "foundation/text/text_convert.h"
#include "platform/ui/UIlib.h"
#include "shell/cloud/backup_dialog.h"
#include "shell/cloud/restore_dialog.h"
#include "shell/controls/shell_controls.h"
#include "support/log_capture.h"
#include "support/modal_answers.h"
#include "support/recording_bus.h"
#include "support/skin_contract.h"
#include "support/temp_dirs.h"
#include "support/wait_until.h"

using namespace DuiLib;
using namespace kesto;
using namespace kesto::test;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

using Code = std::pair<int, int>;  // wParam, lParam of WM_CLOUD_BACKUP_EVENT

// Names and numbers depend only on the index: index 0 gets number 13800131000, index 44 gets
// 13800131044. Two calls with overlapping ranges therefore give equal contacts, which the restore
// tests use to choose what the phone already has.
std::vector<phonedata::CContact> MakeContacts(int count, int from = 0) {
    std::vector<phonedata::CContact> contacts;
    for (int i = from; i < from + count; ++i) {
        phonedata::CContact c;
        c.SetName(Utf8ToAnsi("联系人" + std::to_string(i)));
        c.AddNumber(new phonedata::Token(2, "", "1380013" + std::to_string(1000 + i), false));
        contacts.push_back(std::move(c));
    }
    return contacts;
}

// Ids start at 1, and each message has its own number, text and time, every time 1000 later than
// the one before.
std::vector<phonedata::SmsInfo> MakeSms(int count) {
    std::vector<phonedata::SmsInfo> list;
    for (int i = 0; i < count; ++i)
        list.push_back({i + 1, "1380000" + std::to_string(i), 0, 1700000000000.0 + i * 1000.0, 0, 1, 0, 1, 0, "",
                        "body " + std::to_string(i), "", 0});
    return list;
}

// Records the dialog's own messages as its window receives them.
class CodeLog : public IMessageFilterUI {
public:
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) override {
        // Leaves the message unhandled so that the dialog still gets it. Marking it as handled
        // would stop the run the test is watching.
        handled = false;
        if (uMsg == WM_CLOUD_BACKUP_EVENT) codes.emplace_back(static_cast<int>(wParam), static_cast<int>(lParam));
        return 0;
    }
    // Returns the second values of one code in the order they arrived, so a test can check a whole
    // progress sequence.
    std::vector<int> Values(int code) const {
        std::vector<int> out;
        for (const auto& [w, l] : codes)
            if (w == code) out.push_back(l);
        return out;
    }
    bool Has(int code) const {
        return std::any_of(codes.begin(), codes.end(), [code](const Code& c) { return c.first == code; });
    }
    std::vector<Code> codes;
};

// Plays the phone with two plain vectors and a few callbacks, while the dialog, its messages and
// its worker are the real ones. Results reach the dialog as posted messages, so nothing moves on
// in the UI unless the test pumps.
class CloudDialogsTest : public testing::Test {
protected:
    void SetUp() override {
        shell::RegisterShellControls();
        UseHeadlessBackend();
        CPaintManagerUI::SetInstancePath(Utf8ToWide(StagedProgramDir().string() + "/").c_str());
        connection::SetMainWindowPoster(&mainBus_);
        cloud_.UsePassport(services_);
        // The callbacks read the vectors when they are called, so a test may fill them after
        // SetUp, as long as it does so before it opens the dialog.
        services_.contactsCount = [this] { return static_cast<int>(phoneContacts_.size()); };
        // An id is simply the position in phoneContacts_, which is why the contact callback can
        // look it up directly.
        services_.contactIds = [this] {
            std::vector<int32_t> ids;
            for (std::size_t i = 0; i < phoneContacts_.size(); ++i) ids.push_back(static_cast<int32_t>(i));
            return ids;
        };
        services_.contact = [this](int32_t id) {
            // Runs before the contact is returned, in the thread that asked for it, so a test can
            // hold a run at a chosen contact.
            if (onContact_) onContact_(id);
            return phoneContacts_.at(id);
        };
        services_.hasSameContact = [this](const phonedata::CContact& c) {
            return std::any_of(phoneContacts_.begin(), phoneContacts_.end(), [&](const auto& p) { return p.IsSameAs(c); });
        };
        services_.smsCount = [this] { return static_cast<int>(phoneSms_.size()); };
        services_.smsPhone.readCache = [this] { return phoneSms_; };
        services_.smsPhone.restore = [](const std::string&, const std::string&, cloud::CloudSms&) { return 0; };
        // The request is recorded first and then answered within the same call, so the processor
        // already has its result when this returns.
        services_.restoreContacts = [this](const std::string& content, connection::IProcessorHandler& processor) {
            restoreRequests_.push_back(content);
            phoneAnswer_(content, processor);
        };
    }
    void TearDown() override {
        // A test that stopped early may leave its window open. It is destroyed and its last
        // messages are pumped while the fixture's data still exists.
        if (IsWindow(window_)) DestroyWindow(window_);
        Pump();
        // mainBus_ is a member of the fixture, so the global pointer to it has to be cleared
        // before the fixture goes.
        connection::SetMainWindowPoster(nullptr);
    }

    // Opens the dialog without blocking and starts logging its messages. The options and data have
    // to be in place by then, because the labels are filled on opening. A failed assertion in here
    // leaves only this helper, not the test that called it.
    template <class Dialog>
    void Open() {
        dialog_ = new Dialog(services_);
        shell::PopupDialogImplBase::ShowPopup(0, dialog_, false);
        window_ = dialog_->GetHWND();
        ASSERT_TRUE(IsWindow(window_));
        dialog_->GetPaintManager()->AddPreMessageFilter(&log_);
    }
    static void Pump() {
        while (bus::PumpPendingMessages()) {
        }
    }
    // Pumps the UI queue until `done` holds (at most 20 s).
    static bool PumpUntil(const std::function<bool()>& done) {
        // Each round empties the queue before it tests the condition, because the condition
        // usually depends on messages that the worker has posted to this thread.
        return WaitUntil(
            [&] {
                Pump();
                return done();
            },
            std::chrono::seconds(20), std::chrono::milliseconds(2));
    }
    // A closed window counts as an end too, so a run that closes its dialog does not use up the
    // whole wait. Tests with several runs clear log_.codes first, or the finish of the last run
    // would end this wait at once.
    bool RunToEnd() {
        return PumpUntil([this] { return log_.Has(CLOUD_BACKUP_FINISHED) || !IsWindow(window_); });
    }
    CControlUI* Find(const wchar_t* name) { return dialog_->GetPaintManager()->FindControl(name); }
    // Sends the click as a notification straight to the dialog, with no mouse position involved,
    // and then handles whatever it posted.
    void Click(const wchar_t* name) {
        dialog_->GetPaintManager()->SendNotify(Find(name), DUI_MSGTYPE_CLICK);
        Pump();
    }
    void Choose(const wchar_t* option, bool selected) { static_cast<COptionUI*>(Find(option))->Selected(selected); }
    int Page(const wchar_t* tab) { return static_cast<CTabLayoutUI*>(Find(tab))->GetCurSel(); }
    std::wstring Text(const wchar_t* name) { return Find(name)->GetText(); }

    CloudFakes cloud_;
    RecordingBus mainBus_;
    shell::CloudTransferServices services_;
    std::vector<phonedata::CContact> phoneContacts_;
    std::vector<phonedata::SmsInfo> phoneSms_;
    // Empty unless a test sets it; called with the id of each contact being read.
    std::function<void(int32_t)> onContact_;
    // The JSON texts handed over for the phone, one entry for each request; tests with several
    // runs clear it between them.
    std::vector<std::string> restoreRequests_;
    // The phone's answer to a contacts restore: stored, "total"/"count"/"start" in the meta.
    std::function<void(const std::string&, connection::IProcessorHandler&)> phoneAnswer_ =
        [](const std::string&, connection::IProcessorHandler& p) { p.Process(0x20, 0x60, 1, 1, R"({"total":2,"count":2,"start":2})", ""); };
    shell::PopupDialogImplBase* dialog_ = nullptr;
    HWND window_ = 0;
    CodeLog log_;
};

// What the phone holds, which kinds are ticked, and whether the start button should then be
// enabled.
struct StartCase {
    int contacts, sms;
    bool contactsChosen, smsChosen;
    bool enabled;
};

TEST_F(CloudDialogsTest, BackupStartsOnlyWithSomethingChosenToSend) {
    // A kind counts only when it is both ticked and not empty. With 45 contacts and no SMS,
    // ticking only SMS leaves the button disabled, while ticking both enables it because of the
    // contacts.
    const StartCase cases[] = {{0, 0, true, true, false}, {45, 0, true, true, true},  {45, 0, false, true, false},
                               {0, 3, true, true, true},  {0, 3, true, false, false}, {4, 3, false, false, false}};
    for (const StartCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.contacts << " contacts, " << c.sms << " SMS");
        phoneContacts_ = MakeContacts(c.contacts);
        phoneSms_ = MakeSms(c.sms);
        Open<shell::BackupDialog>();
        EXPECT_EQ(Text(L"contact_number"), std::to_wstring(c.contacts) + L"个联系人");
        EXPECT_EQ(Text(L"msg_number"), std::to_wstring(c.sms) + L"封短信");
        Choose(L"contact_opt", c.contactsChosen);
        Choose(L"msg_opt", c.smsChosen);
        EXPECT_EQ(Find(L"backup")->IsEnabled(), c.enabled);
        // Every round opens a new dialog, so the old one is destroyed and its messages are handled
        // first.
        DestroyWindow(window_);
        Pump();
    }
}

TEST_F(CloudDialogsTest, RestoreStartsWhenAKindIsChosen) {
    Open<shell::RestoreDialog>();
    EXPECT_EQ(Text(L"contact_number"), L"通讯录");
    // Both kinds start out ticked, so SMS alone still keeps the button enabled; only removing the
    // second one disables it. Unlike a backup, this does not depend on how much there is to
    // transfer.
    Choose(L"contact_opt", false);
    EXPECT_TRUE(Find(L"restore")->IsEnabled());
    Choose(L"msg_opt", false);
    EXPECT_FALSE(Find(L"restore")->IsEnabled());
}

TEST_F(CloudDialogsTest, BackupSendsContactsInTwentiesThenTheSmsAndEndsOnSuccess) {
    phoneContacts_ = MakeContacts(45);
    phoneSms_ = MakeSms(25);
    Open<shell::BackupDialog>();
    Click(L"backup");
    // From the click on, the choice is locked, so neither a second start nor a change of kinds can
    // disturb the run.
    EXPECT_FALSE(Find(L"backup")->IsEnabled());
    EXPECT_FALSE(Find(L"contact_opt")->IsEnabled());
    EXPECT_EQ(std::wstring(static_cast<COptionUI*>(Find(L"msg_opt"))->GetDisabledImage()), L"btn_msg_disabled.png");
    ASSERT_TRUE(RunToEnd());

    std::vector<std::size_t> sizes;
    // Each import is decoded again to count its contacts, since the fake keeps only the text that
    // was sent.
    for (const std::string& items : cloud_.book.imports()) {
        std::vector<phonedata::CContact> batch;
        ASSERT_TRUE(cloud::DecodeCloudContacts(Utf8ToAnsi(items), {}, batch));
        sizes.push_back(batch.size());
    }
    EXPECT_THAT(sizes, ElementsAre(20, 20, 5));
    EXPECT_THAT(cloud_.messages.batches(), ElementsAre(10, 10, 5));
    // The contacts pass ends at 50 and the SMS fill the other half by their share: 10 of 25 give
    // 50 + 20 = 70, 20 of 25 give 90, and all 25 give 100.
    EXPECT_THAT(log_.Values(CLOUD_BACKUP_PROGRESS), ElementsAre(25, 50, 70, 90, 100));
    EXPECT_THAT(cloud_.book.problems(), IsEmpty());
    EXPECT_EQ(Page(L"backup_status"), shell::CloudTransferDialog::kSuccessPage);
    Click(L"done");
    EXPECT_FALSE(IsWindow(window_));
}

// The login answer and phone number of the account, with the class of the dialog that should
// follow.
struct AccountCase {
    const char* loginCode;
    const char* number;
    const wchar_t* followUp;
};

TEST_F(CloudDialogsTest, AccountFailuresOpenTheirDialogAndClose) {
    // The second case logs in with code "0" but has an empty number, and it ends in the same
    // dialog as code "1114". Code "5002" leads to the plain message box instead.
    const AccountCase cases[] = {{"1114", kNumber, L"ActivateDialog"}, {"0", "", L"ActivateDialog"}, {"5002", kNumber, L"PopupDialog"}};
    for (const AccountCase& c : cases) {
        SCOPED_TRACE(c.loginCode);
        cloud_.book.setLoginCode(c.loginCode);
        cloud_.UsePassport(services_, c.number);
        phoneContacts_ = MakeContacts(3);
        // Has to be ready before the click: the follow-up dialog is modal, and without an answer
        // waiting for it the pump would not come back.
        ModalAnswers answers;
        answers.Close(c.followUp);
        log_.codes.clear();
        Open<shell::BackupDialog>();
        Click(L"backup");
        // These runs end by closing the window, so the test waits for that and not for the finish
        // code, which must not appear at all.
        ASSERT_TRUE(PumpUntil([&] { return !IsWindow(window_); }));
        ASSERT_EQ(answers.Answered().size(), 1u);
        EXPECT_EQ(answers.Answered()[0].windowClass, c.followUp);
        if (std::wstring(c.followUp) == L"PopupDialog") {
            EXPECT_THAT(answers.PopupTexts(), ElementsAre(L"亲，网络不给力，请稍后再试"));
        }
        EXPECT_FALSE(log_.Has(CLOUD_BACKUP_FINISHED));
        // The fake book is the same in all the cases, so an empty list also shows that no earlier
        // case sent anything.
        EXPECT_THAT(cloud_.book.imports(), IsEmpty());
    }
}

TEST_F(CloudDialogsTest, AnEmptyCloudRestoresSmsToOneHundredAndSuccess) {
    Open<shell::RestoreDialog>();
    Choose(L"contact_opt", false);
    dialog_->GetPaintManager()->SendNotify(Find(L"restore"), DUI_MSGTYPE_CLICK);  // the page turns before any post
    EXPECT_EQ(Page(L"restore_status"), shell::CloudTransferDialog::kProgressPage);
    ASSERT_TRUE(RunToEnd());
    // There is nothing to transfer, so no batch reports a step of its own and 100 is the only
    // value posted.
    EXPECT_THAT(log_.Values(CLOUD_BACKUP_PROGRESS), ElementsAre(100));
    EXPECT_EQ(static_cast<CProgressUI*>(Find(L"restore_progress_bar"))->GetValue(), 100);
    EXPECT_EQ(Text(L"msg_number"), L"0封短信");
    EXPECT_EQ(Page(L"restore_status"), shell::CloudTransferDialog::kSuccessPage);
}

TEST_F(CloudDialogsTest, CancelDuringTheContactsPassClosesWithoutFinishing) {
    phoneContacts_ = MakeContacts(45);
    std::mutex mutex;
    std::condition_variable changed;
    bool reached = false, cancelled = false;
    // Holds the worker at the contact with id 5. That is inside the first batch of 20, so nothing
    // has been sent to the cloud when the cancel arrives.
    onContact_ = [&](int32_t id) {
        if (id != 5) return;
        std::unique_lock lock(mutex);
        reached = true;
        changed.notify_all();
        // The wait lets go of the mutex, so the test thread can read reached and set cancelled.
        // The limit of 10 seconds keeps a failed test from leaving the worker stuck.
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return cancelled; });
    };
    Open<shell::BackupDialog>();
    Click(L"backup");
    // The test must keep pumping here, as the worker runs beside it and the dialog's messages are
    // handled on this thread.
    ASSERT_TRUE(PumpUntil([&] { std::lock_guard lock(mutex); return reached; }));
    Click(L"cancel");
    // The button is disabled at once, while the worker is still held, so a second cancel cannot be
    // requested.
    EXPECT_FALSE(Find(L"cancel")->IsEnabled());
    {
        std::lock_guard lock(mutex);
        cancelled = true;
    }
    changed.notify_all();
    // The lambda refers to locals of this test, so the run has to be over before they go out of
    // scope.
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(window_); }));
    EXPECT_TRUE(log_.Has(CLOUD_BACKUP_CLOSE));
    EXPECT_FALSE(log_.Has(CLOUD_BACKUP_FINISHED));
    EXPECT_THAT(cloud_.book.imports(), IsEmpty());
}

// Describes one restore: what the phone already has, how it or the link answers, how many requests
// should reach it, and the page at the end.
struct ContactsRestoreCase {
    const char* name;
    int onPhoneOnly;  // contacts of the cloud the phone already has (of 5)
    bool phoneRefuses;
    int32_t linkError;
    std::size_t requests;
    int page;
};

TEST_F(CloudDialogsTest, ContactsRestoreSendsWhatThePhoneLacksAndChecksItsAnswer) {
    const ContactsRestoreCase cases[] = {
        {"all on the phone", 5, false, 0, 0, shell::CloudTransferDialog::kSuccessPage},
        {"two missing", 3, false, 0, 1, shell::CloudTransferDialog::kSuccessPage},
        {"phone refuses", 3, true, 0, 1, shell::CloudTransferDialog::kFailurePage},
        {"link fails", 3, false, connection::ERR_CONNECTION, 1, shell::CloudTransferDialog::kFailurePage},
    };
    // The cloud copy stays the same for all the cases; only the phone's contacts and its answer
    // change.
    cloud_.StoreContacts(MakeContacts(5));
    for (const ContactsRestoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        // With 3 contacts the phone has indexes 0 to 2 of the cloud's 5, so 3 and 4 are sent. With
        // all 5 there is nothing to send, and no request is made.
        phoneContacts_ = MakeContacts(c.onPhoneOnly);
        restoreRequests_.clear();
        log_.codes.clear();
        phoneAnswer_ = [&c](const std::string&, connection::IProcessorHandler& p) {
            // A link error is reported through the error code and brings no answer. A refusal is
            // an answer that arrives but has empty meta data. Both must end on the failure page.
            if (c.linkError) p.SetErrorCode(c.linkError);
            else p.Process(0x20, 0x60, 1, 1, c.phoneRefuses ? "" : R"({"total":2,"count":2,"start":2})", "");
        };
        Open<shell::RestoreDialog>();
        Choose(L"msg_opt", false);
        Click(L"restore");
        ASSERT_TRUE(RunToEnd());
        ASSERT_EQ(restoreRequests_.size(), c.requests);
        // In the case without a request the list is empty, so its first entry may be read only
        // here.
        if (c.requests) {
            json::Array sent;
            std::istringstream in(restoreRequests_[0]);
            json::Reader::Read(sent, in);
            EXPECT_EQ(sent.Size(), 2u);
        }
        // On success the label counts all five contacts from the cloud, not the two that were
        // sent, so it is the same when the phone already had every one.
        EXPECT_EQ(Text(L"contact_number"), c.page == shell::CloudTransferDialog::kSuccessPage ? L"5个联系人" : L"失败");
        EXPECT_EQ(Page(L"restore_status"), c.page);
        DestroyWindow(window_);
        Pump();
    }
}

// The kinds that are ticked, whether the restore is run before closing, and the messages the main
// window should then get.
struct ReloadCase {
    bool contacts, sms, run;
    std::vector<PostedMessage> posted;
};

TEST_F(CloudDialogsTest, ClosingARestoreAsksThePagesOfTheChosenKindsToReload) {
    const PostedMessage smsReload(WM_SMS_EVENT, ASYNC_UM_SMS_RESTORE_STOP, 0);
    const PostedMessage contactsReload(WM_CONTACTS_EVENT, CONTACTS_RESTORE_STOP, 0);
    // With both kinds the SMS message comes before the contacts message, and the comparison
    // depends on that order. In the last case both are ticked but the dialog is closed without a
    // run, so nothing is asked to reload.
    const ReloadCase cases[] = {{false, true, true, {smsReload}},
                                {true, true, true, {smsReload, contactsReload}},
                                {true, true, false, {}}};
    for (const ReloadCase& c : cases) {
        // Removes the messages of the round before, so that each comparison sees only what this
        // dialog posted.
        mainBus_.Clear();
        log_.codes.clear();
        Open<shell::RestoreDialog>();
        Choose(L"contact_opt", c.contacts);
        Choose(L"msg_opt", c.sms);
        if (c.run) {
            Click(L"restore");
            ASSERT_TRUE(RunToEnd());
        }
        // The reload messages belong to closing the dialog, so they are compared only after the
        // window is gone.
        Click(L"closebtn");
        ASSERT_TRUE(PumpUntil([&] { return !IsWindow(window_); }));
        EXPECT_EQ(mainBus_.Messages(), c.posted);
    }
}

TEST_F(CloudDialogsTest, TheSmsPassLogsNoCredentialAndAMaskedNumber) {
    phoneSms_ = MakeSms(3);
    // Starts before the dialog opens, so lines logged while it is being set up are checked as
    // well.
    LogCapture capture;
    Open<shell::BackupDialog>();
    Click(L"backup");
    ASSERT_TRUE(RunToEnd());
    // The number is logged with its first three and last two digits only. Finding this line also
    // proves that the capture works, without which the checks below would pass on an empty log.
    EXPECT_TRUE(capture.Contains("num=139******78"));
    for (const char* secret : {kArtifact, kUid, kPassId, kCloudPassword, kNumber}) EXPECT_FALSE(capture.Contains(secret)) << secret;
}

TEST_F(CloudDialogsTest, SkinsKeepTheContract) {
    CPaintManagerUI::SetResourcePath(Utf8ToWide(StagedProgramDir().string() + "/skins/green/").c_str());
    for (const std::wstring kind : {L"backup", L"restore"}) {
        // The file and several control names are built from the kind, such as "backup.xml" with
        // "backup_status" and "backup_progress_bar", so both skins have to keep to the same
        // naming.
        SkinContract skin(kind + L".xml");
        ASSERT_TRUE(skin.Built());
        EXPECT_THAT(skin.Check({{kind + L"_status", L"TabLayout"}, {kind, L"Button"}, {L"cancel", L"Button"}, {L"done", L"Button"},
                                {L"retry", L"Button"}, {L"closebtn", L"Button"}, {L"contact_opt", L"Option"}, {L"msg_opt", L"Option"},
                                {kind + L"_progress_bar", L"Progress"}, {L"contact_number", L"Label"}, {L"msg_number", L"Label"}}),
                    IsEmpty());
        // The dialogs turn pages by index, so the number of pages in the skin has to match the
        // page constants used in the code.
        EXPECT_EQ(static_cast<CContainerUI*>(skin.Find((kind + L"_status").c_str()))->GetCount(), 4);
        // Other tests count on both options being ticked at the start, for example when they
        // switch off one kind and expect the other to remain.
        EXPECT_TRUE(static_cast<COptionUI*>(skin.Find(L"contact_opt"))->IsSelected());
        EXPECT_TRUE(static_cast<COptionUI*>(skin.Find(L"msg_opt"))->IsSelected());
    }
}

}  // namespace
