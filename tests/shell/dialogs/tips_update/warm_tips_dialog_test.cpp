// The greeting tips dialog against the fake assistant server: what a load shows, how a failed load
// ends, when "save" is enabled, what a save sends and what it reports.

#include "shell/dialogs/warm_tips_dialog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "connection/bus/window_message_ids.h"
#include "connection/driver/cloud_driver_manager.h"
#include "dialog_fixture.h"
#include "foundation/json/reader.h"
#include "support/log_capture.h"
#include "support/modal_answers.h"

namespace kesto::test {
namespace {

using namespace DuiLib;
using shell::CWarmTipsDialog;

// The dialog uses this text twice: as the placeholder of an empty edit and as the message in
// "labSta" when a text is too long to save.
constexpr wchar_t kHint[] = L"不能输入超过15个字符...";
const FakeTip kMorning{11, "06-00", "11-59", "早上好"};
const FakeTip kAfternoon{12, "12-00", "18-59", "下午好"};
const FakeTip kEvening{13, "19-00", "5-59", "晚上好"};

// The dialog asks for its settings when it opens, so a test has to route the load answer before it
// calls OpenLoaded.
class WarmTipsDialogTest : public DialogTest {
protected:
    // Opens the dialog and waits until the settings are shown (the check boxes are enabled).
    HWND OpenLoaded() {
        HWND h = Open(new CWarmTipsDialog());
        // Meant for loads that succeed; after a failed one the dialog closes itself and there is
        // no check box left to ask.
        EXPECT_TRUE(WaitFor([&] { return Control(h, L"chkCustom")->IsEnabled(); }));
        return h;
    }
    static bool Checked(HWND h, const wchar_t* name) { return static_cast<CCheckBoxUI*>(Control(h, name))->GetCheck(); }
    static bool Enabled(HWND h, const wchar_t* name) { return Control(h, name)->IsEnabled(); }
    static void SelectSlot(HWND h, int slot) { static_cast<CComboUI*>(Control(h, L"cbxTime"))->SelectItem(slot); }
    // Clicks into the edit and types at the end of its text.
    static void TypeIntoEdit(HWND h, const std::wstring& text) {
        // The click gives the edit the focus, which takes the hint away, and End puts the caret
        // behind the loaded text: typing "!" turns "早上好" into "早上好!".
        ClickControl(h, L"edtAutoText");
        Key(h, VK_END);
        Type(h, text);
        Pump();
    }
    // The save request's body as JSON.
    json::Object SavedBody() {
        // Takes the last save, so a test that saves several times sees the current one. Without
        // any save the object stays empty.
        const auto saves = Requests(kTipsSavePath);
        json::Object body;
        if (saves.empty()) return body;
        std::istringstream in(saves.back().body);
        json::Reader::Read(body, in);
        return body;
    }
};

TEST_F(WarmTipsDialogTest, LoadShowsTheFirstThreeElementsThatNameASlot) {
    AnswerLoads(TipsAnswer(2, {kMorning, {14, "19-00", "05-59", "晚安"}, kAfternoon, kEvening}));
    // Must exist before the dialog opens, so that it covers the load request, whose query carries
    // the user's PassID.
    LogCapture log;
    const HWND h = OpenLoaded();
    const auto loads = Requests(kTipsLoadPath);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].method, "GET");
    // The PassID "P 1+x" shows the encoding: the space becomes "+", and the real plus becomes
    // "%2B" so that it is not read as a space.
    EXPECT_EQ(loads[0].query, "user=P+1%2Bx");
    EXPECT_TRUE(Checked(h, L"chkCustom"));
    EXPECT_FALSE(Checked(h, L"chkAutoUpdate"));
    EXPECT_TRUE(Enabled(h, L"edtAutoText"));
    EXPECT_TRUE(Enabled(h, L"cbxTime"));
    // What is shown equals what was loaded, so there is nothing to save yet.
    EXPECT_FALSE(Enabled(h, L"save"));
    EXPECT_EQ(TextOf(h, L"labSta"), L"");
    const std::wstring shown[] = {L"早上好", L"下午好", kHint};  // "05-59" skipped, the fourth not read
    for (int slot = 0; slot < 3; ++slot) {
        SelectSlot(h, slot);
        EXPECT_EQ(TextOf(h, L"edtAutoText"), shown[slot]) << slot;
    }
    EXPECT_EQ(static_cast<CEditUI*>(Control(h, L"edtAutoText"))->GetMaxChar(), 15u);
    // The PassID must stay out of the log both as it is and in its encoded form.
    EXPECT_FALSE(log.Contains(kPassId));
    EXPECT_FALSE(log.Contains("P+1%2Bx"));
    ClickControl(h, L"close");
    EXPECT_FALSE(IsWindow(h));
}

TEST_F(WarmTipsDialogTest, FailedLoadShowsTheNoticeAndCloses) {
    struct Case {
        const char* what;
        std::string answer;
        int status;
        bool serverConfigured;
    };
    // The last two cases carry an answer that would load by itself, so the status or the missing
    // address alone makes them fail.
    const std::vector<Case> cases{
        {"not JSON", "<html>busy</html>", 200, true},
        {"another code", TipsAnswer(1, {kMorning}, 1001), 200, true},
        {"no user_tips", "{\"code\":1000,\"data\":{\"type\":1}}", 200, true},
        {"HTTP 500", TipsAnswer(1, {kMorning}), 500, true},
        {"no assistant server", TipsAnswer(1, {kMorning}), 200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnswerLoads(c.answer, c.status);
        if (!c.serverConfigured) connection::SetAssistantServerAddress("");
        const size_t before = Requests(kTipsLoadPath).size();
        ModalAnswers answers;
        // Arranged before the dialog opens, because the notice may come up while Open is still
        // pumping and then waits for its button.
        answers.PressButton(L"PopupDialog", L"btnYes");
        const HWND h = Open(new CWarmTipsDialog());
        EXPECT_TRUE(WaitFor([&] { return !IsWindow(h); }));
        EXPECT_EQ(answers.PopupTexts(), std::vector<std::wstring>{L"亲， 网络不给力, 请重试"});
        // Without a server address the load fails before anything is sent, so the count stays as
        // it was.
        EXPECT_EQ(Requests(kTipsLoadPath).size(), before + (c.serverConfigured ? 1 : 0));
        // Puts the address back for the next case.
        connection::SetAssistantServerAddress(server().url(""));
    }
}

TEST_F(WarmTipsDialogTest, CustomToAutomaticSendsTypeOneWithNoSlotsThenReloads) {
    AnswerLoads(TipsAnswer(2, {kMorning, kAfternoon, kEvening}));
    const HWND h = OpenLoaded();
    // The two check boxes exclude each other, and in automatic mode the slot picker and the edit
    // are locked.
    ClickControl(h, L"chkAutoUpdate");
    EXPECT_TRUE(Checked(h, L"chkAutoUpdate"));
    EXPECT_FALSE(Checked(h, L"chkCustom"));
    EXPECT_TRUE(Enabled(h, L"save"));  // only the mode differs
    EXPECT_FALSE(Enabled(h, L"edtAutoText"));
    EXPECT_FALSE(Enabled(h, L"cbxTime"));

    // The save and the reload answer late, so that what the dialog shows meanwhile can be seen.
    const std::string automatic = TipsAnswer(1, {kMorning, kAfternoon, kEvening});
    const auto late = [](std::string body) {
        // The body is captured by value because the route keeps this handler after late() has
        // returned.
        return [body](const RecordedRequest&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            return FakeResponse{200, {}, body};
        };
    };
    server().route(kTipsSavePath, late("{\"code\":1000,\"data\":{}}"));
    server().route(kTipsLoadPath, late(automatic));
    ClickControl(h, L"save");
    // Seen while the server still holds the answer back; the 400 ms leave time to check the label
    // and the button.
    EXPECT_EQ(TextOf(h, L"labSta"), L"正在提交......");
    EXPECT_FALSE(Enabled(h, L"save"));
    OwnerWindow* owner = &Owner();
    ASSERT_TRUE(WaitFor([&] { return owner->Count(kesto::ASYNC_UM_WARM_TIP_SAVED) == 1; }));
    // The reload needs another 400 ms before it clears this text.
    EXPECT_EQ(TextOf(h, L"labSta"), L"保存成功.");
    const json::Object body = SavedBody();
    EXPECT_EQ(body["user"].AsConstString().Value(), kPassId);
    EXPECT_EQ(body["type"].AsConstNumber().Value(), 1);
    EXPECT_TRUE(body["data"].AsConstArray().Empty());

    // One load came from opening the dialog and one from the save. The request count alone would
    // be too early, as the answer is still under way; the empty label shows that it has arrived.
    ASSERT_TRUE(WaitFor([&] { return Requests(kTipsLoadPath).size() == 2 && TextOf(h, L"labSta").empty(); }));
    EXPECT_TRUE(Checked(h, L"chkAutoUpdate"));
    EXPECT_FALSE(Enabled(h, L"save"));
    // This button closes the dialog too, as "close" does in the other tests.
    ClickControl(h, L"clear");
    EXPECT_FALSE(IsWindow(h));
}

// "save" follows a comparison with the loaded texts, not the fact that something was typed: "早上好"
// to "早上好!" enables it, and going back disables it again.
TEST_F(WarmTipsDialogTest, TypingAndRestoringATextDisablesSave) {
    AnswerLoads(TipsAnswer(2, {kMorning, kAfternoon}));
    const HWND h = OpenLoaded();
    TypeIntoEdit(h, L"!");
    EXPECT_TRUE(Enabled(h, L"save"));
    Key(h, VK_BACK);
    Pump();
    EXPECT_EQ(TextOf(h, L"edtAutoText"), L"早上好");
    EXPECT_FALSE(Enabled(h, L"save"));

    SelectSlot(h, 2);  // the evening has no text, and the edit, having the focus, shows no hint
    EXPECT_EQ(TextOf(h, L"edtAutoText"), L"");
    TypeIntoEdit(h, L"晚安");
    EXPECT_TRUE(Enabled(h, L"save"));
    // Two characters were typed, so two steps back leave the slot as empty as it was loaded.
    Key(h, VK_BACK);
    Key(h, VK_BACK);
    Pump();
    EXPECT_FALSE(Enabled(h, L"save"));
    // The returning hint is only display and does not count as the slot's text.
    Control(h, L"chkCustom")->SetFocus();  // focus leaves the empty edit: the hint comes back
    EXPECT_EQ(TextOf(h, L"edtAutoText"), kHint);
    EXPECT_EQ(static_cast<CLabelUI*>(Control(h, L"edtAutoText"))->GetTextColor(), 0xFFD4D4D4u);
    ClickControl(h, L"close");
}

// Two limits apply: the edit stops at 15 units while typing, and a save checks the length in
// GB18030 bytes. Eight four-byte characters fit the first but come to 32 bytes, over the second;
// 15 two-byte characters would come to exactly 30.
TEST_F(WarmTipsDialogTest, TextOverThirtyAnsiBytesIsRefused) {
    AnswerLoads(TipsAnswer(2, {kMorning}));
    const HWND h = OpenLoaded();
    SelectSlot(h, 1);
    TypeIntoEdit(h, std::wstring(20, L'a'));
    EXPECT_EQ(TextOf(h, L"edtAutoText"), std::wstring(15, L'a'));  // the edit's limit: 15 units
    for (int i = 0; i < 15; ++i) Key(h, VK_BACK);
    Type(h, L"가나다라마바사아");  // 8 characters, 4 bytes each in GB18030
    Pump();
    // The byte length plays no part in enabling the button; it is checked when the button is
    // pressed.
    EXPECT_TRUE(Enabled(h, L"save"));
    ClickControl(h, L"save");
    EXPECT_EQ(TextOf(h, L"labSta"), kHint);
    EXPECT_TRUE(Enabled(h, L"save"));
    // Gives a request sent in spite of the refusal time to reach the server, so that the check
    // below means something.
    RunFor(200);
    EXPECT_TRUE(Requests(kTipsSavePath).empty());
    ClickControl(h, L"close");
}

TEST_F(WarmTipsDialogTest, SaveSendsTheChangedSlotAndReportsTheServersAnswer) {
    struct Case {
        const char* what;
        std::string answer;
        int status;
        bool saved;
    };
    const std::vector<Case> cases{
        {"saved", "{\"code\":1000,\"data\":{}}", 200, true},
        {"another code", "{\"code\":1001,\"data\":{}}", 200, false},
        {"not JSON", "saved!", 200, false},
        {"HTTP 502", "", 502, false},
    };
    AnswerLoads(TipsAnswer(2, {kMorning, kAfternoon}));
    OwnerWindow* owner = &Owner();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnswerSaves(c.answer, c.status);
        // The cases share one server and one owner window, so counts are taken relative to the
        // start of each case.
        const size_t loads = Requests(kTipsLoadPath).size();
        const size_t notices = owner->Count(kesto::ASYNC_UM_WARM_TIP_SAVED);
        const HWND h = OpenLoaded();
        TypeIntoEdit(h, L"!");
        ClickControl(h, L"save");
        const std::wstring expected = c.saved ? L"" : L"网络异常,请稍后重试!";  // saved: the reload clears it
        // A successful save adds the reload to the load made on opening, hence 2; a failed one
        // leaves just the first. Waiting for the label as well makes sure the answer has been
        // handled.
        ASSERT_TRUE(WaitFor([&] { return Requests(kTipsLoadPath).size() == loads + (c.saved ? 2 : 1) &&
                                         TextOf(h, L"labSta") == expected; }));
        // After a failure the typed text still differs from the loaded one, so the user can try
        // again. After a success the reload brings back the routed "早上好", and nothing differs.
        EXPECT_EQ(Enabled(h, L"save"), !c.saved);
        EXPECT_EQ(owner->Count(kesto::ASYNC_UM_WARM_TIP_SAVED), notices + (c.saved ? 1 : 0));
        const json::Object body = SavedBody();
        EXPECT_EQ(body["type"].AsConstNumber().Value(), 2);
        const json::Array& data = body["data"].AsConstArray();
        // The afternoon was loaded too, but it is unchanged and therefore not sent.
        ASSERT_EQ(data.Size(), 1u);
        const json::Object& slot = data.Begin()->AsConstObject();
        EXPECT_EQ(slot["id"].AsConstNumber().Value(), 11);
        EXPECT_EQ(slot["start_time"].AsConstString().Value(), "06-00");
        EXPECT_EQ(slot["custom_tip"].AsConstString().Value(), "早上好!");
        ClickControl(h, L"close");
    }
}

}  // namespace
}  // namespace kesto::test
