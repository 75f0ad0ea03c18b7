// The feedback dialog: when "submit" is enabled, the record's members in order, the ticked types
// and the signature, the server's answer told (taken: the dialog closes; not: it stays to try
// again), and the record reaching the assistant server.

#include "foundation/json/reader.h"
#include "foundation/text/digest.h"
#include "platform/os/network_state.h"
#include "platform/ui/UIlib.h"
#include "services/reports/statistics_report.h"
#include "shell/app/app_context_steps.h"
#include "shell/controls/shell_controls.h"
#include "shell/dialogs/passport_workers.h"
#include "shell/dialogs/user_feedback_dialog.h"
#include "support/modal_answers.h"
#include "support/fake_http/fake_http_server.h"
#include "support/fake_http/silent_server.h"
#include "support/temp_dirs.h"
#include "support/wait_until.h"

#include <gmock/gmock.h>

#include <atomic>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>

using namespace DuiLib;
using namespace kesto;
using namespace kesto::test;
using testing::ElementsAre;

namespace {

// Opens the feedback dialog with known facts and follows one report from the typed fields to the
// text that is posted. Most tests replace the post with a function that stores address and body
// and answers as the test decides, so no network is used. The post runs on a worker and its
// outcome returns as a window message, which is why Click joins the workers and then drains the
// queue. The last tests use real pieces instead: the program's own post against a silent server,
// the settings loader, and the statistics reporter against a fake server.
constexpr const char* kSigning = "test_sign_12";

// What the program knows without asking: no phone, the OS name and the version.
shell::FeedbackRecord Facts() {
    shell::FeedbackRecord record;
    // The expected signatures below spell out these two values again, so a change here must be
    // made there too.
    record.pcOs = "Debian 12";
    record.version = "V2.3.0.0";
    return record;
}

class FeedbackTest : public testing::Test {
protected:
    void SetUp() override {
        shell::RegisterShellControls();
        UseHeadlessBackend();
        CPaintManagerUI::SetInstancePath(Utf8ToWide(StagedProgramDir().string() + "/").c_str());
    }
    void TearDown() override {
        // A test may have closed the window already, by a taken submit or by the close button.
        if (IsWindow(window_)) DestroyWindow(window_);
        while (bus::PumpPendingMessages()) {
        }
    }
    void Open(shell::FeedbackRecord facts = Facts()) {
        dialog_ = new shell::UserFeedbackDialog(
            [this](std::string url, std::string body) {
                // Runs on the worker thread, hence the lock here and the atomic answer. The tests
                // read the stored reports without the lock, which holds because Click has joined
                // the worker by then.
                std::lock_guard lock(sentMutex_);
                sent_.emplace_back(url, body);
                return taken_.load();
            },
            "http://127.0.0.1:9", kSigning, facts);
        shell::PopupDialogImplBase::ShowPopup(0, dialog_, false);
        window_ = dialog_->GetHWND();
        ASSERT_TRUE(IsWindow(window_));
    }
    CControlUI* Find(const wchar_t* name) { return dialog_->GetPaintManager()->FindControl(name); }
    void Tick(const wchar_t* box) { static_cast<CCheckBoxUI*>(Find(box))->Selected(true); }
    // Joining has to come before pumping: only once the worker has ended is its result sure to be
    // in the queue. After this returns the dialog may be gone, so callers check the window handle
    // before they touch dialog_.
    void Click(const wchar_t* name) {
        dialog_->GetPaintManager()->SendNotify(Find(name), DUI_MSGTYPE_CLICK);
        shell::JoinPassportWorkers();  // the submit's post
        while (bus::PumpPendingMessages()) {
        }
    }

    shell::UserFeedbackDialog* dialog_ = nullptr;
    HWND window_ = 0;
    std::mutex sentMutex_;
    std::vector<std::pair<std::string, std::string>> sent_;
    std::atomic<bool> taken_{true};  // what the server answers
};

// Relies on the reader keeping members in the order of the text, so the result can be compared as
// a sequence.
std::vector<std::string> MemberNames(const std::string& body) {
    json::Object object;
    std::istringstream in(body);
    json::Reader::Read(object, in);
    std::vector<std::string> names;
    for (auto it = object.Begin(); it != object.End(); ++it) names.push_back(it->name);
    return names;
}

TEST_F(FeedbackTest, SubmitNeedsATypeOrAText) {
    Open();
    CControlUI* submit = Find(L"submit");
    EXPECT_FALSE(submit->IsEnabled());
    CControlUI* text = Find(L"feedback_edit");
    dialog_->GetPaintManager()->SetFocus(text);
    // Only the character message adds text. The key-up completes the key press as real typing
    // would and leaves the box at the single character.
    InjectInput(window_, WM_CHAR, L'好', 0);
    InjectInput(window_, WM_KEYUP, L'A', 0);
    while (bus::PumpPendingMessages()) {
    }
    EXPECT_EQ(std::wstring(text->GetText()), L"好");
    EXPECT_TRUE(submit->IsEnabled());
}

TEST_F(FeedbackTest, TickingATypeEnablesSubmit) {
    Open();
    Tick(L"type4");
    EXPECT_TRUE(Find(L"submit")->IsEnabled());
    // With the text box empty, taking the only tick away must disable submit again, so the state
    // is worked out on each change and not just switched on once.
    static_cast<CCheckBoxUI*>(Find(L"type4"))->Selected(false);
    EXPECT_FALSE(Find(L"submit")->IsEnabled());
}

TEST_F(FeedbackTest, RecordMembersInOrderWithTheTickedTypesAndTheSignature) {
    Open();
    Tick(L"type0");
    Tick(L"type8");
    Find(L"phone")->SetText(L"13800000000");
    Find(L"email")->SetText(L"a@b.cn");
    Find(L"feedback_edit")->SetText(L"连不上");
    // Must exist before the click, since the notice opens while Click is still running and needs
    // someone to press its button.
    ModalAnswers answers;
    answers.PressButton(L"PopupDialog", L"btnYes");
    Click(L"submit");
    EXPECT_EQ(answers.PopupTexts(), std::vector<std::wstring>{shell::UserFeedbackDialog::kSentText});
    EXPECT_FALSE(IsWindow(window_));
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].first, "http://127.0.0.1:9/service/api/comment");
    const std::string& body = sent_[0].second;
    EXPECT_THAT(MemberNames(body),
                ElementsAre("pid", "vid", "pc_os", "kesto_version", "phone", "email", "comments", "comments_type", "md5"));
    json::Object object;
    std::istringstream in(body);
    json::Reader::Read(object, in);
    const json::Array& types = object["comments_type"].AsConstArray();
    ASSERT_EQ(types.Size(), 2u);
    // The record numbers the types from 1 while the boxes are named from 0: type0 gives "1" and
    // type8 gives "9". They are written as strings, not numbers.
    EXPECT_EQ(types.Begin()->AsConstString().Value(), "1");
    EXPECT_EQ(std::next(types.Begin())->AsConstString().Value(), "9");
    EXPECT_EQ(object["pid"].AsConstString().Value(), "");
    EXPECT_EQ(object["comments"].AsConstString().Value(), "连不上");
    // The signature covers the OS name, the version and the signing text, joined without
    // separators and hashed to upper-case hex. The phone, email and comment typed above do not
    // enter it.
    EXPECT_EQ(object["md5"].AsConstString().Value(), Md5Hex(std::string("Debian 12V2.3.0.0") + kSigning, HexCase::kUpper));
}

// A feedback the server did not take is told, and the dialog stays with what was typed and its
// submit enabled, to try again.
TEST_F(FeedbackTest, AFeedbackTheServerDidNotTakeIsToldAndCanBeSentAgain) {
    // The stored function reads this when the report is posted, so it only has to be set before
    // the click.
    taken_ = false;
    Open();
    Tick(L"type2");
    Find(L"feedback_edit")->SetText(L"闪退");
    ModalAnswers answers;
    answers.PressButton(L"PopupDialog", L"btnYes");
    Click(L"submit");
    EXPECT_EQ(answers.PopupTexts(), std::vector<std::wstring>{shell::UserFeedbackDialog::kNotSentText});
    // Stops the test if the dialog has closed, because the checks that follow look up controls
    // through dialog_.
    ASSERT_TRUE(IsWindow(window_));
    EXPECT_EQ(std::wstring(Find(L"feedback_edit")->GetText()), L"闪退");
    EXPECT_TRUE(Find(L"submit")->IsEnabled());
    EXPECT_EQ(sent_.size(), 1u);
}

TEST_F(FeedbackTest, CloseSendsNothing) {
    Open();
    // A tick makes the report ready to send, so an empty list afterwards shows that closing drops
    // it and not that there was nothing to send.
    Tick(L"type1");
    Click(L"closebtn");
    EXPECT_FALSE(IsWindow(window_));
    EXPECT_TRUE(sent_.empty());
}

// A report sent by the program's own post to a server that takes it and never answers: the
// program's shutdown aborts the post instead of waiting for it.
TEST_F(FeedbackTest, TheShutdownAbortsAReportTheServerNeverAnswers) {
    SilentServer server;
    // Built here instead of through Open, which would put in the storing function and a fixed
    // address.
    dialog_ = new shell::UserFeedbackDialog(&shell::UserFeedbackDialog::PostReport, server.Url(), kSigning, Facts());
    shell::PopupDialogImplBase::ShowPopup(0, dialog_, false);
    window_ = dialog_->GetHWND();
    ASSERT_TRUE(IsWindow(window_));
    Tick(L"type2");
    // Click is not used, as it would wait for the worker, and this server never lets the post
    // finish by itself.
    dialog_->GetPaintManager()->SendNotify(Find(L"submit"), DUI_MSGTYPE_CLICK);
    // Waits until the report has arrived, so the shutdown below meets a post that is truly under
    // way.
    ASSERT_TRUE(server.Take(std::chrono::seconds(10)));

    // Runs on another thread so that the test can measure the wait. Called directly, a shutdown
    // that failed to abort would hang the test instead of failing it.
    auto shutdown = std::async(std::launch::async, [] { shell::ProgramSteps().JoinSignInWorkers(); });
    const bool ended = shutdown.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    // Has to come before get(), which would otherwise block for as long as the post does. The
    // verdict was taken above, so hanging up cannot turn a late shutdown into a pass.
    server.HangUp();  // what the shutdown still waits for ends now
    shutdown.get();
    EXPECT_TRUE(ended);
}

TEST(FeedbackSettings, SigningTextComesFromTheSettings) {
    TempDir folder;
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before it is loaded. A folder that does not exist gives an empty text, not an error.
    std::ofstream(folder / "services.ini") << "[Feedback]\nSigningText=abcdefghijkl\n";
    EXPECT_EQ(shell::LoadFeedbackSigningText(folder.path()), "abcdefghijkl");
    EXPECT_EQ(shell::LoadFeedbackSigningText(folder.path() / "none"), "");
}

// Through the statistics reporter to the assistant server.
TEST(FeedbackReport, ReachesTheServer) {
    // Fixed network facts replace the machine's own, so the result does not depend on where the
    // test runs. The setting is global and is put back at the end.
    const auto previous = platform::SetNetworkInfo(
        std::make_shared<platform::FixedNetworkInfo>(true, platform::MacAddress{0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}));
    FakeHttpServer server;
    server.route("/service/api/comment", FakeResponse{200, {}, "{}"});
    services::ReportSettings settings;
    settings.serverAddress = server.url("");
    settings.signingConstant = "unused_here";
    settings.currentPhone = [] { return std::optional<services::PhoneIds>(); };
    services::StatisticsReport reporter(settings);
    shell::FeedbackRecord record = Facts();
    record.comments = "好";
    record.types = {0};
    reporter.AddReport(server.url("/service/api/comment"), shell::FeedbackJson(record, kSigning));
    // The report is sent in the background, so the test polls for up to ten seconds. The next
    // check then wants exactly one request, where this one accepts one or more.
    test::WaitUntil([&] { return server.requestCount() >= 1; }, std::chrono::seconds(10),
                    std::chrono::milliseconds(5));
    ASSERT_EQ(server.requestCount(), 1u);
    const auto request = server.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/service/api/comment");
    // The signature is the one made with the dialog's signing text; the reporter's own constant,
    // set above to another value, plays no part in it.
    EXPECT_THAT(request.body, testing::HasSubstr(Md5Hex(std::string("Debian 12V2.3.0.0") + kSigning, HexCase::kUpper)));
    EXPECT_THAT(request.body, testing::HasSubstr("\"pid\" : \"\""));
    platform::SetNetworkInfo(previous);
}

}  // namespace
