/*
 * Holds the text and carries out edits as replacements of one range. Typed and pasted text passes
 * the read-only test and Filter; then Apply cuts it to the limit, replaces the range and hands a
 * Step to Record, which merges it into the last step or adds it. Undo and Redo move steps between
 * two stacks and play them backward or forward, which works only while the text is as the
 * neighbouring step left it. So a change made without a step must clear both stacks.
 */
#include "platform/ui/ui_edit_core.h"

#include <algorithm>
#include <cstdint>

namespace DuiLib {

namespace {
constexpr size_t kMaxUndoSteps = 200;

int Units(wchar_t c) { return static_cast<std::uint32_t>(c) > 0xFFFF ? 2 : 1; }

bool IsSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDFFF; }
}  // namespace

int Utf16Length(std::wstring_view s) {
    int n = 0;
    for (wchar_t c : s) n += Units(c);
    return n;
}

std::wstring_view FitUtf16(std::wstring_view s, int room) {
    size_t i = 0;
    // Stops at the first character that does not fit, even if a later one would: with room 2, a
    // letter, a character above U+FFFF and another letter give just the first letter, as 1 + 2 >
    // 2.
    for (int used = 0; i < s.size() && used + Units(s[i]) <= room; ++i) used += Units(s[i]);
    return s.substr(0, i);
}

void TextEditModel::SetLimit(int utf16Units) {
    limit_ = std::max(0, utf16Units);
    // The cut goes through SetText, so it also moves the caret to the end and empties the undo
    // history; a text within the limit keeps both.
    if (limit_ > 0 && Utf16Length(text_) > limit_) SetText(text_);
}

void TextEditModel::SetText(std::wstring_view text) {
    text_ = limit_ > 0 ? FitUtf16(text, limit_) : text;
    caret_ = anchor_ = Length();
    undo_.clear();
    redo_.clear();
    mergeOpen_ = false;
}

bool TextEditModel::ReplaceSelection(std::wstring_view s, bool canUndo) {
    bool changed = Apply(SelStart(), SelEnd(), s, Kind::Other, canUndo);
    if (changed && !canUndo) {  // the recorded steps no longer fit the text
        undo_.clear();
        redo_.clear();
    }
    return changed;
}

void TextEditModel::MoveTo(int pos, bool extend) {
    caret_ = std::clamp(pos, 0, Length());
    if (!extend) anchor_ = caret_;
    // Typing after a caret move must start a new undo step.
    mergeOpen_ = false;
}

void TextEditModel::MoveLeft(bool extend) {
    if (!extend && HasSelection()) MoveTo(SelStart(), false);
    else MoveTo(caret_ - 1, extend);
}

void TextEditModel::MoveRight(bool extend) {
    if (!extend && HasSelection()) MoveTo(SelEnd(), false);
    else MoveTo(caret_ + 1, extend);
}

void TextEditModel::Select(int anchor, int caret) {
    anchor_ = std::clamp(anchor, 0, Length());
    caret_ = std::clamp(caret, 0, Length());
    mergeOpen_ = false;
}

bool TextEditModel::Type(std::wstring_view s) {
    if (readOnly_) return false;
    std::wstring f = Filter(s);
    // Input that filters down to nothing leaves the selection standing instead of deleting it.
    return !f.empty() && Apply(SelStart(), SelEnd(), f, Kind::Typing, true);
}

bool TextEditModel::Paste(std::wstring_view s) {
    if (readOnly_) return false;
    std::wstring f = Filter(s);
    return !f.empty() && Apply(SelStart(), SelEnd(), f, Kind::Other, true);
}

bool TextEditModel::Backspace() {
    if (readOnly_) return false;
    if (HasSelection()) return DeleteSelection();
    return caret_ > 0 && Apply(caret_ - 1, caret_, {}, Kind::Erasing, true);
}

bool TextEditModel::Delete() {
    if (readOnly_) return false;
    if (HasSelection()) return DeleteSelection();
    return caret_ < Length() && Apply(caret_, caret_ + 1, {}, Kind::Erasing, true);
}

bool TextEditModel::DeleteSelection() {
    if (readOnly_ || !HasSelection()) return false;
    return Apply(SelStart(), SelEnd(), {}, Kind::Other, true);
}

bool TextEditModel::Undo() {
    if (undo_.empty()) return false;
    Step st = std::move(undo_.back());
    undo_.pop_back();
    // The step's inserted text is what stands at pos now, so its length tells how much to take
    // out.
    text_.replace(st.pos, st.inserted.size(), st.removed);
    anchor_ = std::clamp(st.anchorBefore, 0, Length());
    caret_ = std::clamp(st.caretBefore, 0, Length());
    redo_.push_back(std::move(st));
    mergeOpen_ = false;
    return true;
}

bool TextEditModel::Redo() {
    if (redo_.empty()) return false;
    Step st = std::move(redo_.back());
    redo_.pop_back();
    text_.replace(st.pos, st.removed.size(), st.inserted);
    caret_ = anchor_ = st.pos + static_cast<int>(st.inserted.size());
    undo_.push_back(std::move(st));
    mergeOpen_ = false;
    return true;
}

void TextEditModel::SetPreedit(std::wstring_view text, int cursor) {
    preedit_ = text;
    preeditCursor_ = std::clamp(cursor, 0, static_cast<int>(preedit_.size()));
}

std::wstring TextEditModel::Filter(std::wstring_view s) const {
    std::wstring out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        wchar_t c = s[i];
        if (c == L'\r') {  // CR LF and a lone CR are line breaks
            if (i + 1 < s.size() && s[i + 1] == L'\n') ++i;
            c = L'\n';
        }
        if (c == L'\n' && !multiLine_) break;  // one-line boxes take the first line
        // Digits-only also drops line breaks and tabs, as both lie below '0'.
        if (numberOnly_ ? (c < L'0' || c > L'9') : (c < 0x20 && c != L'\n' && c != L'\t'))
            continue;
        if (c == 0x7F || IsSurrogate(c) || (c == L'\t' && !multiLine_)) continue;
        out += c;
    }
    return out;
}

bool TextEditModel::Apply(int a, int b, std::wstring_view s, Kind kind, bool record) {
    a = std::clamp(a, 0, Length());
    b = std::clamp(b, a, Length());
    std::wstring_view removed = std::wstring_view(text_).substr(a, b - a);
    // The replaced range counts as free room: with limit 5 and "bc" replaced in "abcd", 5 - (4 -
    // 2) = 3 units fit.
    if (limit_ > 0) s = FitUtf16(s, std::max(0, limit_ - (Utf16Length(text_) - Utf16Length(removed))));
    if (s.empty() && a == b) return false;
    // removed is a view into text_, so it has to be copied into the step before the replacement.
    // The caret and anchor are also still the old ones here, as Undo needs them.
    Step st{a, std::wstring(removed), std::wstring(s), anchor_, caret_, kind};
    text_.replace(a, b - a, s);
    caret_ = anchor_ = a + static_cast<int>(s.size());
    if (record) Record(std::move(st));
    return true;
}

void TextEditModel::Record(Step step) {
    redo_.clear();
    Kind kind = step.kind;
    if (!(mergeOpen_ && Merge(step))) {
        undo_.push_back(std::move(step));
        if (undo_.size() > kMaxUndoSteps) undo_.erase(undo_.begin());
    }
    mergeOpen_ = kind != Kind::Other;
}

bool TextEditModel::Merge(const Step& step) {
    if (undo_.empty() || undo_.back().kind != step.kind) return false;
    Step& last = undo_.back();
    // Joins text typed right behind the last step: "b" at 1 after "a" at 0 makes one step "ab".
    // Typing over a selection starts a new step.
    if (step.kind == Kind::Typing && step.removed.empty() && last.inserted.back() != L'\n' &&
        step.pos == last.pos + static_cast<int>(last.inserted.size())) {  // each line its own step
        last.inserted += step.inserted;
        return true;
    }
    if (step.kind != Kind::Erasing) return false;
    // Erasing c and then b from "abc" gives positions 2 and 1; 1 + 1 = 2 matches, so the step
    // becomes "bc" at 1.
    if (step.pos + static_cast<int>(step.removed.size()) == last.pos) {  // Backspace after Backspace
        last.removed.insert(0, step.removed);
        last.pos = step.pos;
        return true;
    }
    if (step.pos == last.pos) {  // Delete after Delete
        last.removed += step.removed;
        return true;
    }
    return false;
}

}  // namespace DuiLib
