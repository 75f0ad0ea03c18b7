// The seams pages are built on: message maps and virtual windows, typed lookup, the control
// factory and the caption's click-or-drag rule.

#include "ui_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace DuiLib;
using kesto::test::Center;
using kesto::test::Click;
using kesto::test::Pump;
using kesto::test::SkinWindow;

namespace {

class UiSeams : public kesto::test::SkinWindowTest {};

// A page declared as a table of handlers; each handler records what it was given.
class RecordingPage : public CNotifyPump {
public:
    RecordingPage() { DeclareHandlers<RecordingPage>(this, kHandlers); }
    std::vector<std::string> seen;

private:
    void Record(const char* handler, TNotifyUI& msg) {
        seen.push_back(std::string(handler) + ":" + WideToUtf8(msg.sType) + ":" +
                       (msg.pSender ? WideToUtf8(msg.pSender->GetName()) : std::string()));
    }
    void OnSave(TNotifyUI& msg) { Record("save", msg); }
    void OnAnyClick(TNotifyUI& msg) { Record("anyclick", msg); }
    void OnTab(TNotifyUI& msg) { Record("tab", msg); }

    static constexpr NotifyEntry<RecordingPage> kHandlers[] = {
        {DUI_MSGTYPE_CLICK, L"save", &RecordingPage::OnSave},
        {DUI_MSGTYPE_CLICK, L"", &RecordingPage::OnAnyClick},
        {DUI_MSGTYPE_SELECTCHANGED, L"tab", &RecordingPage::OnTab},
    };
};

TEST(UiMessageMap, RoutesTypeAndNamePairsAndIgnoresOthers) {
    struct Case {
        const wchar_t* type;
        const wchar_t* name;
        bool taken;
        const char* seen;  // what the page recorded, "" for nothing
    } cases[] = {
        {DUI_MSGTYPE_CLICK, L"save", true, "save:click:save"},
        {DUI_MSGTYPE_CLICK, L"other", true, "anyclick:click:other"},  // the row for any control
        {DUI_MSGTYPE_SELECTCHANGED, L"tab", true, "tab:selectchanged:tab"},
        {DUI_MSGTYPE_SELECTCHANGED, L"save", false, ""},  // no row for that pair, none for any control
        {DUI_MSGTYPE_TEXTCHANGED, L"tab", false, ""},
        {L"", L"save", false, ""},
    };
    for (const Case& c : cases) {
        RecordingPage page;
        CControlUI sender;
        sender.SetName(c.name);
        TNotifyUI msg;
        msg.sType = c.type;
        msg.pSender = &sender;
        EXPECT_EQ(page.LoopDispatch(msg), c.taken) << WideToUtf8(c.type) << " " << WideToUtf8(c.name);
        std::vector<std::string> expected;
        if (*c.seen) expected.push_back(c.seen);
        EXPECT_EQ(page.seen, expected);
    }
}

TEST(UiMessageMap, HandlersDeclaredLaterReplaceAndRunOnce) {
    CNotifyPump pump;
    int first = 0, second = 0;
    pump.OnNotify(DUI_MSGTYPE_CLICK, L"ok", [&](TNotifyUI&) { ++first; });
    pump.OnNotify(DUI_MSGTYPE_CLICK, L"ok", [&](TNotifyUI&) { ++second; });
    CControlUI ok;
    ok.SetName(L"ok");
    TNotifyUI msg;
    msg.sType = DUI_MSGTYPE_CLICK;
    msg.pSender = &ok;
    pump.NotifyPump(msg);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

constexpr wchar_t kPagesSkin[] =
    L"<Window size=\"300,200\"><VerticalLayout name=\"root\">"
    L"<HorizontalLayout name=\"contacts\" virtualwnd=\"contacts\" height=\"50\">"
    L"<Button name=\"add\" text=\"+\" /><VerticalLayout><Button name=\"deep\" text=\"d\" /></VerticalLayout>"
    L"</HorizontalLayout>"
    L"<HorizontalLayout name=\"sms\" virtualwnd=\"sms\" height=\"50\"><Button name=\"add_sms\" text=\"+\" /></HorizontalLayout>"
    L"<Button name=\"own\" text=\"o\" height=\"50\" />"
    L"</VerticalLayout></Window>";

TEST_F(UiSeams, VirtualWindowPumpsReceiveOnlyTheirControls) {
    auto w = Open(kPagesSkin);
    std::vector<std::string> contacts, sms, window;
    auto recorder = [](std::vector<std::string>& into) {
        return [&into](TNotifyUI& msg) { into.push_back(WideToUtf8(msg.pSender->GetName()) + "@" + WideToUtf8(msg.sVirtualWnd)); };
    };
    CNotifyPump contactsPage, smsPage;
    contactsPage.OnNotify(DUI_MSGTYPE_CLICK, L"", recorder(contacts));
    smsPage.OnNotify(DUI_MSGTYPE_CLICK, L"", recorder(sms));
    w->OnNotify(DUI_MSGTYPE_CLICK, L"", recorder(window));
    ASSERT_TRUE(w->AddVirtualWnd(L"contacts", &contactsPage));
    ASSERT_TRUE(w->AddVirtualWnd(L"sms", &smsPage));
    EXPECT_FALSE(w->AddVirtualWnd(L"sms", &contactsPage));  // a name is taken once

    for (const wchar_t* name : {L"add", L"deep", L"add_sms", L"own"}) Click(w->GetHWND(), Center(w->pm().FindControl(name)));
    EXPECT_EQ(contacts, (std::vector<std::string>{"add@contacts", "deep@contacts"}));
    EXPECT_EQ(sms, (std::vector<std::string>{"add_sms@sms"}));
    EXPECT_EQ(window, (std::vector<std::string>{"own@"}));

    // A page that is gone no longer hears its controls; the window's own map takes them.
    EXPECT_TRUE(w->RemoveVirtualWnd(L"sms"));
    Click(w->GetHWND(), Center(w->pm().FindControl(L"add_sms")));
    EXPECT_EQ(sms.size(), 1u);
    EXPECT_EQ(window.back(), "add_sms@sms");
}

TEST_F(UiSeams, FindControlAsChecksTheTypeThroughGetInterface) {
    auto w = Open(L"caption.xml");
    CPaintManagerUI& pm = w->pm();
    EXPECT_EQ(pm.FindControlAs<CButtonUI>(L"button"), pm.FindControl(L"button"));
    EXPECT_EQ(pm.FindControlAs<CCheckBoxUI>(L"check"), pm.FindControl(L"check"));
    EXPECT_EQ(pm.FindControlAs<COptionUI>(L"check"), pm.FindControl(L"check"));  // a check box is an option
    EXPECT_EQ(pm.FindControlAs<CContainerUI>(L"bar"), pm.FindControl(L"bar"));
    EXPECT_EQ(pm.FindControlAs<CControlUI>(L"label"), pm.FindControl(L"label"));
    // Another kind, or no control of that name: null, never a cast.
    EXPECT_EQ(pm.FindControlAs<CCheckBoxUI>(L"button"), nullptr);
    EXPECT_EQ(pm.FindControlAs<CVerticalLayoutUI>(L"bar"), nullptr);
    EXPECT_EQ(pm.FindControlAs<CListUI>(L"bar"), nullptr);
    EXPECT_EQ(pm.FindControlAs<CEditUI>(L"label"), nullptr);  // an edit is a label, not the other way
    EXPECT_EQ(pm.FindControlAs<CButtonUI>(L"missing"), nullptr);
}

// A control the program brings: registered by tag, built by skins and by windows.
class StarUI : public CLabelUI {
    DUI_DECLARE_CONTROL(StarUI, CLabelUI, L"StarUI", L"Star")
};

TEST_F(UiSeams, FactoryBuildsRegisteredTagsAndNothingForUnknownOnes) {
    CControlFactory& factory = CControlFactory::Instance();
    factory.Register<StarUI>(L"Star");
    std::unique_ptr<CControlUI> star(factory.Create(L"Star"));
    ASSERT_NE(star, nullptr);
    EXPECT_STREQ(star->GetClass(), L"StarUI");
    EXPECT_EQ(factory.Create(L"Comet"), nullptr);
    EXPECT_EQ(factory.Create(L"star"), nullptr);  // tags match exactly
    EXPECT_EQ(factory.Create(nullptr), nullptr);
    std::unique_ptr<CControlUI> button(factory.Create(L"Button"));  // the kit's own tags are there
    EXPECT_NE(ControlAs<CButtonUI>(button.get(), L"button"), nullptr);

    // Skins build the tag without a callback, and a window's CreateControl answers it.
    CDialogBuilder builder;
    std::unique_ptr<CControlUI> root(builder.Create(L"<HorizontalLayout><Star name=\"s\"/></HorizontalLayout>", L"xml"));
    ASSERT_NE(root, nullptr);
    EXPECT_NE(ControlAs<StarUI>(static_cast<CContainerUI*>(root.get())->GetItemAt(0), L"s"), nullptr);
    auto w = Open(L"caption.xml");
    std::unique_ptr<CControlUI> made(w->CreateControl(L"Star"));
    EXPECT_NE(ControlAs<StarUI>(made.get(), L"made"), nullptr);
    EXPECT_EQ(w->CreateControl(L"Comet"), nullptr);

    EXPECT_TRUE(factory.Unregister(L"Star"));
    EXPECT_EQ(factory.Create(L"Star"), nullptr);
}

TEST_F(UiSeams, CaptionDragsOrClicksByTheControlsFlag) {
    auto w = Open(L"caption.xml");
    HWND h = w->GetHWND();
    struct Case {
        const wchar_t* control;
        bool drags;
    } cases[] = {
        {L"button", false}, {L"check", false},    {L"option", false}, {L"label", true},
        {L"flagged", false}, {L"unflagged", true}, {L"gap", true},    {L"body", false},  // below the caption
    };
    for (const Case& c : cases) {
        int before = GetMoveDragCount(h);
        POINT pt = Center(w->pm().FindControl(c.control));
        InjectButtonPress(h, pt, false);
        InjectInput(h, WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
        EXPECT_EQ(GetMoveDragCount(h) - before, c.drags ? 1 : 0) << WideToUtf8(c.control);
    }
    EXPECT_EQ(w->Notes({"click"}), (std::vector<std::string>{"click:button", "click:check", "click:option"}));
    // An empty caption drags nowhere.
    w->pm().SetCaptionRect(RECT{});
    int before = GetMoveDragCount(h);
    InjectButtonPress(h, Center(w->pm().FindControl(L"label")), false);
    EXPECT_EQ(GetMoveDragCount(h), before);
}

// Input can come before the paint that lays the window out: just shown, or resized, while the loop
// was busy. A click then meets the controls where they are about to be drawn.
TEST_F(UiSeams, AClickBeforeThePaintMeetsTheControlsWhereTheyWillBeDrawn) {
    SkinWindow shown(L"caption.xml");
    ASSERT_NE(shown.Create(0, L"test", WS_POPUP | WS_VISIBLE, 0), 0u);
    Click(shown.GetHWND(), POINT{75, 20});  // the check box's place; nothing painted yet
    EXPECT_TRUE(shown.Find<CCheckBoxUI>(L"check")->IsSelected());
    InjectButtonPress(shown.GetHWND(), POINT{175, 20}, false);  // the label: a caption drag
    InjectInput(shown.GetHWND(), WM_LBUTTONUP, 0, MAKELPARAM(175, 20));
    EXPECT_EQ(GetMoveDragCount(shown.GetHWND()), 1);
    Pump();

    auto resized = Open(L"layout.xml");  // the options row sits at the bottom
    HWND h = resized->GetHWND();
    const POINT before = Center(resized->Find<CControlUI>(L"check"));
    RECT rc;
    GetWindowRect(h, &rc);
    SetWindowPos(h, 0, 0, 0, RectWidth(rc), RectHeight(rc) + 100, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    Click(h, POINT{before.x, before.y + 100});
    EXPECT_TRUE(resized->Find<CCheckBoxUI>(L"check")->IsSelected());
}

}  // namespace
