#pragma once
// The picture of an edit's text: a pango layout of the text with the input method's preedit
// inside it at the caret (underlined), passwords masked, the selection highlighted. It answers
// where a character is drawn and which character is at a point. Coordinates are relative to
// the content's top-left corner.

#include "platform/ui/ui_edit_core.h"
#include "platform/ui/ui_types.h"

#include <vector>

typedef struct _PangoLayout PangoLayout;
typedef struct _PangoLayoutLine PangoLayoutLine;
typedef struct _cairo cairo_t;

namespace DuiLib {

class CPaintManagerUI;

struct EditLook {
    int font = -1;
    DWORD textColor = 0xFF000000;
    DWORD selectedBkColor = 0xFF3399FF;
    DWORD selectedTextColor = 0xFFFFFFFF;
    wchar_t mask = 0;       // the password character; 0 shows the text
    bool wrapWidth = false;  // lines wrap at the width given to Update
    bool showSelection = true;
};

class TextEditView {
public:
    TextEditView() = default;
    ~TextEditView();
    TextEditView(const TextEditView&) = delete;
    TextEditView& operator=(const TextEditView&) = delete;

    // Lays out the model's text as it is now.
    void Update(CPaintManagerUI* pm, const TextEditModel& model, const EditLook& look, int width);
    SIZE ContentSize() const;
    int LineCount() const;
    // The model index of the character boundary nearest to a point.
    int IndexAt(POINT p) const;
    // The caret's rectangle (one pixel wide), after the preedit's own cursor while composing.
    RECT CaretRect() const;
    // The start and end of the line (as laid out) holding a model index.
    int LineStart(int index) const;
    int LineEnd(int index) const;
    // Draws the text with its top-left corner at origin (window coordinates).
    void Paint(cairo_t* cr, POINT origin, DWORD textColor) const;

private:
    int DisplayIndex(int modelIndex) const;
    int ModelIndex(int displayIndex) const;
    int ByteOf(int modelIndex) const { return bytes_[DisplayIndex(modelIndex)]; }
    int DisplayIndexOfByte(int byte) const;
    PangoLayoutLine* LineOf(int index) const;
    void SetAttributes(const TextEditModel& model, const EditLook& look);

    PangoLayout* layout_ = nullptr;
    std::vector<int> bytes_;  // UTF-8 offset of each shown character, and of the end
    int caret_ = 0;           // the model's caret
    int preeditLength_ = 0;
    int preeditCursor_ = 0;
};

}  // namespace DuiLib
