#pragma once
// The editing core of the edit and rich edit controls: the text with its caret and selection, the
// undo history, the input filters (read-only, digits only, one line) and the length limit counted
// in UTF-16 units. It knows nothing of drawing or events (see ui_edit_behavior.h).

#include <string>
#include <string_view>
#include <vector>

namespace DuiLib {

// Counts text the way limits count it: UTF-16 units (a character above U+FFFF counts two).
int Utf16Length(std::wstring_view s);

// The longest start of s that fits in `room` UTF-16 units; a character is never cut in half.
std::wstring_view FitUtf16(std::wstring_view s, int room);
// The same start as a text of its own: what fits of a text in a UTF-16 limit (a character above
// U+FFFF, a surrogate pair in UTF-16, is kept whole or left out).
inline std::wstring Utf16Prefix(std::wstring_view s, int units) { return std::wstring(FitUtf16(s, units)); }

class TextEditModel {
public:
    // ----- the text and the selection (indexes count characters) -----
    const std::wstring& Text() const { return text_; }
    int Length() const { return static_cast<int>(text_.size()); }
    int Caret() const { return caret_; }
    int Anchor() const { return anchor_; }
    int SelStart() const { return caret_ < anchor_ ? caret_ : anchor_; }
    int SelEnd() const { return caret_ < anchor_ ? anchor_ : caret_; }
    bool HasSelection() const { return caret_ != anchor_; }
    std::wstring SelectedText() const { return text_.substr(SelStart(), SelEnd() - SelStart()); }

    // ----- options -----
    // 0 = no limit. A lower limit cuts the text.
    void SetLimit(int utf16Units);
    int Limit() const { return limit_; }
    void SetReadOnly(bool on) { readOnly_ = on; }
    bool ReadOnly() const { return readOnly_; }
    void SetNumberOnly(bool on) { numberOnly_ = on; }
    bool NumberOnly() const { return numberOnly_; }
    void SetMultiLine(bool on) { multiLine_ = on; }
    bool MultiLine() const { return multiLine_; }

    // ----- programmatic changes -----
    // Replaces the whole text (cut to the limit, not filtered), puts the caret at its end and
    // forgets the undo history.
    void SetText(std::wstring_view text);
    // Replaces the selection even in a read-only box (cut to the limit); undoable when asked.
    bool ReplaceSelection(std::wstring_view s, bool canUndo);

    // ----- caret and selection -----
    // Moves the caret to pos; extend keeps the anchor (a selection from anchor to caret).
    void MoveTo(int pos, bool extend);
    // One character left or right; without extend a selection collapses to its edge.
    void MoveLeft(bool extend);
    void MoveRight(bool extend);
    void Select(int anchor, int caret);
    void SelectAll() { Select(0, Length()); }

    // ----- user edits (refused in a read-only box; filtered and limited); true when the text changed -----
    bool Type(std::wstring_view s);   // consecutive typing undoes as one step
    bool Paste(std::wstring_view s);  // one step
    bool Backspace();
    bool Delete();
    bool DeleteSelection();
    bool Undo();
    bool Redo();
    bool CanUndo() const { return !undo_.empty(); }
    bool CanRedo() const { return !redo_.empty(); }

    // ----- input-method composition: shown at the caret, not part of the text -----
    void SetPreedit(std::wstring_view text, int cursor);
    const std::wstring& Preedit() const { return preedit_; }
    int PreeditCursor() const { return preeditCursor_; }

private:
    enum class Kind { Typing, Erasing, Other };
    struct Step {
        int pos = 0;
        std::wstring removed;
        std::wstring inserted;
        int anchorBefore = 0;
        int caretBefore = 0;
        Kind kind = Kind::Other;
    };
    // What user input may bring into this box: one line, digits only, no control characters.
    std::wstring Filter(std::wstring_view s) const;
    // Replaces [a, b) with s cut to the limit; records the step; true when the text changed.
    bool Apply(int a, int b, std::wstring_view s, Kind kind, bool record);
    void Record(Step step);
    bool Merge(const Step& step);

    std::wstring text_;
    int caret_ = 0;
    int anchor_ = 0;
    int limit_ = 0;
    bool readOnly_ = false;
    bool numberOnly_ = false;
    bool multiLine_ = false;
    bool mergeOpen_ = false;  // the next step of the same kind may join the last one
    std::vector<Step> undo_;
    std::vector<Step> redo_;
    std::wstring preedit_;
    int preeditCursor_ = 0;
};

}  // namespace DuiLib
