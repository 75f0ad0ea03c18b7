// The editing core on its own: limits counted in UTF-16 units, input filters, caret moves and the
// undo history.

#include "platform/ui/ui_edit_core.h"

#include <gtest/gtest.h>

#include <functional>

using DuiLib::TextEditModel;

namespace {

// One row: `before` is set under `limit`, `typed` is pasted at the caret, which SetText leaves at
// the end, and `after` is the whole text expected. A character outside the basic plane costs two
// units, and a limit of 0 means none.
struct LimitCase {
    int limit;
    const wchar_t* before;
    const wchar_t* typed;
    const wchar_t* after;
};

TEST(EditCore, LimitsCountUtf16UnitsAndNeverSplitAPair) {
    const LimitCase cases[] = {
        {5, L"abcd", L"\U0001F600", L"abcd"},          // the pair needs two units, one is left
        {5, L"abc", L"\U0001F600", L"abc\U0001F600"},  // exactly full
        {5, L"abc", L"x\U0001F600", L"abcx"},          // cut before the pair
        {4, L"", L"a\U0001F600b", L"a\U0001F600b"},
        {3, L"", L"\U0001F600\U0001F600", L"\U0001F600"},
        {2, L"", L"中文字", L"中文"},
        {0, L"", L"no limit", L"no limit"},
    };
    for (const auto& c : cases) {
        TextEditModel m;
        m.SetLimit(c.limit);
        m.SetText(c.before);
        // With limit 5 and "abc" two units are left. The x takes one, the pair no longer fits in
        // the other, and the paste stops there with one unit unused.
        m.Paste(c.typed);
        EXPECT_EQ(m.Text(), c.after) << "limit " << c.limit;
    }
    TextEditModel m;
    m.SetText(L"ab\U0001F600");
    // The text holds 4 units, so a plain cut at 3 would leave half of the pair. The model steps
    // back to 2 instead.
    m.SetLimit(3);
    EXPECT_EQ(m.Text(), L"ab");  // a lower limit cuts before the pair
    // 1 + 2 + 1 units. Where wchar_t is 32 bits wide, the string's own length would be 3, so
    // limits can't rely on it.
    EXPECT_EQ(DuiLib::Utf16Length(L"a\U0001F600中"), 4);
}

// Both flags false is a plain one-line edit: it stops at the first line break and drops tabs and
// control characters. A multi-line one keeps tabs and turns \r\n and a lone \r into \n.
struct FilterCase {
    bool numberOnly;
    bool multiLine;
    const wchar_t* input;
    const wchar_t* kept;
};

TEST(EditCore, InputFilters) {
    const FilterCase cases[] = {
        {true, false, L"a1b2", L"12"},
        {true, false, L"138-0013-8000", L"13800138000"},
        {false, false, L"one\ntwo", L"one"},
        {false, true, L"one\r\ntwo\rthree", L"one\ntwo\nthree"},
        {false, false, L"a\tb\x01" L"c", L"abc"},
        {false, true, L"a\tb", L"a\tb"},
    };
    for (const auto& c : cases) {
        TextEditModel m;
        m.SetNumberOnly(c.numberOnly);
        m.SetMultiLine(c.multiLine);
        m.Paste(c.input);
        EXPECT_EQ(m.Text(), c.kept);
    }
    TextEditModel digits;
    digits.SetNumberOnly(true);
    digits.SetText(L"12");
    // The selection matters: a model that deleted it before filtering the key would end up with an
    // empty text.
    digits.SelectAll();
    EXPECT_FALSE(digits.Type(L"x"));  // a refused key leaves the selection alone
    EXPECT_EQ(digits.Text(), L"12");
}

// The anchor is the fixed end of the selection and the caret the moving one, so the anchor may be
// the larger number. Equal values mean nothing is selected.
struct MoveCase {
    const char* name;
    std::function<void(TextEditModel&)> act;
    int anchor;
    int caret;
};

TEST(EditCore, CaretMovesAndSelections) {
    const MoveCase cases[] = {
        {"left", [](TextEditModel& m) { m.MoveLeft(false); }, 4, 4},
        {"shift-left twice", [](TextEditModel& m) { m.MoveLeft(true); m.MoveLeft(true); }, 5, 3},
        {"left collapses a selection to its start", [](TextEditModel& m) { m.Select(1, 4); m.MoveLeft(false); }, 1, 1},
        {"right collapses to its end", [](TextEditModel& m) { m.Select(4, 1); m.MoveRight(false); }, 4, 4},
        {"right stops at the end", [](TextEditModel& m) { m.MoveRight(false); }, 5, 5},
        {"select all", [](TextEditModel& m) { m.SelectAll(); }, 0, 5},
        {"extend from a click", [](TextEditModel& m) { m.MoveTo(1, false); m.MoveTo(3, true); }, 1, 3},
        {"clamped", [](TextEditModel& m) { m.Select(-3, 99); }, 0, 5},
    };
    for (const auto& c : cases) {
        TextEditModel m;
        // Each row starts with the caret at 5, after the "o".
        m.SetText(L"hello");
        c.act(m);
        EXPECT_EQ(m.Anchor(), c.anchor) << c.name;
        EXPECT_EQ(m.Caret(), c.caret) << c.name;
    }
}

// The texts expected after the first Undo, the second and so on. A repeated last entry checks that
// an Undo with nothing left changes nothing, and that SetText is not a step itself.
struct UndoCase {
    const char* name;
    std::function<void(TextEditModel&)> act;
    std::vector<std::wstring> afterEachUndo;
};

TEST(EditCore, UndoStepsAndRedo) {
    // One Type call per character, as keys arrive, so that the merging of calls into one step is
    // what gets tested.
    auto type = [](TextEditModel& m, const wchar_t* s) {
        for (; *s; ++s) m.Type(std::wstring(1, *s));
    };
    const UndoCase cases[] = {
        {"typing is one step", [&](TextEditModel& m) { type(m, L"hello"); }, {L"", L""}},
        {"a caret move ends the step",
         [&](TextEditModel& m) { type(m, L"ab"); m.MoveLeft(false); type(m, L"X"); },
         {L"ab", L""}},
        {"backspaces are one step",
         [&](TextEditModel& m) { m.SetText(L"hello"); m.Backspace(); m.Backspace(); m.Backspace(); },
         {L"hello", L"hello"}},
        {"deletes are one step",
         [&](TextEditModel& m) { m.SetText(L"hello"); m.MoveTo(0, false); m.Delete(); m.Delete(); },
         {L"hello"}},
        {"a paste over a selection",
         [&](TextEditModel& m) { m.SetText(L"hello"); m.Select(1, 4); m.Paste(L"ELL"); },
         {L"hello"}},
        {"typing over a selection, then on",
         [&](TextEditModel& m) { m.SetText(L"hello"); m.SelectAll(); type(m, L"hi"); },
         {L"hello"}},
    };
    for (const auto& c : cases) {
        TextEditModel m;
        c.act(m);
        std::wstring edited = m.Text();
        for (const auto& expected : c.afterEachUndo) {
            m.Undo();
            EXPECT_EQ(m.Text(), expected) << c.name;
        }
        // Redo returns false when nothing is left to redo, which ends the loop. By then the text
        // must be back to what the edits made.
        while (m.Redo()) {
        }
        EXPECT_EQ(m.Text(), edited) << c.name;
    }
    TextEditModel m;
    m.SetText(L"hello");
    m.Select(1, 4);
    m.Paste(L"i");
    m.Undo();
    EXPECT_EQ(m.SelectedText(), L"ell");  // the selection comes back with the text
    m.Type(L"x");
    EXPECT_FALSE(m.CanRedo());  // a new edit drops what could be redone
}

TEST(EditCore, ReadOnlyRefusesUserEditsOnly) {
    TextEditModel m;
    m.SetText(L"fixed");
    m.SetReadOnly(true);
    // With a range selected, each call below would have something to change, so a false return
    // comes from the read-only state.
    m.Select(0, 2);
    EXPECT_FALSE(m.Type(L"x"));
    EXPECT_FALSE(m.Paste(L"x"));
    EXPECT_FALSE(m.Backspace());
    EXPECT_FALSE(m.Delete());
    EXPECT_FALSE(m.DeleteSelection());
    EXPECT_EQ(m.Text(), L"fixed");
    // The refused calls left the selection in place, so "fi" is what gets replaced.
    EXPECT_TRUE(m.ReplaceSelection(L"F", false));  // programs may still change it
    EXPECT_EQ(m.Text(), L"Fxed");
    EXPECT_FALSE(m.CanUndo());
}

}  // namespace
