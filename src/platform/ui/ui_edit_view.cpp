/*
 * Lays the text out with Pango and translates between positions in the model and points in the
 * layout. Update builds a new layout from the text with the composition inserted at the caret,
 * masked if asked, and fills bytes_ with byte offsets. Three ways of counting meet here: the model
 * index, the display index, which includes the composition, and the UTF-8 byte, which Pango uses.
 * Answers describe the last Update, so it must run again after the text, caret or look changes.
 */
#include "platform/ui/ui_edit_view.h"

#include "platform/ui/ui_render.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdint>

namespace DuiLib {

namespace {

// Must agree with WideToUtf8 on lengths, or the offsets in bytes_ would point at the wrong
// characters.
int Utf8Bytes(wchar_t c) {
    auto u = static_cast<std::uint32_t>(c);
    return u < 0x80 ? 1 : u < 0x800 ? 2 : u < 0x10000 ? 3 : 4;
}

void AddColor(PangoAttrList* list, bool background, DWORD c, int start, int end) {
    // Pango's colour channels have 16 bits; times 257 maps 0xFF to exactly 0xFFFF.
    guint16 r = ((c >> 16) & 0xFF) * 257, g = ((c >> 8) & 0xFF) * 257, b = (c & 0xFF) * 257;
    PangoAttribute* a = background ? pango_attr_background_new(r, g, b) : pango_attr_foreground_new(r, g, b);
    a->start_index = static_cast<guint>(start);
    a->end_index = static_cast<guint>(end);
    pango_attr_list_insert(list, a);
}

}  // namespace

TextEditView::~TextEditView() {
    if (layout_) g_object_unref(layout_);
}

void TextEditView::Update(CPaintManagerUI* pm, const TextEditModel& model, const EditLook& look, int width) {
    if (layout_) g_object_unref(layout_);
    layout_ = CRenderEngine::CreateLayout(pm, look.font);
    caret_ = model.Caret();
    preeditLength_ = static_cast<int>(model.Preedit().size());
    preeditCursor_ = model.PreeditCursor();
    std::wstring shown = model.Text();
    shown.insert(caret_, model.Preedit());
    // Filled after the insertion, so the composition is masked too.
    if (look.mask) std::fill(shown.begin(), shown.end(), look.mask);
    bytes_.clear();
    bytes_.reserve(shown.size() + 1);
    int offset = 0;
    for (wchar_t c : shown) {
        bytes_.push_back(offset);
        offset += Utf8Bytes(c);
    }
    // One entry past the last character holds the total length, so the end of the text can be
    // looked up too: characters of 1 and 2 bytes give 0, 1, 3.
    bytes_.push_back(offset);
    std::string utf8 = WideToUtf8(shown);
    pango_layout_set_text(layout_, utf8.data(), static_cast<int>(utf8.size()));
    if (look.wrapWidth && width > 0) {
        pango_layout_set_width(layout_, width * PANGO_SCALE);
        pango_layout_set_wrap(layout_, PANGO_WRAP_WORD_CHAR);
    } else if (!model.MultiLine()) {
        // Keeps a line break in the text from starting a second line.
        pango_layout_set_single_paragraph_mode(layout_, TRUE);
    }
    SetAttributes(model, look);
}

void TextEditView::SetAttributes(const TextEditModel& model, const EditLook& look) {
    PangoAttrList* attrs = pango_attr_list_new();
    if (preeditLength_ > 0) {
        PangoAttribute* u = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
        u->start_index = static_cast<guint>(bytes_[caret_]);
        u->end_index = static_cast<guint>(bytes_[caret_ + preeditLength_]);
        pango_attr_list_insert(attrs, u);
    }
    if (look.showSelection && model.HasSelection()) {
        int a = ByteOf(model.SelStart()), b = ByteOf(model.SelEnd());
        AddColor(attrs, true, look.selectedBkColor, a, b);
        AddColor(attrs, false, look.selectedTextColor, a, b);
    }
    pango_layout_set_attributes(layout_, attrs);
    pango_attr_list_unref(attrs);
}

SIZE TextEditView::ContentSize() const {
    int w = 0, h = 0;
    if (layout_) pango_layout_get_pixel_size(layout_, &w, &h);
    return SIZE{w, h};
}

int TextEditView::LineCount() const { return layout_ ? pango_layout_get_line_count(layout_) : 1; }

// With the caret at 3 and a composition of 2, index 3 stays 3 and index 4 becomes 6.
int TextEditView::DisplayIndex(int modelIndex) const {
    return modelIndex <= caret_ ? modelIndex : modelIndex + preeditLength_;
}

int TextEditView::ModelIndex(int displayIndex) const {
    if (displayIndex <= caret_) return displayIndex;
    // A place inside the composition has no index in the model, so it becomes the caret.
    if (displayIndex < caret_ + preeditLength_) return caret_;
    return displayIndex - preeditLength_;
}

int TextEditView::DisplayIndexOfByte(int byte) const {
    auto it = std::upper_bound(bytes_.begin(), bytes_.end(), byte);
    // A byte inside a character yields that character: with offsets 0, 1, 3, byte 2 gives index 1.
    return std::max(0, static_cast<int>(it - bytes_.begin()) - 1);
}

int TextEditView::IndexAt(POINT p) const {
    if (!layout_) return 0;
    int index = 0, trailing = 0;
    pango_layout_xy_to_index(layout_, p.x * PANGO_SCALE, p.y * PANGO_SCALE, &index, &trailing);
    int shown = static_cast<int>(bytes_.size()) - 1;
    // trailing is above 0 when the point lies on the far half of a character and moves the index
    // past it; the minimum keeps the result within the text.
    return ModelIndex(std::min(shown, DisplayIndexOfByte(index) + trailing));
}

RECT TextEditView::CaretRect() const {
    if (!layout_) return RECT{0, 0, 1, 14};
    PangoRectangle pos;
    pango_layout_get_cursor_pos(layout_, bytes_[caret_ + preeditCursor_], &pos, nullptr);
    int x = PANGO_PIXELS(pos.x), y = PANGO_PIXELS(pos.y);
    return RECT{x, y, x + 1, y + std::max(1, PANGO_PIXELS(pos.height))};
}

PangoLayoutLine* TextEditView::LineOf(int index) const {
    if (!layout_) return nullptr;
    int line = 0, x = 0;
    pango_layout_index_to_line_x(layout_, ByteOf(index), FALSE, &line, &x);
    // The line is borrowed from the layout: callers must not unref it or keep it past the next
    // Update.
    return pango_layout_get_line_readonly(layout_, line);
}

int TextEditView::LineStart(int index) const {
    PangoLayoutLine* l = LineOf(index);
    return l ? ModelIndex(DisplayIndexOfByte(l->start_index)) : 0;
}

int TextEditView::LineEnd(int index) const {
    PangoLayoutLine* l = LineOf(index);
    // start_index and length count bytes, so their sum is turned into a display index before the
    // composition is taken out.
    return l ? ModelIndex(DisplayIndexOfByte(l->start_index + l->length)) : 0;
}

void TextEditView::Paint(cairo_t* cr, POINT origin, DWORD textColor) const {
    if (layout_) CRenderEngine::DrawLayout(cr, layout_, origin, textColor);
}

}  // namespace DuiLib
