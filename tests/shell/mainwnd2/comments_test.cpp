// The app comments: the list and submit exchanges, the replies that count as failures, the listed
// comment's height, and the dialog against a fake assistant server.

#include "foundation/json/reader.h"
#include "platform/ui/UIlib.h"
#include "shell/controls/shell_controls.h"
#include "shell/dialogs/comment_dialog.h"
#include "shell/dialogs/comment_list_item.h"
#include "shell/dialogs/passport_workers.h"
#include "support/fake_http/fake_http_server.h"
#include "support/gui_support.h"
#include "support/temp_dirs.h"

#include <gmock/gmock.h>

#include <chrono>
#include <sstream>

using namespace DuiLib;
using namespace kesto;
using namespace kesto::test;
using testing::ElementsAre;

namespace {

// Checks the comment feature in two layers: the free functions that build the requests and judge
// the replies, then the real dialog on a headless backend talking to a local fake server. The
// fixture's routes answer from two strings held by the fixture, so a test picks success or refusal
// by changing a string before it opens the dialog. Requests run on worker threads and their
// results come back through the message loop, so the dialog tests wait with RunUntil before they
// look at controls. Teardown destroys the window, drains the messages and then joins the workers,
// in that order.
std::string ListReply(int count, int code = 1000) {
    std::string data;
    // The day runs from 1 to 9 behind a literal 0 so that it stays two digits: item 8 gets 09,
    // item 9 starts again at 01 and item 19 gets 02.
    for (int i = 0; i < count; ++i)
        data += std::string(i ? "," : "") + R"({"user_name":"用户)" + std::to_string(i) + R"(","tucao":"好用","date":"2026-12-0)" +
                std::to_string(i % 9 + 1) + R"("})";
    return R"({"code":)" + std::to_string(code) + R"(,"data":[)" + data + "]}";
}

// The id holds the two characters that separate query members. Unencoded, "a&b=c" would reach the
// server as app_id "a" plus a second member "b".
TEST(CommentRequests, TheAppIdIsEncodedInTheListAddress) {
    EXPECT_EQ(shell::CommentListUrl("http://h", "a&b=c"),
              "http://h/operation/api/tucaolist?app_id=a%26b%3Dc&from_item_num=0&to_item_num=20");
}

TEST(CommentRequests, SubmitBodyMembersInOrder) {
    json::Object object;
    std::istringstream in(shell::CommentSubmitBody("a1", "13800000000", "不错"));
    json::Reader::Read(object, in);
    std::vector<std::string> names;
    // Iteration follows the order in which the members were read, so this pins the order in the
    // body text and not just the set of names.
    for (auto it = object.Begin(); it != object.End(); ++it) names.push_back(it->name);
    EXPECT_THAT(names, ElementsAre("app_id", "user", "tucao", "login_name"));
    EXPECT_EQ(object["login_name"].AsConstString().Value(), "13800000000");
}

// One reply text and what parsing it must give. A count of 0 is a valid empty list, which differs
// from the -1 of a failed request.
struct ReplyCase {
    const char* name;
    std::string reply;
    int comments;  // -1: a failed request
};

// GoogleTest finds this overload by the parameter's type and prints the case name instead of the
// raw bytes of the struct.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class ListReplies : public testing::TestWithParam<ReplyCase> {};

TEST_P(ListReplies, OnlyAWholeAcceptedReplyLists) {
    const auto comments = shell::ParseCommentList(GetParam().reply);
    if (GetParam().comments < 0) {
        EXPECT_FALSE(comments.has_value());
    } else {
        // An assertion that stops the test, because the next line dereferences the optional.
        ASSERT_TRUE(comments.has_value());
        EXPECT_EQ(static_cast<int>(comments->size()), GetParam().comments);
    }
}

// "Empty" and "NoData" mark the border: an empty data array is an accepted list of none, while a
// missing data member fails. One item lacking a member fails the whole reply instead of being
// skipped.
INSTANTIATE_TEST_SUITE_P(
    Comments, ListReplies,
    testing::Values(ReplyCase{"Twenty", ListReply(20), 20}, ReplyCase{"Empty", ListReply(0), 0},
                    ReplyCase{"Code1001", ListReply(3, 1001), -1}, ReplyCase{"NotJson", "<html>busy</html>", -1},
                    ReplyCase{"NoCode", R"({"data":[]})", -1}, ReplyCase{"NoData", R"({"code":1000})", -1},
                    ReplyCase{"ItemWithoutDate", R"({"code":1000,"data":[{"user_name":"u","tucao":"t"}]})", -1}),
    [](const testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

// A missing code is refused just like a wrong one, so a friendly message alone does not count as
// success.
TEST(CommentRequests, OnlyCode1000IsAnAcceptedSubmit) {
    EXPECT_TRUE(shell::IsCommentAccepted(R"({"code":1000})"));
    EXPECT_FALSE(shell::IsCommentAccepted(R"({"code":1001})"));
    EXPECT_FALSE(shell::IsCommentAccepted("not json"));
    EXPECT_FALSE(shell::IsCommentAccepted(R"({"message":"ok"})"));
}

struct HeightCase {
    int width, height, fixed;
};

void PrintTo(const HeightCase& c, std::ostream* os) { *os << c.width << "x" << c.height; }

class ItemHeights : public testing::TestWithParam<HeightCase> {};

// All divisions are whole-number ones. For 900x16: 900/450 = 2 and 16/3 = 5, so 2*(5+16) = 42; 900
// leaves 4 when divided by 16, which adds 16, and the fixed 30 makes 88. For 900x15 nothing is
// left over, so 2*(5+15)+30 = 70. The 120x0 case returns 50 from the width test, before a height
// of 0 could be a divisor.
TEST_P(ItemHeights, FollowTheLengthOfTheComment) {
    EXPECT_EQ(shell::CommentItemHeight(GetParam().width, GetParam().height), GetParam().fixed)
        << GetParam().width << "x" << GetParam().height;
}

// Under 450 px: 50. Else (w/450)*(h/3+h), plus h when w is not a multiple of h, plus 30.
INSTANTIATE_TEST_SUITE_P(Comments, ItemHeights,
                         testing::Values(HeightCase{449, 16, 50}, HeightCase{0, 16, 50}, HeightCase{900, 15, 40 + 30},
                                         HeightCase{900, 16, 42 + 16 + 30}, HeightCase{120, 0, 50}));

// The dialog against a fake assistant server.
class CommentDialogTest : public testing::Test {
protected:
    void SetUp() override {
        shell::RegisterShellControls();
        UseHeadlessBackend();
        CPaintManagerUI::SetInstancePath(Utf8ToWide(StagedProgramDir().string() + "/").c_str());
        // The handler reads listReply_ when the request arrives, not when the route is set, so a
        // test may still replace the reply after SetUp as long as it does so before Open.
        server_.route("/operation/api/tucaolist", [this](const RecordedRequest&) { return FakeResponse{200, {}, listReply_}; });
        server_.route("/operation/api/tucao", [this](const RecordedRequest&) { return FakeResponse{200, {}, submitReply_}; });
    }
    void TearDown() override {
        // Covers a test that failed before a window existed as well as a window already closed.
        if (IsWindow(window_)) DestroyWindow(window_);
        while (bus::PumpPendingMessages()) {
        }
        shell::JoinPassportWorkers();  // as the program's shutdown does, before the fake server goes
    }
    // The default id needs encoding, so the dialog tests that open with it also send an encoded
    // address. The fatal assertion at the end leaves only this helper, not the calling test.
    void Open(const std::string& appId = "a&b=c") {
        dialog_ = new shell::CommentDialog(server_.url(""), "13800000000");
        shell::TheOneAppInfo app;
        app.appId = appId;
        dialog_->SetAppInfo(app);
        shell::PopupDialogImplBase::ShowPopup(0, dialog_, false);
        window_ = dialog_->GetHWND();
        ASSERT_TRUE(IsWindow(window_));
    }
    // Runs the UI loop until the condition holds (bounded).
    static bool RunUntil(const std::function<bool()>& done,
                         std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        return test::RunUntil(done, limit);
    }
    size_t Requests(const std::string& path) {
        size_t n = 0;
        // The comparison adds 1 or 0. Paths are compared whole, so the submit path does not count
        // the list path that begins with it.
        for (const auto& request : server_.requests()) n += request.path == path;
        return n;
    }
    CControlUI* Find(const wchar_t* name) { return dialog_->GetPaintManager()->FindControl(name); }
    // The user types `text` into the box (what the box held replaced).
    void Type(const wchar_t* text) {
        // Focus comes first because injected characters go to the focused control. Draining the
        // queue afterwards lets the dialog react to the text before the caller checks it.
        CControlUI* edit = Find(L"edit");
        dialog_->GetPaintManager()->SetFocus(edit);
        edit->SetText(L"");
        for (const wchar_t c : std::wstring(text)) InjectInput(window_, WM_CHAR, c, 0);
        while (bus::PumpPendingMessages()) {
        }
    }
    void Click(const wchar_t* name) { dialog_->GetPaintManager()->SendNotify(Find(name), DUI_MSGTYPE_CLICK); }
    int Listed() { return static_cast<CListUI*>(Find(L"CommentList"))->GetCount(); }

    FakeHttpServer server_;
    std::string listReply_ = ListReply(20);
    std::string submitReply_ = R"({"code":1000})";
    shell::CommentDialog* dialog_ = nullptr;
    HWND window_ = 0;
};

TEST_F(CommentDialogTest, ListsTwentyCommentsOfTheEncodedApp) {
    Open();
    ASSERT_TRUE(RunUntil([&] { return Listed() == 20; }));
    EXPECT_EQ(dialog_->Comments().front().user_name, "用户0");
    ASSERT_EQ(Requests("/operation/api/tucaolist"), 1u);
    EXPECT_EQ(server_.requests()[0].query, "app_id=a%26b%3Dc&from_item_num=0&to_item_num=20");
    auto* item = static_cast<shell::CommentListItemUI*>(static_cast<CListUI*>(Find(L"CommentList"))->GetItemAt(0));
    EXPECT_EQ(item->GetFixedHeight(), 50);  // a short comment
}

TEST_F(CommentDialogTest, ARefusedListLeavesTheListAlone) {
    listReply_ = ListReply(5, 1001);
    Open();
    ASSERT_TRUE(RunUntil([&] { return Requests("/operation/api/tucaolist") == 1; }));
    // The request is counted before its reply has been handled, so a check right here could pass
    // too early. The condition is never true, which makes this run the loop for the full 300 ms;
    // its result is of no interest.
    RunUntil([] { return false; }, std::chrono::milliseconds(300));  // the reply is handled meanwhile
    EXPECT_EQ(Listed(), 0);
}

TEST_F(CommentDialogTest, BlanksAreNotSent) {
    Open();
    Type(L"   ");
    // Three blanks still enable the button. They are turned down at the click, which leaves the
    // state text empty and the button enabled.
    EXPECT_TRUE(Find(L"tucao")->IsEnabled());
    Click(L"tucao");
    EXPECT_TRUE(Find(L"tucao")->IsEnabled());
    EXPECT_EQ(std::wstring(Find(L"State")->GetText()), L"");
    EXPECT_EQ(Requests("/operation/api/tucao"), 0u);
}

TEST_F(CommentDialogTest, SubmitStaysDisabledUntilTheResultThenListsAgain) {
    Open();
    ASSERT_TRUE(RunUntil([&] { return Listed() == 20; }));
    Type(L" 好评 ");
    // The counter takes the text as typed, blanks included: 1 + 2 + 1 = 4. The body checked at the
    // end holds the trimmed text.
    EXPECT_EQ(std::wstring(Find(L"InLen")->GetText()), L"已输入4个字符。");
    Click(L"tucao");
    EXPECT_FALSE(Find(L"tucao")->IsEnabled());
    EXPECT_EQ(std::wstring(Find(L"State")->GetText()), L"正在提交......");
    ASSERT_TRUE(RunUntil([&] { return std::wstring(Find(L"State")->GetText()) == L"吐槽成功。"; }));
    // Success does not enable the button again; only the refused submit in the next test does.
    EXPECT_FALSE(Find(L"tucao")->IsEnabled());
    EXPECT_TRUE(RunUntil([&] { return Requests("/operation/api/tucaolist") == 2; }));
    // One copy is kept because both iterators of the search must come from the same container.
    const auto requests = server_.requests();
    const auto submit = std::find_if(requests.begin(), requests.end(), [](const auto& r) { return r.path == "/operation/api/tucao"; });
    ASSERT_NE(submit, requests.end());
    EXPECT_EQ(submit->method, "POST");
    EXPECT_THAT(submit->body, testing::HasSubstr("\"tucao\" : \"好评\""));
}

TEST_F(CommentDialogTest, ARefusedSubmitCanBeTriedAgain) {
    submitReply_ = R"({"code":1001})";
    Open();
    Type(L"好评");
    Click(L"tucao");
    ASSERT_TRUE(RunUntil([&] { return std::wstring(Find(L"State")->GetText()) == L"吐槽失败，请稍后重试！"; }));
    EXPECT_TRUE(Find(L"tucao")->IsEnabled());
}

}  // namespace
