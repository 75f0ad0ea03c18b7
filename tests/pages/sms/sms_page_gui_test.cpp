// The SMS page in real windows under a private Xvfb, against the simulated phone, as a new user
// would use it: the list newest first, a row clicked opens the conversation with bubbles on both
// sides, a reply typed and sent with Ctrl+Enter reaches the phone and its bubble turns sent, and a
// message composed to three picked contacts shows three "发送成功" rows. The screens are kept in
// build/test-artifacts.
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "foundation/text/text_convert.h"
#include "pages/sms/sms_thread_list_item.h"
#include "platform/ui/ui_test_support.h"
#include "sms_phone_fixture.h"
#include "support/gui_support.h"
#include "support/xvfb_environment.h"

namespace kesto::test {
namespace {

using namespace DuiLib;

const auto* g_env = ::testing::AddGlobalTestEnvironment(new XvfbUiEnvironment());


// Steps run one after another from the UI loop (so also inside modal windows' loops): each waits
// for its condition, then acts.
class Steps {
public:
    struct Step {
        std::function<bool()> ready;
        std::function<void()> act;
    };
    explicit Steps(std::deque<Step> steps) : steps_(std::move(steps)) { source_ = g_timeout_add(40, &Steps::Tick, this); }
    ~Steps() { g_source_remove(source_); }
    bool Done() const { return steps_.empty(); }

private:
    static gboolean Tick(gpointer self) {
        auto* steps = static_cast<Steps*>(self);
        if (!steps->steps_.empty() && steps->steps_.front().ready()) {
            // The act runs from a source of its own: one that opens a modal window runs a nested
            // loop, in which this source must go on ticking.
            auto* act = new std::function<void()>(std::move(steps->steps_.front().act));
            steps->steps_.pop_front();
            g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer f) -> gboolean {
                (*static_cast<std::function<void()>*>(f))();
                return G_SOURCE_REMOVE;
            }, act, [](gpointer f) { delete static_cast<std::function<void()>*>(f); });
        }
        return G_SOURCE_CONTINUE;
    }
    std::deque<Step> steps_;
    guint source_ = 0;
};

CControlUI* In(HWND window, const wchar_t* name) {
    CWindowWnd* wnd = window ? CWindowWnd::FromHandle(window) : nullptr;
    return wnd ? wnd->GetPaintManager()->FindControl(name) : nullptr;
}

// The window of the class once it has been painted (0 before).
HWND Shown(const wchar_t* windowClass) {
    const HWND h = FindWindow(windowClass, nullptr);
    CWindowWnd* wnd = h ? CWindowWnd::FromHandle(h) : nullptr;
    return wnd && wnd->GetPaintManager()->PaintCount() > 0 ? h : 0;
}

void ClickAt(HWND window, CControlUI* control, WPARAM keys = MK_LBUTTON) {
    const POINT centre = Center(control);
    InjectButtonPress(window, centre, false, keys);
    InjectInput(window, WM_LBUTTONUP, 0, MAKELPARAM(centre.x, centre.y));
}

// What a user does in the compose window, the picker and the sending window, step by step.
std::deque<Steps::Step> ComposeSteps(bool& sendingShown) {
    return {
        {[] { return Shown(L"ComposeSmsUI") != 0; },
         [] { ClickAt(FindWindow(L"ComposeSmsUI", nullptr), In(FindWindow(L"ComposeSmsUI", nullptr), L"sms_receipt_picker")); }},
        {[] { const HWND h = Shown(L"ChooseContactUI"); return h && static_cast<CListUI*>(In(h, L"contact_list"))->GetCount() == 4; },
         [] {
             const HWND h = FindWindow(L"ChooseContactUI", nullptr);
             auto* rows = static_cast<CListUI*>(In(h, L"contact_list"));
             for (int i = 0; i < 3; ++i) ClickAt(h, rows->GetItemAt(i), MK_LBUTTON | MK_CONTROL);  // the three colleagues
         }},
        {[] { return true; },
         [] {
             const HWND h = FindWindow(L"ChooseContactUI", nullptr);
             SaveScreenshot("sms_picker.png");
             ClickAt(h, In(h, L"choose_ok"));
         }},
        {[] { return Shown(L"ComposeSmsUI") && !FindWindow(L"ChooseContactUI", nullptr); },
         [] {
             const HWND h = FindWindow(L"ComposeSmsUI", nullptr);
             ClickAt(h, In(h, L"sms_edit"));
             for (wchar_t c : std::wstring(L"周五下午三点开会")) InjectInput(h, WM_CHAR, c, 0);
             InjectInput(h, WM_KEYUP, 'A', 0);
         }},
        {[] { return true; },
         [] {
             SaveScreenshot("sms_compose.png");
             const HWND h = FindWindow(L"ComposeSmsUI", nullptr);
             ClickAt(h, In(h, L"sms_send"));
         }},
        {[] {
             const HWND h = Shown(L"ComposeSmsSendingUI");
             return h && std::wstring(In(h, L"sms_sending_cancel")->GetText()) == L"完成";
         },
         [&] {
             sendingShown = true;
             SaveScreenshot("sms_sending.png");
             const HWND h = FindWindow(L"ComposeSmsSendingUI", nullptr);
             auto* rows = static_cast<CListUI*>(In(h, L"sms_sending_list"));
             int sentRows = 0;
             for (int i = 0; i < rows->GetCount(); ++i)
                 sentRows += std::wstring(static_cast<CContainerUI*>(rows->GetItemAt(i))->FindSubControl(L"status_text")->GetText()) == L"发送成功";
             EXPECT_EQ(sentRows, 3);
             EXPECT_EQ(rows->GetCount(), 3);
             ClickAt(h, In(h, L"sms_sending_cancel"));
         }},
    };
}

class SmsPageGui : public SmsPhoneTest {
protected:
    bool Headless() const override { return false; }
    bool WaitUntil(const std::function<bool()>& done) override { return RunUntil(done, 10000); }
    void Settle() { RunUntil([] { return false; }, 400); }

    // 王五's newest message clicked: the conversation slides in with bubbles on both sides.
    void ReadTheConversation() {
        auto* list = static_cast<CListUI*>(Control(L"SmsList"));
        ClickAt(Window(), list->GetItemAt(1));
        ASSERT_TRUE(RunUntil([&] { return Page().IsThreadOpen() && !Page().IsSliding(); }));
        Settle();
        EXPECT_EQ(BubbleIds(), (std::vector<int32_t>{1, 2, 4}));
        const RECT area = Control(L"sms_thread_area")->GetPos();
        const int middle = (area.left + area.right) / 2;
        auto* thread = static_cast<CListUI*>(Control(L"SmsThread"));
        const auto contentOf = [&](int i) {
            return static_cast<pages::SmsThreadListItemUI*>(thread->GetItemAt(i))->Part(L"sms_content")->GetPos();
        };
        EXPECT_LT(contentOf(0).right, middle + 100);  // received: on the left
        EXPECT_LT(contentOf(0).left, middle);
        EXPECT_GT(contentOf(1).left, middle);  // sent: on the right
        SaveScreenshot("sms_page_conversation.png");
    }

    // A reply: the box clicked, the text typed, Ctrl+Enter; it reaches the phone and turns sent.
    void ReplyWithCtrlEnter() {
        ClickAt(Window(), Control(L"sms_edit"));
        for (wchar_t c : std::wstring(L"马上到")) InjectInput(Window(), WM_CHAR, c, 0);
        InjectInput(Window(), WM_KEYDOWN, VK_CONTROL, 0);
        InjectInput(Window(), WM_KEYDOWN, VK_RETURN, 0);
        InjectInput(Window(), WM_KEYUP, VK_RETURN, 0);
        InjectInput(Window(), WM_KEYUP, VK_CONTROL, 0);
        ASSERT_TRUE(RunUntil([&] { return phone_.Traffic().sends.size() == 1; }));
        EXPECT_EQ(phone_.Traffic().sends[0], "13800000009");
        ASSERT_TRUE(RunUntil([&] {
            const auto ids = BubbleIds();
            return ids.size() == 4 && sms_->FindById(ids.back()) && sms_->FindById(ids.back())->type == 2;
        }));
        const auto* sent = static_cast<pages::SmsThreadListItemUI*>(static_cast<CListUI*>(Control(L"SmsThread"))->GetItemAt(3));
        EXPECT_EQ(std::wstring(sent->Part(L"sms_content")->GetText()), L"马上到");
        EXPECT_FALSE(sent->Part(L"sms_resend")->IsVisible());
        Settle();
        SaveScreenshot("sms_page_reply.png");
    }

    // A new message to three contacts picked in the picker, sent with three "发送成功" rows.
    void ComposeToThreeContacts() {
        bool sendingShown = false;
        Steps steps(ComposeSteps(sendingShown));
        ClickAt(Window(), Control(L"new_sms"));  // the compose window's modal loop runs the steps
        EXPECT_TRUE(steps.Done());
        EXPECT_TRUE(sendingShown);
        EXPECT_FALSE(FindWindow(L"ComposeSmsUI", nullptr));
        ASSERT_GE(phone_.Traffic().sends.size(), 2u);
        EXPECT_EQ(phone_.Traffic().sends[1], "13900000001,13900000002,13900000003,");
    }
};

TEST_F(SmsPageGui, ANewUserReadsAConversationRepliesAndSendsToThreeContacts) {
    for (int id : {1, 2, 3}) AddContact(10 + id, UnicodeToAnsi((L"同事" + std::to_wstring(id)).c_str()), {"1390000000" + std::to_string(id)});
    AddContact(20, UnicodeToAnsi(L"王五"), {"13800000009"});
    Store({Sms(1, "13800000009", 3, 1, 1, UnicodeToAnsi(L"晚上一起吃饭吗？我在公司楼下等你，大概七点钟到。")),
           Sms(2, "13800000009", 2, 1, 2, UnicodeToAnsi(L"好的，七点见")), Sms(3, "10086", 1, 1, 1, UnicodeToAnsi(L"您的话费余额为 58.20 元")),
           Sms(4, "13800000009", 1, 0, 1, UnicodeToAnsi(L"我到了")), Sms(5, "95588", 0, 0, 1, UnicodeToAnsi(L"验证码 123456，五分钟内有效"))});
    auto script = phonesim::SmsScript{};
    script.syncSends = true;
    phone_.SetScript(script);
    Open();
    host_->CenterWindow();
    ASSERT_TRUE(RunUntil([&] { return host_->pm().PaintCount() > 0; }));
    Settle();
    EXPECT_EQ(RowIds(), (std::vector<int32_t>{5, 4, 3, 2, 1}));
    SaveScreenshot("sms_page_list.png");

    ReadTheConversation();
    ReplyWithCtrlEnter();
    ComposeToThreeContacts();
}

// A conversation shown has its newest message in sight: opened from the list while the panel is
// closed (the panel slides in meanwhile), opened again after it was read from its top and closed,
// and another one chosen while the panel is open.
TEST_F(SmsPageGui, AConversationShownHasItsNewestMessageInSight) {
    std::vector<phonedata::SmsInfo> records;
    int32_t id = 0;
    for (int day = 40; day >= 1; --day)
        records.push_back(Sms(++id, "13800000009", day, 1, day % 2 ? 1 : 2, UnicodeToAnsi(L"今天的安排改了，晚上再说吧。")));
    for (int day = 39; day >= 3; day -= 2) records.push_back(Sms(++id, "13900000001", day, 1, 1, UnicodeToAnsi(L"收到，谢谢！")));
    Store(records);
    Open();
    host_->CenterWindow();
    ASSERT_TRUE(RunUntil([&] { return host_->pm().PaintCount() > 0; }));
    Settle();
    auto* list = static_cast<CListUI*>(Control(L"SmsList"));
    auto* thread = static_cast<CListUI*>(Control(L"SmsThread"));
    const auto rowOf = [&](const std::string& number) {
        const std::vector<int32_t> ids = RowIds();
        for (size_t i = 0; i < ids.size(); ++i)
            if (sms_->FindById(ids[i]) && sms_->FindById(ids[i])->address == number) return static_cast<int>(i);
        return -1;
    };
    const auto newestInSight = [&] {
        if (thread->GetCount() == 0) return false;
        const RECT area = thread->GetPos();
        const RECT last = thread->GetItemAt(thread->GetCount() - 1)->GetPos();
        return thread->GetScrollRange().cy > 0 && thread->GetScrollPos().cy == thread->GetScrollRange().cy &&
               last.top >= area.top && last.bottom <= area.bottom;
    };
    const auto settled = [&](bool open) { return RunUntil([&] { return Page().IsThreadOpen() == open && !Page().IsSliding(); }); };

    ClickAt(Window(), list->GetItemAt(rowOf("13800000009")));
    ASSERT_TRUE(settled(true));
    EXPECT_TRUE(RunUntil([&] { return newestInSight(); }, 2000)) << "opened with the panel closed";
    SaveScreenshot("sms_conversation_opened.png");

    thread->SetScrollPos({0, 0});  // read from its top, then closed
    Settle();
    ClickAt(Window(), list->GetItemAt(rowOf("13800000009")), MK_LBUTTON | MK_CONTROL);
    ASSERT_TRUE(settled(false));
    ClickAt(Window(), list->GetItemAt(rowOf("13800000009")));
    ASSERT_TRUE(settled(true));
    EXPECT_TRUE(RunUntil([&] { return newestInSight(); }, 2000)) << "opened again";

    ClickAt(Window(), list->GetItemAt(rowOf("13900000001")));
    ASSERT_TRUE(settled(true));
    EXPECT_TRUE(RunUntil([&] { return newestInSight(); }, 2000)) << "another one chosen with the panel open";
    EXPECT_EQ(BubbleIds().size(), 19u);
}

}  // namespace
}  // namespace kesto::test
