// The greeting on the summary page: what a reply shows, what signing in and out and a saved
// greeting do, the like button following the server, and the dialogs behind "comment" and
// "btnWarmTips" that wait for a signed-in user.

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <thread>

#include "cloud/passport/login.h"
#include "connection/bus/window_message_ids.h"
#include "foundation/json/reader.h"
#include "greeting_fixture.h"
#include "pages/myphone/greeting_texts.h"
#include "platform/os/encoding.h"
#include "shell/controls/popup_dialog_impl_base.h"
#include "shell/dialogs/passport_workers.h"
#include "support/modal_answers.h"
#include "support/wait_until.h"

using namespace DuiLib;

namespace kesto::test {
namespace {

constexpr const char* kGreeting = FakeGreetingRoutes::kGreetingPath;
constexpr const char* kLike = FakeGreetingRoutes::kLikePath;

// The date stays at 1418601600, so a test can wait for 2014.12.15 in the date label to know that a
// reply was taken, whatever the tip says.
std::string Greeting(const std::string& tip, const std::string& feasts = "元旦",
                     const std::string& term = "大雪") {
    return GreetingAnswer({1418601600, feasts, term, tip});
}

// The answer is set in the constructor because gtest runs it before SetUp: the route is in place
// before the fixture begins its own preparation. The other fixtures here do the same.
class ShownGreeting : public GreetingTest {
protected:
    ShownGreeting() { routes_.Greet(Greeting("早上好，今天也要加油")); }
};

TEST_F(ShownGreeting, TheReplyGivesTheMottoLocalDateFestivalAndSolarTerm) {
    // The reply comes in asynchronously, so the motto is waited for. The other labels are then
    // read at once, which also demands that one reply has filled them by the time the motto shows.
    ASSERT_TRUE(WaitText(L"MottoLabelUI", L"早上好，今天也要加油"));
    EXPECT_EQ(Text(L"DateLabelUI"), L"2014.12.15");
    EXPECT_EQ(Text(L"NationalFestivalLabelUI"), L"元旦");
    EXPECT_EQ(Text(L"LunarLabelUI"), L"大雪");
    // A fatal check, since the next line indexes the first request.
    ASSERT_EQ(Requests(kGreeting).size(), 1u);
    EXPECT_EQ(Requests(kGreeting)[0].query, "user=");  // nobody has signed in yet
}

TEST_F(ShownGreeting, TheWarmTipsButtonSitsBehindTheTextWithTheSizeItLacksInTheSkin) {
    ASSERT_TRUE(WaitText(L"MottoLabelUI", L"早上好，今天也要加油"));
    CControlUI* button = Find(L"btnWarmTips");
    // Kept as a number before the greeting changes: the same button is read again below and must
    // have moved left by then.
    const int longLeft = button->GetFixedXY().cx;
    // The skin gives this button no size of its own, so the 17 by 13 fallback applies.
    // NoWidthGets17 and NoHeightGets13 in the texts test cover the same rule on plain values.
    EXPECT_EQ(button->GetFixedWidth(), 17);
    EXPECT_EQ(button->GetFixedHeight(), 13);
    EXPECT_EQ(button->GetFixedXY().cy, 14);  // not on the label's top: stays at its height
    routes_.Greet(Greeting("早"));
    // The message that a greeting was saved makes the page fetch again, which is how the tests
    // here bring in a second reply without signing in.
    Post(ASYNC_UM_WARM_TIP_SAVED);
    ASSERT_TRUE(WaitText(L"MottoLabelUI", L"早"));
    EXPECT_LT(button->GetFixedXY().cx, longLeft);
    EXPECT_GT(button->GetFixedXY().cx, 12);  // one character and one text height
    EXPECT_EQ(button->GetFixedWidth(), 17);
}

TEST_F(ShownGreeting, SigningInRefetchesWithThePassIdAndShowsThatUsersLikeStateSigningOutRestores) {
    ASSERT_TRUE(WaitText(L"MottoLabelUI", L"早上好，今天也要加油"));
    // This answer is for the pass id alone. The one for a user who is not signed in stays as the
    // fixture set it, and both it and likedBy_ must be ready before SignIn sends its requests.
    routes_.Greet(Greeting("李，欢迎回来"), kPassId);
    likedBy_ = kAccount;
    SignIn();
    ASSERT_TRUE(WaitText(L"MottoLabelUI", L"李，欢迎回来"));
    // The button reads "反悔" (take it back) once the user has liked the app and "点赞" (like)
    // otherwise, and its picture changes along with the text.
    ASSERT_TRUE(WaitText(L"like", L"反悔"));
    EXPECT_EQ(CDuiString(Find(L"like")->GetBkImage()), L"btn_regret_nor.png");
    // The two requests name the user differently: the greeting goes by the pass id, the like state
    // by the account. Mixing them up would still produce requests, so both queries are checked.
    EXPECT_EQ(Requests(kGreeting).back().query, std::string("user=") + kPassId);
    EXPECT_EQ(Requests("/operation/api/recommendone").back().query, std::string("user=") + kAccount);

    // None of the three checks after SignOut waits for a text, so the earlier greeting and the
    // plain like button must be back as soon as it returns.
    SignOut();
    EXPECT_EQ(Text(L"MottoLabelUI"), L"早上好，今天也要加油");
    EXPECT_EQ(Text(L"like"), L"点赞");
    EXPECT_EQ(CDuiString(Find(L"like")->GetBkImage()), L"btn_like_nor.png");
}

TEST_F(ShownGreeting, ARestartDoesNotWaitForTheOldRequestWhoseLateReplyIsDropped) {
    ASSERT_TRUE(WaitText(L"MottoLabelUI", L"早上好，今天也要加油"));
    // The server keeps the next greeting request unanswered until Release, which makes the order
    // of the two replies certain: the older request is answered last.
    routes_.HoldNext(Greeting("旧的问候"));
    Post(ASYNC_UM_WARM_TIP_SAVED);
    ASSERT_TRUE(WaitRequests(kGreeting, 2));  // the second worker's request is held by the server
    routes_.Greet(Greeting("新的问候"));
    Post(ASYNC_UM_WARM_TIP_SAVED);
    // If the restart waited for the old worker, this text could not appear, because that worker is
    // stuck until Release below.
    EXPECT_TRUE(WaitText(L"MottoLabelUI", L"新的问候"));  // while the old one still waits
    routes_.Release();
    // Gives the released old reply time to reach the page. Without the pause the last check could
    // pass before the late text had any chance to overwrite the new one.
    Settle(500);
    EXPECT_EQ(Text(L"MottoLabelUI"), L"新的问候");
}

struct IgnoredCase {
    const char* name;
    std::string reply;
};

// Found by gtest through the argument's namespace. It prints the case by its name instead of
// dumping the bytes of the struct.
void PrintTo(const IgnoredCase& c, std::ostream* os) { *os << c.name; }

class IgnoredReplies : public GreetingTest, public testing::WithParamInterface<IgnoredCase> {
protected:
    // GetParam may be used in the constructor, as gtest sets the parameter before it creates the
    // fixture.
    IgnoredReplies() { routes_.Greet(GetParam().reply); }
};

TEST_P(IgnoredReplies, LeaveTheSkinsTextAndTodaysDate) {
    // Nothing on the page marks an ignored reply, so the test first sees the request at the server
    // and then lets the page settle. Checking the labels earlier would prove nothing.
    ASSERT_TRUE(WaitRequests(kGreeting, 1));
    Settle();
    EXPECT_EQ(Text(L"MottoLabelUI"), kSkinMotto);
    // The label is only compared with the reply's date and checked for not being empty, so the
    // test does not depend on the day it runs.
    EXPECT_NE(Text(L"DateLabelUI"), L"2014.12.15");
    EXPECT_FALSE(Text(L"DateLabelUI").empty());
    EXPECT_TRUE(Text(L"NationalFestivalLabelUI").empty());
}

// The first reply is well formed and carries a full greeting, so the code 1001 alone must keep it
// off the page. The second cannot be parsed at all.
INSTANTIATE_TEST_SUITE_P(
    Greeting, IgnoredReplies,
    testing::Values(IgnoredCase{"Code1001", GreetingAnswer({1418601600, "元旦", "", "不该出现"}, 1001)},
                    IgnoredCase{"NotJson", "<html>维护中</html>"}),
    [](const testing::TestParamInfo<IgnoredCase>& info) { return std::string(info.param.name); });

// A greeting cut to its room ends with "…" and can be read whole in its tooltip; one shown whole
// has none.
class LongTip : public GreetingTest {
protected:
    // 26 characters of two GB18030 bytes each make 52 bytes, well over the 30 that a greeting may
    // take.
    static constexpr const char* kLong = "今天的风很温柔，愿你把每一个平凡的日子过成喜欢的样子";
    LongTip() { routes_.Greet(Greeting(kLong)); }
};

TEST_F(LongTip, ACutGreetingHasTheWholeTextAsTooltip) {
    const std::wstring cut = pages::CutGreeting(kLong);
    // Makes sure that the sample really is cut. If the limit grew beyond it, the tooltip check
    // below would no longer test a cut greeting.
    ASSERT_EQ(cut.back(), L'\u2026');
    ASSERT_TRUE(WaitText(L"MottoLabelUI", cut));
    const std::wstring whole = platform::DecodeToWide(kLong, platform::Charset::Utf8);
    EXPECT_EQ(std::wstring(Find(L"MottoLabelUI")->GetToolTip().c_str()), whole);
    // A short greeting after a long one: the tooltip has to be cleared, or it would still show the
    // previous text.
    routes_.Greet(Greeting("早上好"));
    Post(ASYNC_UM_WARM_TIP_SAVED);
    ASSERT_TRUE(WaitText(L"MottoLabelUI", L"早上好"));
    EXPECT_EQ(std::wstring(Find(L"MottoLabelUI")->GetToolTip().c_str()), L"");
}

class EmptyTip : public GreetingTest {
protected:
    // An empty tip for the user who is not signed in and a real one for the pass id, so signing in
    // changes the motto and signing out has to undo it.
    EmptyTip() {
        routes_.Greet(Greeting(""));
        routes_.Greet(Greeting("李，欢迎回来"), kPassId);
    }
};

TEST_F(EmptyTip, ShowsTheSkinsTextAndSigningOutLaterRestoresIt) {
    // The motto cannot tell that the reply came, since an empty tip leaves the skin's text
    // standing. The date label does change, so it is the one waited for.
    ASSERT_TRUE(WaitText(L"DateLabelUI", L"2014.12.15"));
    EXPECT_EQ(Text(L"MottoLabelUI"), kSkinMotto);
    SignIn();
    ASSERT_TRUE(WaitText(L"MottoLabelUI", L"李，欢迎回来"));
    SignOut();
    // What comes back is the skin's text, neither an empty label nor the greeting of the user who
    // left.
    EXPECT_EQ(Text(L"MottoLabelUI"), kSkinMotto);
}

class MarkupTip : public GreetingTest {
protected:
    // Text that would turn into a colour and bold type if the label read markup. It must come out
    // character by character.
    MarkupTip() { routes_.Greet(Greeting("{c #FF0000}<b>红</b>")); }
};

TEST_F(MarkupTip, ServerTextsAreShownAsTheyStand) {
    ASSERT_TRUE(WaitText(L"MottoLabelUI", L"{c #FF0000}<b>红</b>"));
    EXPECT_FALSE(Find<CLabelUI>(L"MottoLabelUI")->IsShowHtml());
}

// The like button, for a signed-in user.
class Likes : public GreetingTest {
protected:
    void SetUp() override {
        // The base SetUp goes first because Page() is used below. The login is made on the CLogin
        // singleton directly, without the dialog, and a failure here keeps the test body from
        // running.
        GreetingTest::SetUp();
        ASSERT_EQ(cloud::CLogin::GetInstance().Login(kAccount, "pw", false), 0);
        shell::TheOneAppInfo app;
        app.appId = "a1";
        Page().Greeting().SetTheOneApp(app);
    }
    // The like request's app, user and flag.
    std::string Body(size_t i) {
        json::Object object;
        std::istringstream in(Requests(kLike).at(i).body);
        json::Reader::Read(object, in);
        return object["app_id"].AsString().Value() + " " + object["user"].AsString().Value() + " " +
               (object["like"].AsBoolean().Value() ? "like" : "take back");
    }
};

// The text on the button decides what a click asks for: "点赞" sends like as true, "反悔" sends it as
// false. The second click therefore has to wait until the first reply has turned the button.
TEST_F(Likes, ALikeAndItsTakingBackFollowTheServer) {
    Click(L"like");
    ASSERT_TRUE(WaitText(L"like", L"反悔"));
    EXPECT_EQ(Body(0), "a1 13800001234 like");
    Click(L"like");
    ASSERT_TRUE(WaitText(L"like", L"点赞"));
    EXPECT_EQ(Body(1), "a1 13800001234 take back");
}

TEST_F(Likes, ALikeTheServerRefusesKeepsTheButton) {
    for (const char* reply : {R"({"code":1001})", "<html/>"}) {
        routes_.AnswerLikes(reply);
        // Requests add up over the loop, so each round waits for one more than it found: 1 in the
        // first, 2 in the second.
        const size_t before = Requests(kLike).size();
        Click(L"like");
        ASSERT_TRUE(WaitRequests(kLike, before + 1));
        Settle();
        EXPECT_EQ(Text(L"like"), L"点赞") << reply;
    }
}

// The second click comes before the first answer has turned the button, so it is one more like and
// not a taking back. Both bodies say "like".
TEST_F(Likes, TwoQuickLikesBothReadTheButtonAtTheirClick) {
    Click(L"like");
    Click(L"like");
    ASSERT_TRUE(WaitRequests(kLike, 2));
    EXPECT_TRUE(WaitText(L"like", L"反悔"));
    EXPECT_EQ(Body(0), "a1 13800001234 like");
    EXPECT_EQ(Body(1), "a1 13800001234 like");
}

// The program's shutdown joins a like request still on its way, as it does the dialogs' requests.
TEST_F(Likes, TheShutdownWaitsForALikeOnItsWay) {
    routes_.HoldNextLike();
    Click(L"like");
    ASSERT_TRUE(WaitRequests(kLike, 1));
    std::atomic<bool> joined{false};
    // The join runs on a thread of its own because it blocks while the request is held: on the
    // test's thread, Release would never be reached. The flag is atomic as it is set there and
    // read here.
    std::thread shutdown([&] {
        shell::JoinPassportWorkers();
        joined = true;
    });
    // Half a second without the join ending shows that it waits. This check and the one after
    // Release are EXPECTs, as an ASSERT would return before shutdown.join(), and destroying a
    // thread that is still joinable ends the program.
    EXPECT_FALSE(WaitUntil([&] { return joined.load(); }, std::chrono::milliseconds(500)));
    routes_.Release();
    EXPECT_TRUE(WaitUntil([&] { return joined.load(); }, std::chrono::seconds(15)));
    shutdown.join();
}

class SignedOut : public GreetingTest {};

TEST_F(SignedOut, LikeOnlyAsksForASignIn) {
    ModalAnswers answers;
    // The answer must be queued before the click: the dialog is modal, so Click returns only after
    // it has been closed.
    answers.Close(L"LoginDialog");
    Click(L"like");
    ASSERT_EQ(answers.Answered().size(), 1u);
    EXPECT_EQ(answers.Answered()[0].windowClass, L"LoginDialog");
    Settle();
    EXPECT_TRUE(Requests(kLike).empty());
}

struct DialogCase {
    const wchar_t* button;
    const wchar_t* dialogClass;
};

void PrintTo(const DialogCase& c, std::ostream* os) { *os << WideToUtf8(c.button); }

// The tips dialog reads its members of the same greeting reply.
class SignInFirst : public GreetingTest, public testing::WithParamInterface<DialogCase> {
protected:
    SignInFirst() { routes_.Greet(Greeting("你好")); }
};

TEST_P(SignInFirst, AClosedSignInOpensNothingMore) {
    ModalAnswers answers;
    answers.Close(L"LoginDialog");
    // Queued although it should stay unused: if the dialog did open, it would be closed and
    // counted, and the test would fail on the count instead of hanging.
    answers.Close(GetParam().dialogClass);
    Click(GetParam().button);
    ASSERT_EQ(answers.Answered().size(), 1u);
    EXPECT_EQ(answers.Answered()[0].windowClass, L"LoginDialog");
    EXPECT_EQ(answers.Pending(), 1u);  // the dialog's answer was never needed
}

// The user types the account and password into the sign-in dialog and presses "sign_in"; the
// flag tells that it happened (and that the timeout source is gone).
gboolean SignInThroughTheDialog(gpointer pressed) {
    // Runs on each tick of a GLib timeout. Until the sign-in window exists and has its "sign_in"
    // control it returns G_SOURCE_CONTINUE and so tries again on the next tick.
    const HWND dialog = FindWindow(L"LoginDialog", nullptr);
    CWindowWnd* window = dialog ? CWindowWnd::FromHandle(dialog) : nullptr;
    CPaintManagerUI* pm = window ? window->GetPaintManager() : nullptr;
    if (!pm || !pm->FindControl(L"sign_in")) return G_SOURCE_CONTINUE;
    pm->FindControl(L"account")->SetText(L"13800001234");
    pm->FindControl(L"password")->SetText(L"pw");
    pm->SendNotify(pm->FindControl(L"sign_in"), DUI_MSGTYPE_CLICK);
    *static_cast<bool*>(pressed) = true;
    return G_SOURCE_REMOVE;
}

TEST_P(SignInFirst, ASuccessfulSignInOpensTheDialog) {
    ModalAnswers answers;
    answers.Close(GetParam().dialogClass);
    bool pressed = false;
    // Click is held up by the modal sign-in, so the typing has to come from a timer that runs
    // while the dialog is open.
    const guint filler = g_timeout_add(20, &SignInThroughTheDialog, &pressed);
    Click(GetParam().button);
    // Needed only when the callback never pressed the button: a source that removed itself must
    // not be removed twice, and one left running would later write to a local variable that is
    // gone.
    if (!pressed) g_source_remove(filler);
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(cloud::CLogin::GetInstance().IsLoggedIn());
    // The sign-in was closed by the timer's click and not by ModalAnswers, so only the dialog
    // behind the button is counted.
    ASSERT_EQ(answers.Answered().size(), 1u);
    EXPECT_EQ(answers.Answered()[0].windowClass, GetParam().dialogClass);

    answers.Close(GetParam().dialogClass);
    Click(GetParam().button);  // now signed in: straight to the dialog
    ASSERT_EQ(answers.Answered().size(), 2u);
    EXPECT_EQ(answers.Answered()[1].windowClass, GetParam().dialogClass);
}

// The sign-in, the comment dialog and the tips have nothing to do with the phone: its going
// (which closes the popups that depend on it) leaves each of them open.
TEST_P(SignInFirst, TheSignInAndTheDialogStayWhenThePhoneGoes) {
    const auto phoneGoes = [] { shell::PopupDialogImplBase::CloseAllPopups(); };
    ModalAnswers answers;
    // The sign-in is closed without an account, so the user is still signed out and the second
    // click below has to go through the sign-in again.
    answers.CloseAfterEvent(L"LoginDialog", phoneGoes);
    Click(GetParam().button);
    ASSERT_EQ(answers.Answered().size(), 1u);
    EXPECT_TRUE(answers.Answered()[0].outlived) << "the sign-in closed with the phone";

    answers.CloseAfterEvent(GetParam().dialogClass, phoneGoes);
    bool pressed = false;
    const guint filler = g_timeout_add(20, &SignInThroughTheDialog, &pressed);
    Click(GetParam().button);
    if (!pressed) g_source_remove(filler);
    ASSERT_EQ(answers.Answered().size(), 2u);
    EXPECT_EQ(answers.Answered()[1].windowClass, GetParam().dialogClass);
    EXPECT_TRUE(answers.Answered()[1].outlived) << "the dialog closed with the phone";
}

INSTANTIATE_TEST_SUITE_P(Greeting, SignInFirst,
                         testing::Values(DialogCase{L"comment", L"CommentDialog"},
                                         DialogCase{L"btnWarmTips", L"WarmTipsDialog"}),
                         [](const testing::TestParamInfo<DialogCase>& info) {
                             // The names follow the order of the Values above, so a new or moved
                             // case has to be matched here.
                             return info.index == 0 ? "Comment" : "WarmTips";
                         });

}  // namespace
}  // namespace kesto::test
