// The kit's core: skins build and lay out as their attributes say, input becomes notifications,
// filters, timers, modal loops and the message bus behave, and markup never swallows data.

#include "support/test_pictures.h"
#include "ui_test_support.h"

#include "platform/ui/ui_draw_scope.h"
#include "platform/ui/ui_text_wrap.h"
#include "platform/ui/ui_window_limits.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

using namespace DuiLib;
using kesto::test::Center;
using kesto::test::Click;
using kesto::test::Pump;
using kesto::test::SkinWindow;

namespace {

class UiCore : public kesto::test::SkinWindowTest {};

::testing::AssertionResult RectIs(CControlUI* c, RECT expected) {
    if (!c) return ::testing::AssertionFailure() << "control missing";
    RECT r = c->GetPos();
    if (r == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << r.left << "," << r.top << "," << r.right << "," << r.bottom << " want "
                                         << expected.left << "," << expected.top << "," << expected.right << ","
                                         << expected.bottom;
}

TEST_F(UiCore, SkinBuildsAndLaysOutAsAttributesSay) {
    auto w = Open(L"layout.xml");
    RECT client;
    ASSERT_TRUE(GetClientRect(w->GetHWND(), &client));
    EXPECT_EQ(RectWidth(client), 400);
    EXPECT_EQ(RectHeight(client), 300);
    struct Case {
        const wchar_t* name;
        RECT rect;
    } cases[] = {
        {L"root", {0, 0, 400, 300}},
        {L"title", {10, 10, 390, 40}},              // inset 10, fixed height 30
        {L"middle", {10, 45, 390, 261}},            // takes what the fixed rows and paddings leave
        {L"options", {10, 266, 390, 290}},          // child padding 5 above it
        {L"fixed", {13, 45, 63, 261}},              // left padding 3, width 50
        {L"flex", {69, 45, 306, 261}},              // right padding 2 + child padding 4
        {L"included", {310, 45, 390, 261}},         // from the Include, width 80
        {L"floater", {20, 200, 60, 220}},           // float: pos relative to the parent
    };
    for (const Case& c : cases) EXPECT_TRUE(RectIs(w->pm().FindControl(c.name), c.rect)) << WideToUtf8(c.name);
    // Default attributes for a class apply, and the skin's own attributes win over them.
    auto* minbtn = w->Find<CButtonUI>(L"minbtn");
    ASSERT_NE(minbtn, nullptr);
    EXPECT_EQ(minbtn->GetTextColor(), 0xFF112233u);
    EXPECT_EQ(RectHeight(minbtn->GetPos()), 24);
    // Window attributes and fonts.
    EXPECT_EQ(w->pm().GetCustomFontCount(), 2);
    EXPECT_TRUE(w->pm().GetFontInfo(1)->bBold);
    EXPECT_EQ(w->pm().GetFontInfo(1)->iSize, 16);
    EXPECT_EQ(w->pm().GetCaptionRect().bottom, 30);
    EXPECT_EQ(w->pm().GetSizeBox().left, 4);
    EXPECT_TRUE(HasWindowShape(w->GetHWND()));  // roundcorner
    EXPECT_TRUE(IsPointOutsideWindowShape(w->GetHWND(), POINT{0, 0}));
    EXPECT_FALSE(IsPointOutsideWindowShape(w->GetHWND(), POINT{200, 150}));
    // "windowinit" came once, after the first paint.
    EXPECT_EQ(w->Notes({"windowinit"}).size(), 1u);
}

// Notes a paint sends ("windowinit" first of all) reach the handlers once the paint has returned
// and before any note sent after it; a nested loop asked for inside a paint is counted (and stops
// debug builds), since inside GTK's draw it would never get input.
TEST_F(UiCore, NotesOfAPaintComeAfterItAndANestedLoopInsideItIsCaught) {
    auto w = std::make_unique<SkinWindow>(L"layout.xml");
    ASSERT_NE(w->Create(0, L"test", WS_POPUP, 0), 0u);
    std::vector<bool> drawing;
    w->onNotify = [&](TNotifyUI&) { drawing.push_back(IsDrawing()); };
    std::vector<UINT> custom;  // what reached the window's own handler
    w->onCustom = [&](UINT m, WPARAM, LPARAM, BOOL& handled) {
        custom.push_back(m);
        handled = FALSE;
        return LRESULT{0};
    };
    cairo_surface_destroy(w->pm().RenderToSurface());  // the first paint
    EXPECT_TRUE(w->Notes({"windowinit"}).empty()) << "delivered inside the paint";
    w->pm().SendNotify(w->pm().GetRoot(), L"later");
    EXPECT_EQ(w->Notes({"windowinit", "later"}), (std::vector<std::string>{"windowinit:root", "later:root"}));
    EXPECT_EQ(drawing, (std::vector<bool>{false, false}));
    Pump();
    EXPECT_EQ(w->Notes({"windowinit"}).size(), 1u);
    // How the kit hands the held notes on is its own business: the window never sees it.
    cairo_surface_destroy(w->pm().RenderToSurface());
    w->pm().SendNotify(w->pm().GetRoot(), L"after a quiet paint", 0, 0, true);
    Pump();
    EXPECT_EQ(w->Notes({"after a quiet paint"}).size(), 1u);
    for (UINT m : custom) EXPECT_LT(m, WM_USER) << std::hex << m;
    w->onCustom = nullptr;

    struct LoopingPainter : CControlUI {
        void DoPostPaint(HDC, const RECT&) override { RunLoopIteration(false); }
    } painter;
    w->pm().AddPostPaint(&painter);
    const int before = NestedLoopsInDraw();
    EXPECT_DEBUG_DEATH(cairo_surface_destroy(w->pm().RenderToSurface()), "nested loop");
#ifdef NDEBUG
    EXPECT_EQ(NestedLoopsInDraw(), before + 1);
#else
    EXPECT_EQ(NestedLoopsInDraw(), before);  // the paint ran in the death test's own process
#endif
    w->pm().RemovePostPaint(&painter);
    DestroyWindow(w->GetHWND());
    Pump();
}

TEST_F(UiCore, SkinsAreParsedOnceAndBadSkinsGiveNull) {
    CMarkupCache::Clear();
    size_t before = CMarkupCache::ParseCount();
    for (int i = 0; i < 50; ++i) {
        CDialogBuilder b;
        CControlUI* c = b.Create(L"row.xml", L"xml", nullptr, nullptr, nullptr);
        ASSERT_NE(c, nullptr);
        delete c;
    }
    EXPECT_EQ(CMarkupCache::ParseCount() - before, 1u);
    CDialogBuilder b;
    EXPECT_EQ(b.Create(L"missing.xml", L"xml"), nullptr);
    EXPECT_EQ(b.Create(L"<VerticalLayout><Label></VerticalLayout>", L"xml"), nullptr);
    EXPECT_FALSE(b.GetLastError().empty());
}

TEST_F(UiCore, UnknownTagsGoToTheBuilderCallback) {
    struct Callback : IDialogBuilderCallback {
        std::vector<std::wstring> asked;
        CControlUI* CreateControl(LPCTSTR cls) override {
            asked.push_back(cls);
            return std::wstring(cls) == L"Custom" ? new CLabelUI() : nullptr;
        }
    } cb;
    CDialogBuilder b;
    CControlUI* root = b.Create(L"<HorizontalLayout><Custom name=\"c\"/><Nothing/><Label/></HorizontalLayout>", L"xml", &cb);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(cb.asked, (std::vector<std::wstring>{L"Custom", L"Nothing"}));
    auto* cont = static_cast<CContainerUI*>(root->GetInterface(L"Container"));
    ASSERT_NE(cont, nullptr);
    EXPECT_EQ(cont->GetCount(), 2);
    EXPECT_EQ(cont->FindSubControl(L"c")->GetParent(), root);
    delete root;
}

TEST_F(UiCore, ClickAndOptionGroupNotifyInOrder) {
    auto w = Open(L"layout.xml");
    auto* opt1 = w->Find<COptionUI>(L"opt1");
    auto* opt2 = w->Find<COptionUI>(L"opt2");
    ASSERT_TRUE(opt1 && opt2);
    EXPECT_TRUE(opt1->IsSelected());
    w->notes.clear();
    Click(w->GetHWND(), Center(opt2));
    EXPECT_EQ(w->Notes({"click", "selectchanged"}),
              (std::vector<std::string>{"click:opt2", "selectchanged:opt1", "selectchanged:opt2"}));
    EXPECT_TRUE(opt2->IsSelected());
    EXPECT_FALSE(opt1->IsSelected());
    // A press that is released outside the button is no click.
    w->notes.clear();
    auto* ok = w->Find<CButtonUI>(L"included_button");
    InjectButtonPress(w->GetHWND(), Center(ok), false);
    InjectInput(w->GetHWND(), WM_LBUTTONUP, 0, MAKELPARAM(1, 299));
    EXPECT_TRUE(w->Notes({"click"}).empty());
    // A check box toggles.
    auto* check = w->Find<CCheckBoxUI>(L"check");
    Click(w->GetHWND(), Center(check));
    EXPECT_TRUE(check->GetCheck());
    Click(w->GetHWND(), Center(check));
    EXPECT_FALSE(check->GetCheck());
}

// A click whose handler takes its own button away and runs a nested loop (a question, a wait):
// the button is freed only after its click was delivered, and the notifiers after that handler
// never hear a click from a control that is no longer there.
TEST_F(UiCore, AButtonTakenAwayWhileItsClickIsHandledOutlivesTheClick) {
    auto w = Open(L"layout.xml");
    auto* flex = w->Find<CVerticalLayoutUI>(L"flex");
    ASSERT_TRUE(flex);
    struct Watched : CButtonUI {
        explicit Watched(bool* gone) : gone(gone) {}
        ~Watched() override { *gone = true; }
        bool* gone;
    };
    bool gone = false;
    auto* button = new Watched(&gone);
    ASSERT_TRUE(flex->Add(button));
    struct Later : INotifyUI {
        CControlUI* watched = nullptr;
        int clicks = 0;
        void Notify(TNotifyUI& msg) override { clicks += msg.pSender == watched && msg.sType == DUI_MSGTYPE_CLICK; }
    } later;
    later.watched = button;
    w->pm().AddNotifier(&later);
    bool goneInsideTheClick = true;
    w->onNotify = [&](TNotifyUI& msg) {
        if (msg.pSender != button || msg.sType != DUI_MSGTYPE_CLICK) return;
        flex->Remove(button);
        Pump();
        goneInsideTheClick = gone;
    };
    EXPECT_TRUE(button->Activate());
    w->onNotify = nullptr;
    EXPECT_FALSE(goneInsideTheClick);
    EXPECT_EQ(later.clicks, 0);
    Pump();
    EXPECT_TRUE(gone);
    w->pm().RemoveNotifier(&later);
}

// A click that opens a modal window: the owner is disabled while the pointer goes to the modal
// window, and the button it left is no longer lit when the modal window is gone.
TEST_F(UiCore, AButtonThePointerLeftForAModalWindowIsNotLitAfterIt) {
    auto w = Open(L"layout.xml");
    const HWND h = w->GetHWND();
    auto* button = w->Find<CButtonUI>(L"included_button");
    ASSERT_TRUE(button);
    w->onNotify = [&](TNotifyUI& msg) {
        if (msg.sType != DUI_MSGTYPE_CLICK || msg.pSender != button) return;
        EnableWindow(h, false);
        InjectInput(h, WM_MOUSELEAVE, 0, 0);  // the pointer goes to the modal window
        EnableWindow(h, true);
    };
    InjectInput(h, WM_MOUSEMOVE, 0, MAKELPARAM(Center(button).x, Center(button).y));
    EXPECT_TRUE(button->GetButtonState() & UISTATE_HOT);
    Click(h, Center(button));
    EXPECT_FALSE(button->GetButtonState() & UISTATE_HOT);
    w->onNotify = nullptr;
}

TEST_F(UiCore, CaptionButtonsAndHitTest) {
    auto w = Open(L"layout.xml");
    HWND h = w->GetHWND();
    // Caption band over a label drags; over a button it does not; edges resize.
    auto* label = w->pm().FindControl(L"caption_label");
    InjectButtonPress(h, Center(label), false);
    EXPECT_EQ(GetMoveDragCount(h), 1);
    InjectButtonPress(h, Center(w->pm().FindControl(L"minbtn")), false);
    InjectInput(h, WM_LBUTTONUP, 0, MAKELPARAM(Center(w->pm().FindControl(L"minbtn")).x, Center(w->pm().FindControl(L"minbtn")).y));
    EXPECT_EQ(GetMoveDragCount(h), 1);
    EXPECT_TRUE(IsIconic(h));  // "minbtn" minimises
    InjectButtonPress(h, POINT{399, 299}, false);
    EXPECT_EQ(GetResizeDragCount(h), 1);
    // "closebtn" closes the window.
    SendMessage(h, WM_SYSCOMMAND, SC_RESTORE, 0);
    Click(h, Center(w->pm().FindControl(L"closebtn")));
    Pump();
    EXPECT_FALSE(IsWindow(h));
}

// A caption double-click maximises and restores a window whose skin gives it resize borders (the
// test windows have no maximise box), and leaves one without them as it is.
TEST_F(UiCore, ACaptionDoubleClickMaximisesAndRestoresOnlyAWindowItsSkinLetsResize) {
    struct Case {
        const wchar_t* skin;
        bool resizable;
    };
    for (const Case& c : {Case{L"layout.xml", true}, Case{L"caption.xml", false}}) {
        SCOPED_TRACE(WideToUtf8(c.skin));
        auto w = Open(c.skin);
        const HWND h = w->GetHWND();
        RECT before;
        GetWindowRect(h, &before);
        EXPECT_EQ(IsWindowResizable(h), c.resizable);
        SendMessage(h, WM_NCLBUTTONDBLCLK, HTCAPTION, 0);
        EXPECT_EQ(IsZoomed(h), c.resizable);
        if (c.resizable) {
            const RECT work = GetWorkArea();
            RECT rc;
            GetWindowRect(h, &rc);
            EXPECT_EQ(RectWidth(rc), RectWidth(work));
            EXPECT_EQ(RectHeight(rc), RectHeight(work));
            // Laid out and shaped (round corners) for the whole new size.
            w->pm().LayoutIfNeeded();
            EXPECT_EQ(w->pm().GetRoot()->GetPos().right, RectWidth(work));
            EXPECT_FALSE(IsPointOutsideWindowShape(h, POINT{RectWidth(work) - 10, RectHeight(work) - 10}));
        }
        SendMessage(h, WM_NCLBUTTONDBLCLK, HTCAPTION, 0);
        EXPECT_FALSE(IsZoomed(h));
        RECT after;
        GetWindowRect(h, &after);
        EXPECT_TRUE(after == before);
    }
}

TEST_F(UiCore, MessageFiltersRunInOrderAndHandledStops) {
    auto w = Open(L"layout.xml");
    std::vector<std::string> seen;
    struct Filter : IMessageFilterUI {
        Filter(std::vector<std::string>* s, std::string n, bool h) : seen(s), name(std::move(n)), handle(h) {}
        std::vector<std::string>* seen;
        std::string name;
        bool handle;
        std::function<void()> then;
        LRESULT MessageHandler(UINT m, WPARAM, LPARAM, bool& handled) override {
            if (m >= 3000 && m < 3100) {
                seen->push_back(name);
                handled = handle;
                if (then) then();
            }
            return 0;
        }
    };
    Filter pre(&seen, "pre", false), first(&seen, "first", false), stop(&seen, "stop", true), never(&seen, "never", false);
    w->pm().AddPreMessageFilter(&pre);
    w->pm().AddMessageFilter(&first);
    w->pm().AddMessageFilter(&stop);
    w->pm().AddMessageFilter(&never);
    w->onCustom = [&](UINT m, WPARAM, LPARAM, BOOL& handled) -> LRESULT {
        if (m >= 3000 && m < 3100) seen.push_back("window");
        handled = FALSE;
        return 0;
    };
    ASSERT_TRUE(PostMessage(w->GetHWND(), 3001, 0, 0));
    Pump();
    EXPECT_EQ(seen, (std::vector<std::string>{"pre", "window", "first", "stop"}));
    seen.clear();
    SendMessage(w->GetHWND(), 3002, 0, 0);  // sends skip the pre-message filters
    EXPECT_EQ(seen, (std::vector<std::string>{"window", "first", "stop"}));
    // A filter that removes a later one and adds another while they run: the removed one is
    // skipped, the added one hears the next message.
    Filter late(&seen, "late", false);
    first.then = [&] {
        w->pm().RemoveMessageFilter(&stop);
        w->pm().AddMessageFilter(&late);
        first.then = nullptr;
    };
    seen.clear();
    ASSERT_TRUE(PostMessage(w->GetHWND(), 3003, 0, 0));
    Pump();
    EXPECT_EQ(seen, (std::vector<std::string>{"pre", "window", "first", "never"}));
    seen.clear();
    ASSERT_TRUE(PostMessage(w->GetHWND(), 3004, 0, 0));
    Pump();
    EXPECT_EQ(seen, (std::vector<std::string>{"pre", "window", "first", "never", "late"}));
    w->pm().RemoveMessageFilter(&first);
    w->pm().RemoveMessageFilter(&never);
    w->pm().RemoveMessageFilter(&late);
    w->pm().RemovePreMessageFilter(&pre);
}

// A filter that changes the list inside a nested loop (the message it posts runs through the
// same filters while the outer walk waits) changes it for both walks: the removed filter hears
// neither message, the added one only those that come after. A list that goes while it is walked
// (its window was freed by a filter) offers the message to nobody after that filter.
TEST_F(UiCore, FiltersChangedInsideANestedWalkAndAListThatGoesWhileWalked) {
    auto w = Open(L"layout.xml");
    std::vector<std::string> seen;
    struct Filter : IMessageFilterUI {
        Filter(std::vector<std::string>* s, std::string n) : seen(s), name(std::move(n)) {}
        std::vector<std::string>* seen;
        std::string name;
        std::function<void(UINT)> then;
        LRESULT MessageHandler(UINT m, WPARAM, LPARAM, bool&) override {
            if (m < 3050 || m >= 3060) return 0;
            seen->push_back(name + ":" + std::to_string(m));
            if (then) then(m);
            return 0;
        }
    };
    Filter first(&seen, "first"), remover(&seen, "remover"), removed(&seen, "removed"), last(&seen, "last"), added(&seen, "added");
    for (Filter* f : {&first, &remover, &removed, &last}) w->pm().AddMessageFilter(f);
    first.then = [&](UINT m) {
        if (m != 3050) return;
        ASSERT_TRUE(PostMessage(w->GetHWND(), 3051, 0, 0));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::find(seen.begin(), seen.end(), "last:3051") == seen.end() && std::chrono::steady_clock::now() < deadline)
            RunLoopIteration(false);
    };
    remover.then = [&](UINT m) {
        if (m != 3051) return;
        w->pm().RemoveMessageFilter(&removed);
        w->pm().AddMessageFilter(&added);
    };
    ASSERT_TRUE(PostMessage(w->GetHWND(), 3050, 0, 0));
    Pump();
    EXPECT_EQ(seen, (std::vector<std::string>{"first:3050", "first:3051", "remover:3051", "last:3051", "remover:3050", "last:3050"}));
    seen.clear();
    first.then = nullptr;
    remover.then = nullptr;
    ASSERT_TRUE(PostMessage(w->GetHWND(), 3052, 0, 0));
    Pump();
    EXPECT_EQ(seen, (std::vector<std::string>{"first:3052", "remover:3052", "last:3052", "added:3052"}));
    for (Filter* f : {&first, &remover, &last, &added}) EXPECT_TRUE(w->pm().RemoveMessageFilter(f));
    EXPECT_FALSE(w->pm().RemoveMessageFilter(&removed));

    seen.clear();
    auto list = std::make_unique<CMessageFilterList>();
    Filter closer(&seen, "closer"), after(&seen, "after");
    closer.then = [&](UINT) { list.reset(); };
    list->Add(&closer);
    list->Add(&after);
    LRESULT result = 0;
    EXPECT_FALSE(list->Offer(3053, 0, 0, result));
    EXPECT_EQ(seen, (std::vector<std::string>{"closer:3053"}));
}

TEST_F(UiCore, ControlTimersFireOnTheVirtualClock) {
    auto w = Open(L"layout.xml");
    CControlUI* c = w->pm().FindControl(L"fixed");
    ASSERT_TRUE(w->pm().SetTimer(c, 7, 100));
    w->notes.clear();
    VirtualClock::Advance(99);
    EXPECT_TRUE(w->Notes({"timer"}).empty());
    VirtualClock::Advance(1);
    EXPECT_EQ(w->Notes({"timer"}), (std::vector<std::string>{"timer:fixed"}));
    EXPECT_EQ(w->last.wParam, 7u);
    VirtualClock::Advance(250);
    EXPECT_EQ(w->Notes({"timer"}).size(), 3u);
    ASSERT_TRUE(w->pm().KillTimer(c, 7));
    VirtualClock::Advance(1000);
    EXPECT_EQ(w->Notes({"timer"}).size(), 3u);
}

struct Tracked {
    static std::atomic<int> alive;
    int value;
    explicit Tracked(int v) : value(v) { ++alive; }
    ~Tracked() { --alive; }
};
std::atomic<int> Tracked::alive{0};

TEST_F(UiCore, PostedPayloadsBelongToTheQueue) {
    auto a = Open(L"layout.xml");
    auto b = Open(L"layout.xml");
    int received = 0;
    a->onCustom = [&](UINT m, WPARAM, LPARAM l, BOOL& handled) -> LRESULT {
        handled = TRUE;
        if (m == 3010) {  // taken and used
            auto p = TakePayload<Tracked>(l);
            received = p ? p->value : -1;
        } else if (m == 3012) {  // forwarded unchanged to b
            PostMessage(b->GetHWND(), 3010, 0, l);
        } else {
            handled = FALSE;  // 3011: left alone
        }
        return 0;
    };
    b->onCustom = [&](UINT m, WPARAM, LPARAM l, BOOL& handled) -> LRESULT {
        handled = m == 3010;
        if (handled) received = TakePayload<Tracked>(l)->value;
        return 0;
    };
    ASSERT_TRUE(PostMessageOwned(a->GetHWND(), 3010, 0, std::make_unique<Tracked>(5)));
    Pump();
    EXPECT_EQ(received, 5);
    EXPECT_EQ(Tracked::alive, 0);
    ASSERT_TRUE(PostMessageOwned(a->GetHWND(), 3011, 0, std::make_unique<Tracked>(6)));
    Pump();
    EXPECT_EQ(Tracked::alive, 0);  // never taken: freed by its envelope
    ASSERT_TRUE(PostMessageOwned(a->GetHWND(), 3012, 0, std::make_unique<Tracked>(7)));
    Pump();
    EXPECT_EQ(received, 7);  // the forward carried the payload along
    EXPECT_EQ(Tracked::alive, 0);
    // Queued for a window that closes before delivery, or posted to a closed window.
    HWND h = a->GetHWND();
    ASSERT_TRUE(PostMessageOwned(h, 3010, 0, std::make_unique<Tracked>(8)));
    EXPECT_EQ(Tracked::alive, 1);
    DestroyWindow(h);
    EXPECT_EQ(Tracked::alive, 0);
    EXPECT_FALSE(PostMessageOwned(h, 3010, 0, std::make_unique<Tracked>(9)));
    EXPECT_EQ(Tracked::alive, 0);
    EXPECT_FALSE(IsWindow(h));
    // Queued behind the message being dispatched (taken in the same batch) when its window closes.
    auto c = Open(L"layout.xml");
    int aliveAfterClose = -1;
    b->onCustom = [&](UINT m, WPARAM, LPARAM, BOOL& handled) -> LRESULT {
        handled = m == 3013;
        if (!handled) return 0;
        c.reset();  // closes the window
        aliveAfterClose = Tracked::alive;
        return 0;
    };
    ASSERT_TRUE(PostMessage(b->GetHWND(), 3013, 0, 0));
    ASSERT_TRUE(PostMessageOwned(c->GetHWND(), 3010, 0, std::make_unique<Tracked>(10)));
    Pump();
    EXPECT_EQ(aliveAfterClose, 0);
    EXPECT_EQ(Tracked::alive, 0);
}

// Messages reach their windows in the order they were posted: each thread's posts, to whichever
// window, come in the order it made them, and a nested loop inside a dispatch goes on with the
// messages after it, never with later ones.
TEST_F(UiCore, PostedMessagesKeepTheirOrderAcrossThreadsWindowsAndNestedLoops) {
    constexpr int kThreads = 4;
    constexpr int kEach = 3000;
    auto a = Open(L"layout.xml");
    auto b = Open(L"layout.xml");
    std::vector<std::pair<WPARAM, LPARAM>> seen;  // (thread, sequence) as delivered
    int nested = 0;
    const auto record = [&](UINT m, WPARAM w, LPARAM l, BOOL& handled) -> LRESULT {
        handled = m == 3030;
        if (!handled) return 0;
        seen.emplace_back(w, l);
        if (w == 0 && l % 500 == 250) {  // a modal loop of its own, as a dialog would run
            ++nested;
            for (int i = 0; i < 20; ++i) RunLoopIteration(false);
        }
        return 0;
    };
    a->onCustom = record;
    b->onCustom = record;
    const HWND windows[2] = {a->GetHWND(), b->GetHWND()};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) PostMessage(windows[(i / 3 + t) % 2], 3030, t, i);
        });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (seen.size() < size_t{kThreads} * kEach && std::chrono::steady_clock::now() < deadline)
        if (!RunLoopIteration(false)) std::this_thread::yield();
    for (auto& thread : threads) thread.join();
    Pump();
    ASSERT_EQ(seen.size(), size_t{kThreads} * kEach);
    EXPECT_GT(nested, 0);
    std::vector<LPARAM> next(kThreads, 0);
    for (const auto& [thread, sequence] : seen) {
        ASSERT_EQ(sequence, next[thread]) << "thread " << thread;
        ++next[thread];
    }
}

// A run of messages to one window looks the window and its paint manager up once; what changes
// inside the run counts for the rest of it. A manager attached to the window inside the run hears
// the rest in its pre-message filters, one freed inside it hears nothing more, and a window closed
// by one of its messages gets none of the rest and answers as gone at once.
TEST_F(UiCore, WhatChangesInsideARunOfMessagesToOneWindowCountsForTheRestOfIt) {
    auto a = Open(L"layout.xml");
    auto b = Open(L"layout.xml");
    const HWND ha = a->GetHWND();
    std::vector<std::string> seen;
    struct Filter : IMessageFilterUI {
        std::vector<std::string>* seen = nullptr;
        LRESULT MessageHandler(UINT m, WPARAM w, LPARAM, bool&) override {
            if (m == 3060) seen->push_back("attached:" + std::to_string(w));
            return 0;
        }
    } attachedFilter;
    attachedFilter.seen = &seen;
    auto attached = std::make_unique<CPaintManagerUI>();  // made before the run, attached inside it
    attached->AddPreMessageFilter(&attachedFilter);
    bool goneAtOnce = false;
    a->onCustom = [&](UINT m, WPARAM w, LPARAM, BOOL& handled) -> LRESULT {
        handled = m == 3060;
        if (!handled) return 0;
        seen.push_back("a:" + std::to_string(w));
        if (w == 1) {
            attached->Init(ha);
        } else if (w == 3) {
            attached.reset();
        } else if (w == 5) {
            DestroyWindow(ha);
            RECT rc{};
            goneAtOnce = !IsWindow(ha) && !IsWindowVisible(ha) && !GetClientRect(ha, &rc);
        }
        return 0;
    };
    b->onCustom = [&](UINT m, WPARAM w, LPARAM, BOOL& handled) -> LRESULT {
        handled = m == 3060;
        if (handled) seen.push_back("b:" + std::to_string(w));
        return 0;
    };
    for (WPARAM w = 1; w <= 7; ++w) ASSERT_TRUE(PostMessage(ha, 3060, w, 0));
    ASSERT_TRUE(PostMessage(b->GetHWND(), 3060, 8, 0));
    Pump();
    EXPECT_EQ(seen, (std::vector<std::string>{"a:1", "attached:2", "a:2", "attached:3", "a:3", "a:4", "a:5", "b:8"}));
    EXPECT_TRUE(goneAtOnce);
}

// A backlog longer than one dispatch's share of time waits while GLib runs what has a higher
// priority, such as GTK's redraw: a flood of messages never keeps the window from drawing.
TEST_F(UiCore, ABacklogOfMessagesLetsTheRedrawRunBetweenDispatches) {
    constexpr int kMessages = 40;  // 1 ms each: several dispatches' worth
    auto a = Open(L"layout.xml");
    int delivered = 0;
    a->onCustom = [&](UINT m, WPARAM, LPARAM, BOOL& handled) -> LRESULT {
        handled = m == 3040;
        if (handled) {
            ++delivered;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return 0;
    };
    for (int i = 0; i < kMessages; ++i) ASSERT_TRUE(PostMessage(a->GetHWND(), 3040, 0, 0));
    struct Redraw {
        const int* delivered;
        int seenAt = -1;
    } redraw{&delivered};
    g_idle_add_full(
        G_PRIORITY_HIGH_IDLE + 20,  // GTK's redraw priority
        [](gpointer data) -> gboolean {
            auto* r = static_cast<Redraw*>(data);
            r->seenAt = *r->delivered;
            return G_SOURCE_REMOVE;
        },
        &redraw, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((delivered < kMessages || redraw.seenAt < 0) && std::chrono::steady_clock::now() < deadline)
        RunLoopIteration(false);
    EXPECT_EQ(delivered, kMessages);
    EXPECT_GE(redraw.seenAt, 1);
    EXPECT_LT(redraw.seenAt, kMessages);
}

// A headless window paints at most once a frame however often it is invalidated, as GTK's frame
// clock has a window drawn; pumping the queue dry still paints what is held back.
TEST_F(UiCore, AHeadlessWindowPaintsAtMostOnceAFrame) {
    auto w = Open(L"layout.xml");
    int paints = 0;
    w->onCustom = [&](UINT m, WPARAM, LPARAM, BOOL& handled) -> LRESULT {
        if (m == WM_PAINT) ++paints;
        handled = FALSE;
        return 0;
    };
    Pump();
    const int settled = paints;
    // Invalidated about every millisecond for at least 100 ms, until it has painted again.
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::seconds(10);
    while ((std::chrono::steady_clock::now() - start < std::chrono::milliseconds(100) || paints == settled) &&
           std::chrono::steady_clock::now() < deadline) {
        w->pm().Invalidate();
        RunLoopIteration(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double frames = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / (1000.0 / 60);
    EXPECT_GT(paints, settled);
    EXPECT_LE(paints - settled, frames + 1) << "over " << frames << " frames";
    const int before = paints;
    w->pm().Invalidate();
    Pump();
    EXPECT_EQ(paints, before + 1);
    w->onCustom = nullptr;
}

TEST_F(UiCore, HandlesAreNeverReusedAndFindWindowSearchesTheRegistry) {
    auto a = Open(L"layout.xml");
    bus::SetWindowTitle(a->GetHWND(), L"Kesto手机助手");
    EXPECT_EQ(FindWindow(L"TestSkinWindow", L"Kesto手机助手"), a->GetHWND());
    EXPECT_EQ(FindWindow(L"OtherClass", L"Kesto手机助手"), 0u);
    HWND old = a->GetHWND();
    DestroyWindow(old);
    auto b = Open(L"layout.xml");
    EXPECT_NE(b->GetHWND(), old);
    EXPECT_FALSE(IsWindow(old));
    EXPECT_EQ(FindWindow(L"TestSkinWindow", L"Kesto手机助手"), 0u);
}

TEST_F(UiCore, ShowModalReturnsTheCloseCodeWhileTheBusFlows) {
    auto parent = Open(L"layout.xml");
    std::atomic<int> parentSeen{0};
    parent->onCustom = [&](UINT m, WPARAM, LPARAM, BOOL& handled) -> LRESULT {
        handled = m == 3020;
        if (handled) ++parentSeen;
        return 0;
    };
    auto* dialog = new SkinWindow(L"layout.xml");
    int dialogSeen = 0;
    dialog->onCustom = [&](UINT m, WPARAM, LPARAM, BOOL& handled) -> LRESULT {
        handled = m == 3021;
        if (handled && ++dialogSeen == 3) dialog->Close(42);
        return 0;
    };
    HWND dh = dialog->Create(parent->GetHWND(), L"dialog", WS_POPUP, 0);
    ASSERT_NE(dh, 0u);
    HWND ph = parent->GetHWND();
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i) {
            PostMessage(ph, 3020, 0, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            PostMessage(dh, 3021, 0, 0);
        }
    });
    UINT code = dialog->ShowModal();
    worker.join();
    Pump();
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(dialogSeen, 3);
    EXPECT_EQ(parentSeen, 3);
    EXPECT_FALSE(IsWindow(dh));
    delete dialog;
}

TEST_F(UiCore, AModalLoopEndsWhenANestedOneClosedItsWindow) {
    auto parent = Open(L"layout.xml");
    auto* outer = new SkinWindow(L"layout.xml");
    auto* inner = new SkinWindow(L"layout.xml");
    HWND oh = outer->Create(parent->GetHWND(), L"outer", WS_POPUP, 0);
    outer->onCustom = [&](UINT m, WPARAM, LPARAM, BOOL& handled) -> LRESULT {
        handled = m == 3022;
        if (!handled) return 0;
        HWND ih = inner->Create(oh, L"inner", WS_POPUP, 0);
        PostMessage(ih, WM_CLOSE, 6, 0);
        PostMessage(oh, WM_CLOSE, 5, 0);  // the outer window goes while the inner loop runs
        EXPECT_EQ(inner->ShowModal(), 6u);
        return 0;
    };
    PostMessage(oh, 3022, 0, 0);
    EXPECT_EQ(outer->ShowModal(), 5u);  // returns without waiting for anything else
    EXPECT_FALSE(IsWindow(oh));
    delete inner;
    delete outer;
}

std::uint32_t FirstPixel(const TImageInfo& image) {
    cairo_surface_flush(image.surface);
    return *reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(image.surface)) & 0xFFFFFF;
}

TEST(UiImages, LoadImageKeepsWithinItsLimits) {
    kesto::test::TempDir dir;
    kesto::test::WriteSolidPng(dir / "wide.png", 500, 300, 0xFF0000);
    kesto::test::WriteSolidPng(dir / "big.png", 500, 500, 0xFF0000);
    const auto wideBytes = std::filesystem::file_size(dir / "wide.png");
    struct Case {
        const char* what;
        const char* file;
        ImageLimits limits;
        bool loaded;
    };
    const Case cases[] = {
        {"no limits", "big.png", {}, true},
        {"one side over the box", "wide.png", {0, 400, 400}, false},
        {"the other side over the box", "wide.png", {0, 600, 200}, false},
        {"within the box", "wide.png", {0, 500, 300}, true},
        {"both sides over the box", "big.png", {0, 400, 400}, false},
        {"file at the byte limit", "wide.png", {wideBytes, 0, 0}, true},
        {"file over the byte limit", "wide.png", {wideBytes - 1, 0, 0}, false},
        {"missing file", "missing.png", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CRenderEngine::LoadImage((dir / c.file).string(), c.limits) != nullptr, c.loaded);
    }
}

// A side over cairo's limit is refused under any limits (cairo makes no surface of it), however
// small the file; the icon controls' and the contact list's limits refuse such sides too.
TEST(UiImages, LoadImageRefusesSidesCairoCannotHold) {
    kesto::test::TempDir dir;
    const ImageLimits limitsOf[] = {{}, {102400, 400, 400}, {4u << 20, 2048, 2048}};
    for (const auto& picture : kesto::test::HostilePictures()) {
        SCOPED_TRACE(picture.what);
        kesto::test::WritePictureFile(dir / picture.name, picture.bytes);
        int width = 0, height = 0;  // only the pictures with such a side, as their headers say
        gdk_pixbuf_get_file_info((dir / picture.name).c_str(), &width, &height);
        if (width <= kMaxSurfaceSide && height <= kMaxSurfaceSide) continue;
        for (const ImageLimits& limits : limitsOf)
            EXPECT_EQ(CRenderEngine::LoadImage((dir / picture.name).string(), limits), nullptr);
    }
}

TEST(UiImages, NoSurfaceIsMadeOrDrawnThatCairoRefused) {
    GdkPixbuf* thin = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 1, 40000);
    ASSERT_NE(thin, nullptr);
    gdk_pixbuf_fill(thin, 0xFF0000FF);
    EXPECT_EQ(CRenderEngine::SurfaceFromPixbuf(thin), nullptr);
    g_object_unref(thin);

    cairo_surface_t* failed = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 40000);
    ASSERT_NE(cairo_surface_status(failed), CAIRO_STATUS_SUCCESS);
    EXPECT_FALSE(CRenderEngine::SurfaceUsable(failed));
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    cairo_t* cr = cairo_create(target);
    const RECT box{0, 0, 8, 8};
    CRenderEngine::DrawImage(cr, failed, box, box, RECT{0, 0, 1, 40000}, RECT{}, false);
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);  // nothing was drawn from it
    cairo_destroy(cr);
    cairo_surface_flush(target);
    EXPECT_EQ(*reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(target)), 0u);
    EXPECT_FALSE(CRenderEngine::SaveSurfaceToPng(failed, (kesto::test::TempDir() / "x.png").string()));
    cairo_surface_destroy(target);
    cairo_surface_destroy(failed);
}

TEST(UiImages, AFileReplacedUnderTheSamePathIsDecodedAgain) {
    kesto::test::TempDir dir;
    const std::string path = (dir / "photo.png").string();
    kesto::test::WriteSolidPng(path, 40, 30, 0xFF0000);
    auto first = CRenderEngine::LoadImage(path);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(CRenderEngine::LoadImage(path), first);  // shared while in use
    kesto::test::WriteSolidPng(path, 60, 30, 0x0000FF);
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(2));
    auto second = CRenderEngine::LoadImage(path);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->nX, 60);
    EXPECT_EQ(FirstPixel(*second), 0x0000FFu);
    EXPECT_EQ(FirstPixel(*first), 0xFF0000u);
}

TEST_F(UiCore, FileDropsReachOnlyWindowsThatAcceptThem) {
    auto w = Open(L"layout.xml");
    std::vector<std::wstring> got;
    w->onCustom = [&](UINT m, WPARAM, LPARAM l, BOOL& handled) -> LRESULT {
        handled = m == WM_DROPFILES;
        if (handled)
            if (auto drop = TakePayload<DropFiles>(l)) got = drop->paths;
        return 0;
    };
    EXPECT_FALSE(DeliverFileDrop(w->GetHWND(), {L"/tmp/a.apk"}, POINT{5, 5}));
    DragAcceptFiles(w->GetHWND(), true);
    ASSERT_TRUE(DeliverFileDrop(w->GetHWND(), {L"/tmp/a.apk", L"/tmp/照片.jpg"}, POINT{5, 5}));
    Pump();
    EXPECT_EQ(got, (std::vector<std::wstring>{L"/tmp/a.apk", L"/tmp/照片.jpg"}));
}

TEST_F(UiCore, CloseIsIdempotent) {
    auto w = Open(L"layout.xml");
    w->Close(3);
    w->Close(4);
    EXPECT_EQ(bus::PendingCount(), 1u);
    Pump();
    EXPECT_FALSE(IsWindow(w->GetHWND()));
}

// A single-line text wider than its box stays on one line: cut at the box's edge (or ended with
// "…"), never wrapped inside a word onto further lines.
TEST_F(UiCore, ASingleLineTextNeverWrapsOntoAnotherLine) {
    CPaintManagerUI pm;
    const wchar_t* text = L"application/vnd.android.package-archive";
    RECT one{0, 0, 1000, 100};
    CRenderEngine::DrawText(pm.GetPaintDC(), &pm, one, text, 0, -1, DT_SINGLELINE | DT_CALCRECT);
    const int lineHeight = RectHeight(one);
    ASSERT_GT(lineHeight, 0);
    for (UINT extra : {0u, static_cast<UINT>(DT_END_ELLIPSIS), static_cast<UINT>(DT_CENTER)}) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 120, 80);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        RECT box{10, 0, 110, 80};
        CRenderEngine::DrawText(cr, &pm, box, text, 0xFF000000, -1, DT_SINGLELINE | DT_VCENTER | extra);
        cairo_surface_flush(surface);
        int top = -1, bottom = -1;
        for (int y = 0; y < 80; ++y) {
            auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface) +
                                                         y * cairo_image_surface_get_stride(surface));
            for (int x = 0; x < 120; ++x)
                if ((row[x] & 0xFFu) < 0x80u) {
                    if (top < 0) top = y;
                    bottom = y;
                    break;
                }
        }
        EXPECT_GE(top, 0) << "style " << extra << ": nothing drawn";
        EXPECT_LE(bottom - top + 1, lineHeight) << "style " << extra << ": the text took more than one line";
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
}

// A wrapped text never leaves one character alone on its last line (with or without the
// punctuation that closes it), at whatever width it is wrapped, and keeps every character.
TEST_F(UiCore, AWrappedTextLeavesNoCharacterAloneOnItsLastLine) {
    CPaintManagerUI pm;
    const std::wstring closing = L"。，！？）”";
    int wrapped = 0;
    for (const wchar_t* text : {L"导入短信失败, 请关闭后再试。", L"文件已被打开, 请关闭后再试。", L"删除失败，文件可能正在使用",
                                L"您的验证码是 482913，5 分钟内有效，请勿告诉他人。"}) {
        RECT one{0, 0, 2000, 100};
        CRenderEngine::DrawText(pm.GetPaintDC(), &pm, one, text, 0, -1, DT_SINGLELINE | DT_CALCRECT);
        for (int width = 40; width <= RectWidth(one); ++width) {
            const std::vector<std::wstring> lines = WrappedLines(&pm, text, -1, width);
            ASSERT_FALSE(lines.empty());
            std::wstring joined;
            for (const std::wstring& line : lines) joined += line;
            EXPECT_EQ(joined, text);
            if (lines.size() < 2) continue;
            ++wrapped;
            std::wstring last;
            for (wchar_t c : lines.back())
                if (closing.find(c) == std::wstring::npos && c != L' ') last += c;
            EXPECT_GE(last.size(), 2u) << WideToUtf8(text) << " at " << width << " px ends with \"" << WideToUtf8(lines.back()) << "\"";
        }
    }
    EXPECT_GT(wrapped, 0);
}

TEST_F(UiCore, MarkupBuiltFromDataShowsTheCharacters) {
    CPaintManagerUI pm;
    const wchar_t* data = L"<b>x</b>{u}y{/u}<c #FF0000>z";
    RECT plain{0, 0, 1000, 100};
    CRenderEngine::DrawText(pm.GetPaintDC(), &pm, plain, data, 0, -1, DT_SINGLELINE | DT_CALCRECT);
    CDuiString escaped = CRenderEngine::EscapeMarkup(data);
    RECT html{0, 0, 1000, 100};
    int links = 0;
    CRenderEngine::DrawHtmlText(pm.GetPaintDC(), &pm, html, escaped.c_str(), 0, nullptr, nullptr, links, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_EQ(RectWidth(html), RectWidth(plain));
    RECT raw{0, 0, 1000, 100};
    CRenderEngine::DrawHtmlText(pm.GetPaintDC(), &pm, raw, data, 0, nullptr, nullptr, links, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_LT(RectWidth(raw), RectWidth(plain));  // unescaped, the tags were read as tags
    // {x n} adds exactly n pixels.
    RECT spaced{0, 0, 1000, 100};
    CRenderEngine::DrawHtmlText(pm.GetPaintDC(), &pm, spaced, L"{x 30}", 0, nullptr, nullptr, links, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_EQ(RectWidth(spaced), 30);
}

TEST_F(UiCore, WindowRendersToPng) {
    auto w = Open(L"layout.xml");
    kesto::test::TempDir dir("kesto-ui-png");
    std::string file = (dir.path() / "layout.png").string();
    ASSERT_TRUE(SaveWindowPng(w->GetHWND(), file));
    cairo_surface_t* s = cairo_image_surface_create_from_png(file.c_str());
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(s), 400);
    auto pixel = [&](int x, int y) {
        auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
        return row[x] | 0xFF000000u;
    };
    EXPECT_EQ(pixel(40, 210), 0xFFFF0000u);  // the float control
    EXPECT_EQ(pixel(38, 150), 0xFF0000FFu);  // the fixed-width control
    EXPECT_EQ(pixel(200, 150), 0xFFF0F0F0u);  // root background through the empty layout
    cairo_surface_destroy(s);
}

}  // namespace
