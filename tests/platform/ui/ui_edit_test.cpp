// Edits in headless windows: keys, mouse, clipboard (through a fake), undo, limits, filters,
// input-method composition, the blinking caret, the rich edit's lines and scrolling, and tooltips.

#include "ui_test_support.h"

#include "platform/ui/ui_clipboard.h"
#include "platform/ui/ui_text_input.h"
#include "platform/ui/ui_tooltip.h"

#include <gtest/gtest.h>

using namespace DuiLib;
using kesto::test::Center;
using kesto::test::Pump;
using kesto::test::SkinWindow;

namespace {

// Stands in for the system clipboard. Tests set and read `text` directly, and RequestText answers
// before it returns, so a paste needs no Pump.
class FakeClipboard : public IClipboard {
public:
    void SetText(const std::wstring& t) override { text = t; }
    void RequestText(std::function<void(std::wstring)> done) override { done(text); }
    std::wstring text;
};

// Bits, so that they can be combined, as in Ctrl+Shift+Z.
enum Mods : unsigned { kPlain = 0, kShift = 1, kCtrl = 2 };

// One input: a key (with modifiers) or, when vk is 0, typed text.
struct Input {
    WPARAM vk;
    unsigned mods = kPlain;
    const wchar_t* text = nullptr;
};
// The zero vk makes Send take the text path. Input keeps only the pointer, so the string must
// outlive it, as a literal does.
Input Typed(const wchar_t* s) { return Input{0, kPlain, s}; }

// Each test gets its own window, built from edit.xml, and its own clipboard, so nothing carries
// over between tests. Within a test the controls are shared.
class UiEdit : public ::testing::Test {
protected:
    void SetUp() override {
        kesto::test::UseTestSkins();
        SetClipboard(&clipboard);
        w = std::make_unique<SkinWindow>(L"edit.xml");
        ASSERT_NE(w->Create(0, L"edit", WS_POPUP | WS_VISIBLE, 0), 0u);
        Pump();
        // The mouse tests aim by GetPos, so the controls need their places before the test body
        // runs.
        w->pm().LayoutIfNeeded();
    }
    void TearDown() override {
        // TearDown runs even when the ASSERT in SetUp has failed, so the window may not exist
        // here.
        if (w && IsWindow(w->GetHWND())) DestroyWindow(w->GetHWND());
        Pump();
        // The installed clipboard is a member of this fixture, so it has to be taken out before
        // the fixture is destroyed, and after the window that may use it.
        SetClipboard(nullptr);
    }
    HWND h() const { return w->GetHWND(); }
    void Send(const Input& in) {
        if (!in.vk) return kesto::test::Type(h(), in.text);
        // Modifiers go down before the key and up after it, in reverse order. One left down would
        // change the meaning of the inputs that follow.
        if (in.mods & kShift) InjectInput(h(), WM_KEYDOWN, VK_SHIFT, 0);
        if (in.mods & kCtrl) InjectInput(h(), WM_KEYDOWN, VK_CONTROL, 0);
        kesto::test::Key(h(), in.vk);
        if (in.mods & kCtrl) InjectInput(h(), WM_KEYUP, VK_CONTROL, 0);
        if (in.mods & kShift) InjectInput(h(), WM_KEYUP, VK_SHIFT, 0);
    }
    static std::wstring Selected(CEditUI* e) { return e->GetEditor().Model().SelectedText(); }

    FakeClipboard clipboard;
    std::unique_ptr<SkinWindow> w;
};

// `edit` names the control in the skin, `start` is set by the program, and the inputs then run in
// order. A `limit` of 0 leaves the control's limit alone.
struct EditCase {
    const char* name;
    const wchar_t* edit;
    const wchar_t* start;
    const wchar_t* clipboardBefore;
    std::vector<Input> inputs;
    const wchar_t* text;
    const wchar_t* selected;
    const wchar_t* clipboardAfter;
    int limit = 0;
};

TEST_F(UiEdit, KeysClipboardUndoLimitsAndFilters) {
    const wchar_t* const smile = L"\U0001F600";
    // The rows with two UTF-16 units show that the halves are joined before the limit applies:
    // after "abcd" with limit 5, the first half alone would fit, yet nothing is added. A dropped
    // pair doesn't block what follows, so the "e" typed next still takes the last unit.
    const EditCase cases[] = {
        {"shift+right selects", L"edit", L"hello", L"", {{VK_HOME}, {VK_RIGHT, kShift}, {VK_RIGHT, kShift}}, L"hello", L"he", L""},
        {"shift+end from inside", L"edit", L"hello", L"", {{VK_HOME}, {VK_RIGHT}, {VK_END, kShift}}, L"hello", L"ello", L""},
        {"shift+left from the end", L"edit", L"hello", L"", {{VK_LEFT, kShift}, {VK_LEFT, kShift}}, L"hello", L"lo", L""},
        {"ctrl+a and typing replaces", L"edit", L"hello", L"", {{'A', kCtrl}, Typed(L"x")}, L"x", L"", L""},
        {"ctrl+c copies", L"edit", L"hello", L"", {{'A', kCtrl}, {'C', kCtrl}}, L"hello", L"hello", L"hello"},
        {"ctrl+x cuts", L"edit", L"hello", L"", {{VK_HOME}, {VK_RIGHT, kShift}, {VK_RIGHT, kShift}, {'X', kCtrl}}, L"llo", L"", L"he"},
        {"ctrl+v pastes at the caret", L"edit", L"hello", L"XY", {{VK_HOME}, {'V', kCtrl}}, L"XYhello", L"", L"XY"},
        {"backspace and delete", L"edit", L"hello", L"", {{VK_BACK}, {VK_HOME}, {VK_DELETE}}, L"ell", L"", L""},
        {"ctrl+z undoes typing", L"edit", L"hello", L"", {Typed(L" you"), {'Z', kCtrl}}, L"hello", L"", L""},
        {"ctrl+y redoes", L"edit", L"hello", L"", {Typed(L"!"), {'Z', kCtrl}, {'Y', kCtrl}}, L"hello!", L"", L""},
        {"ctrl+shift+z redoes", L"edit", L"hello", L"", {{VK_BACK}, {'Z', kCtrl}, {'Z', kCtrl | kShift}}, L"hell", L"", L""},
        {"a pair at the limit is dropped", L"edit", L"abcd", L"", {Typed(smile), Typed(L"e")}, L"abcde", L"", L"", 5},
        {"a pair typed as two UTF-16 units", L"edit", L"abc", L"", {Typed(L"\xD83D\xDE00")}, L"abc\U0001F600", L"", L"", 5},
        {"... and dropped whole at the limit", L"edit", L"abcd", L"", {Typed(L"\xD83D\xDE00")}, L"abcd", L"", L"", 5},
        {"a pasted pair at the limit", L"edit", L"abc", L"x\U0001F600", {{'V', kCtrl}}, L"abcx", L"", L"x\U0001F600", 5},
        {"password never copies", L"pwd", L"secret", L"keep", {{'A', kCtrl}, {'C', kCtrl}}, L"secret", L"secret", L"keep"},
        {"password never cuts", L"pwd", L"secret", L"keep", {{'A', kCtrl}, {'X', kCtrl}}, L"secret", L"secret", L"keep"},
        {"password takes a paste", L"pwd", L"", L"pw", {{'V', kCtrl}}, L"pw", L"", L"pw"},
        {"digits only types digits", L"num", L"", L"", {Typed(L"a1b2")}, L"12", L"", L""},
        {"digits only keeps a paste's digits", L"num", L"", L"138-0013", {{'V', kCtrl}}, L"1380013", L"", L"138-0013"},
        {"read-only refuses edits, copies", L"ro", L"fixed text", L"keep",
         {{'A', kCtrl}, Typed(L"x"), {VK_BACK}, {'X', kCtrl}, {'V', kCtrl}, {'C', kCtrl}},
         L"fixed text", L"fixed text", L"fixed text"},
    };
    for (const auto& c : cases) {
        auto* e = w->Find<CEditUI>(c.edit);
        ASSERT_NE(e, nullptr) << c.name;
        if (c.limit) e->SetMaxChar(static_cast<UINT>(c.limit));
        e->SetText(c.start);
        // The caret is at the end of the start text after this. Rows without a Home key rely on
        // it: two Shift+Left in "hello" select "lo".
        e->SetFocus();
        clipboard.text = c.clipboardBefore;
        for (const Input& in : c.inputs) Send(in);
        EXPECT_EQ(e->GetText(), c.text) << c.name;
        EXPECT_EQ(Selected(e), c.selected) << c.name;
        EXPECT_EQ(clipboard.text, c.clipboardAfter) << c.name;
        // The rows share one window, so a limit of 5 would otherwise cut the texts of later rows.
        e->SetMaxChar(255);
    }
}

TEST_F(UiEdit, ChangesNotifyAndMovesDoNot) {
    auto* e = w->Find<CEditUI>(L"edit");
    e->SetFocus();
    w->notes.clear();
    kesto::test::Type(h(), L"ab");
    Send({VK_LEFT});
    Send({VK_HOME, kShift});
    // Left puts the caret between "a" and "b", and Shift+Home selects the "a" that this deletes.
    // That makes three notes: one for each typed character and one for the deletion.
    Send({VK_BACK});
    EXPECT_EQ(e->GetText(), L"b");
    EXPECT_EQ(w->Notes({"textchanged"}), (std::vector<std::string>{"textchanged:edit", "textchanged:edit", "textchanged:edit"}));
}

TEST_F(UiEdit, MousePlacesTheCaretAndDragSelects) {
    auto* e = w->Find<CEditUI>(L"edit");
    e->SetText(L"hello world");
    RECT r = e->GetPos();
    int y = (r.top + r.bottom) / 2;
    kesto::test::Click(h(), POINT{r.left + 4, y});
    EXPECT_EQ(e->GetEditor().Model().Caret(), 0);
    // Only the press is sent, so the button stays down while the mouse moves. The move ends right
    // of the text, which takes the caret to the end.
    InjectButtonPress(h(), POINT{r.left + 4, y}, false);
    InjectInput(h(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(r.right - 2, y));
    InjectInput(h(), WM_LBUTTONUP, 0, MAKELPARAM(r.right - 2, y));
    EXPECT_EQ(Selected(e), L"hello world");
    // A plain click drops the selection and leaves the caret after the last character, where the
    // shift-click below starts from.
    kesto::test::Click(h(), POINT{r.right - 2, y});
    EXPECT_EQ(Selected(e), L"");
    InjectInput(h(), WM_KEYDOWN, VK_SHIFT, 0);
    // Shift is given both as a key held down and as a flag of the mouse message, as with real
    // input.
    kesto::test::Click(h(), POINT{r.left + 4, y}, MK_LBUTTON | MK_SHIFT);
    InjectInput(h(), WM_KEYUP, VK_SHIFT, 0);
    EXPECT_EQ(Selected(e), L"hello world");  // a shift-click extends from the caret
}

TEST_F(UiEdit, OneLineTextKeepsItsAlignment) {
    auto* e = w->Find<CEditUI>(L"edit");
    e->SetText(L"ab");
    e->SetFocus();
    RECT r = e->GetPos();
    int mid = (r.left + r.right) / 2;
    // The caret rectangle reported to the input method tells where the text is laid out, without
    // looking at pixels.
    EXPECT_LT(GetTextInputState(h()).caret.left, mid);
    e->SetAttribute(L"align", L"center");
    // An empty selection at 2 puts the caret after "ab". In centred text that is half the text's
    // width right of the middle, hence the small upper bound below.
    e->SetSel(2, 2);
    int centred = GetTextInputState(h()).caret.left;
    EXPECT_GT(centred, mid);  // after "ab", centred
    EXPECT_LT(centred, mid + 30);
    e->SetAttribute(L"align", L"right");
    e->SetSel(2, 2);
    EXPECT_GE(GetTextInputState(h()).caret.left, r.right - 6);
}

TEST_F(UiEdit, CaretBlinksOnTheClockWhileFocused) {
    auto* e = w->Find<CEditUI>(L"edit");
    EXPECT_FALSE(e->GetEditor().IsCaretShown());
    e->SetFocus();
    EXPECT_TRUE(e->GetEditor().IsCaretShown());
    // The test moves the clock by hand, so each step is exactly one blink period and nothing
    // waits.
    VirtualClock::Advance(CTextEditor::kBlinkMs);
    EXPECT_FALSE(e->GetEditor().IsCaretShown());
    VirtualClock::Advance(CTextEditor::kBlinkMs);
    EXPECT_TRUE(e->GetEditor().IsCaretShown());
    // The third period hides the caret again, so the check after typing can pass only if the key
    // itself shows it.
    VirtualClock::Advance(CTextEditor::kBlinkMs);
    kesto::test::Type(h(), L"x");  // typing shows it at once
    EXPECT_TRUE(e->GetEditor().IsCaretShown());
    w->Find<CEditUI>(L"num")->SetFocus();
    EXPECT_FALSE(e->GetEditor().IsCaretShown());
}

TEST_F(UiEdit, InputMethodCompositionShowsAtTheCaretUntilCommitted) {
    auto* e = w->Find<CEditUI>(L"edit");
    e->SetText(L"ab");
    e->SetFocus();
    TextInputState state = GetTextInputState(h());
    EXPECT_TRUE(state.active);
    EXPECT_EQ(state.purpose, TextInputPurpose::Free);
    EXPECT_GT(state.caret.left, e->GetPos().left);
    w->notes.clear();
    InjectImePreedit(h(), L"zhong", 5);
    Pump();
    // The composition is kept beside the text: the model knows it, but GetText doesn't include it
    // until it is committed.
    EXPECT_EQ(e->GetEditor().Model().Preedit(), L"zhong");
    EXPECT_EQ(e->GetText(), L"ab");
    EXPECT_GT(GetTextInputState(h()).caret.left, state.caret.left);  // the caret follows the composition
    InjectImeCommit(h(), L"中文");
    // An input method commits the text and then clears its composition, so both are sent, in that
    // order.
    InjectImePreedit(h(), L"", 0);
    Pump();
    EXPECT_EQ(e->GetText(), L"ab中文");
    EXPECT_EQ(e->GetEditor().Model().Preedit(), L"");
    // Two notes since the list was cleared, as many as the characters committed.
    EXPECT_EQ(w->Notes({"textchanged"}).size(), 2u);
    InjectImePreedit(h(), L"wen", 3);
    Pump();
    kesto::test::Click(h(), POINT{e->GetPos().left + 4, Center(e).y});
    EXPECT_EQ(e->GetEditor().Model().Preedit(), L"");  // a click ends the composition
    // The click discards "wen" rather than committing it.
    EXPECT_EQ(e->GetText(), L"ab中文");

    w->Find<CEditUI>(L"pwd")->SetFocus();
    EXPECT_EQ(GetTextInputState(h()).purpose, TextInputPurpose::Password);
    w->Find<CEditUI>(L"num")->SetFocus();
    EXPECT_EQ(GetTextInputState(h()).purpose, TextInputPurpose::Digits);
    w->Find<CEditUI>(L"ro")->SetFocus();
    // A read-only edit can have the focus but takes no input method, the same answer as with no
    // focus at all.
    EXPECT_FALSE(GetTextInputState(h()).active);
    w->pm().SetFocus(nullptr);
    EXPECT_FALSE(GetTextInputState(h()).active);
}

TEST_F(UiEdit, RichEditTakesLinesAndScrollsToTheCaret) {
    auto* rich = w->Find<CRichEditUI>(L"rich");
    rich->SetFocus();
    for (const wchar_t* line : {L"1", L"2", L"3", L"4", L"5"}) {
        kesto::test::Type(h(), line);
        Send({VK_RETURN});
    }
    // The last line gets no Return, so the text ends in "6" with the caret after it: six lines, 11
    // characters.
    kesto::test::Type(h(), L"6");
    EXPECT_EQ(rich->GetText(), L"1\n2\n3\n4\n5\n6");
    EXPECT_EQ(rich->GetLineCount(), 6);
    EXPECT_GT(rich->GetScrollRange().cy, 0);
    EXPECT_EQ(rich->GetScrollPos().cy, rich->GetScrollRange().cy);  // the caret's line is in view
    Send({VK_UP});
    Send({VK_HOME});
    // The four lines above hold a digit and a line break each, so "5" starts at 4 * 2 = 8.
    EXPECT_EQ(rich->GetEditor().Model().Caret(), 8);  // the start of "5"
    // From the start of "5" the caret goes to the start of "6", so the selection takes in the line
    // break.
    Send({VK_DOWN, kShift});
    EXPECT_EQ(rich->GetSelText(), L"5\n");
    Send({VK_HOME, kCtrl});
    EXPECT_EQ(rich->GetScrollPos().cy, 0);
    // Only the "6" is taken back, as the line break before it is a step of its own. The caret also
    // returns there from the top, which is why the tab below lands at the end.
    Send({'Z', kCtrl});
    EXPECT_EQ(rich->GetText(), L"1\n2\n3\n4\n5\n");
    rich->SetWantTab(true);
    Send({VK_TAB});
    EXPECT_EQ(rich->GetText(), L"1\n2\n3\n4\n5\n\t");
}

TEST_F(UiEdit, TooltipShowsAfterTheHoverDelay) {
    POINT tip = Center(w->Find<CControlUI>(L"tip"));
    POINT plain = Center(w->Find<CControlUI>(L"plain"));
    auto move = [&](POINT p) { InjectInput(h(), WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y)); };
    move(tip);
    // One millisecond short of the delay. The single one added after the next move is enough only
    // if that move didn't restart the count.
    VirtualClock::Advance(CTooltipTracker::kHoverDelayMs - 1);
    EXPECT_EQ(GetShownTooltip(h()), L"");
    move(POINT{tip.x + 3, tip.y});  // moving on the same control keeps the count
    VirtualClock::Advance(1);
    EXPECT_EQ(GetShownTooltip(h()), L"Hello tip");
    move(plain);
    EXPECT_EQ(GetShownTooltip(h()), L"");
    VirtualClock::Advance(2 * CTooltipTracker::kHoverDelayMs);
    EXPECT_EQ(GetShownTooltip(h()), L"");  // a control without a tooltip shows none
    move(tip);
    VirtualClock::Advance(CTooltipTracker::kHoverDelayMs);
    EXPECT_EQ(GetShownTooltip(h()), L"Hello tip");
    kesto::test::Click(h(), tip);
    EXPECT_EQ(GetShownTooltip(h()), L"");
    // Still the same control, so after a click even twice the delay brings nothing.
    move(POINT{tip.x + 1, tip.y});
    VirtualClock::Advance(2 * CTooltipTracker::kHoverDelayMs);
    EXPECT_EQ(GetShownTooltip(h()), L"");  // not again until the mouse comes back
    // Leaving the window ends that state, and the next move starts a new hover with the full
    // delay.
    InjectInput(h(), WM_MOUSELEAVE, 0, 0);
    move(tip);
    VirtualClock::Advance(CTooltipTracker::kHoverDelayMs);
    EXPECT_EQ(GetShownTooltip(h()), L"Hello tip");
}

}  // namespace
