// The crop frame's drag loop and its drawing from the two ready surfaces.
#include "pages/contacts/rect_tracker_ext.h"

#include "platform/ui/ui_window.h"

#include <utility>

namespace kesto::pages {

using DuiLib::GrabStep;
using DuiLib::POINT;
using DuiLib::RECT;

namespace {

// Runs the crop frame: cursor choice, the mouse drag and the painting. Track builds a CropDrag
// from the starting rectangle and passes each grabbed message to DragInput, which updates m_rect
// and invalidates the window. Draw then paints the picture, both previews and the frame from
// m_rect and the two surfaces, and paints nothing while HasBitmaps is false.
bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

void ClipTo(cairo_t* cr, const RECT& r) {
    cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    cairo_clip(cr);
}

}  // namespace

bool CRectTrackerExt::SetCursor(DuiLib::HWND hWnd, DuiLib::UINT hitTestArea, POINT client) const {
    if (hitTestArea != DuiLib::HTCLIENT) return false;
    const int hit = Frame().CursorHit(client);
    // Off the frame the cursor is left alone, and false tells the caller so.
    if (hit < 0) return false;
    DuiLib::SetWindowCursor(hWnd, CursorForHit(hit));
    return true;
}

bool CRectTrackerExt::Track(DuiLib::HWND hWnd, POINT pt, bool allowInvert, DuiLib::HWND) {
    const int handle = Frame().HitTestHandles(pt);
    // A press that misses the frame leaves m_rect and the drag settings untouched.
    if (handle < 0) return false;
    m_bAllowInvert = allowInvert;
    m_sizeMin = DuiLib::SIZE{kCropMinSide, kCropMinSide};
    const RECT start = m_rect;
    // The drag is const and Step receives only the pointer position, so each rectangle is worked
    // out from the start of the drag, not from the previous one.
    const CropDrag drag = CropDrag::Begin(handle, start, m_rectEdit, m_nMaxSide, allowInvert, pt);
    DrawTrackerRect(start);
    const bool ran = DuiLib::RunPointerGrab(hWnd, [&](DuiLib::UINT msg, DuiLib::WPARAM w, DuiLib::LPARAM l) {
        return DragInput(drag, hWnd, msg, w, l);
    });
    // A cancelled drag has put the start rectangle back, so it reports false, as does one that
    // ends where it began.
    return ran && !SameRect(m_rect, start);
}

GrabStep CRectTrackerExt::DragInput(const CropDrag& drag, DuiLib::HWND hWnd, DuiLib::UINT msg, DuiLib::WPARAM wParam,
                                    DuiLib::LPARAM lParam) {
    const bool cancel = (msg == DuiLib::WM_KEYDOWN && wParam == DuiLib::VK_ESCAPE) || msg == DuiLib::WM_RBUTTONDOWN;
    if (cancel) {
        m_rect = drag.start;
        DrawTrackerRect(m_rect);
        DuiLib::InvalidateRect(hWnd, nullptr);
        return GrabStep::Done;
    }
    if (msg != DuiLib::WM_MOUSEMOVE && msg != DuiLib::WM_LBUTTONUP) return GrabStep::Continue;  // dropped
    // The button release takes the same step as a move, so the final pointer position counts even
    // without a move message before it.
    const RECT next = drag.Step(POINT{DuiLib::GET_X_LPARAM(lParam), DuiLib::GET_Y_LPARAM(lParam)});
    if (!SameRect(next, m_rect)) {
        m_rect = next;
        DrawTrackerRect(m_rect);
        DuiLib::InvalidateRect(hWnd, nullptr);
    }
    return msg == DuiLib::WM_LBUTTONUP ? GrabStep::Done : GrabStep::Continue;
}

// Paints nothing itself: it records the rectangle in m_rectLast with its edges in order, so left
// 80, right 30 is stored as 30 to 80. m_rect may stay inverted.
void CRectTrackerExt::DrawTrackerRect(const RECT& rect) {
    m_rectLast = rect;
    if (m_rectLast.left > m_rectLast.right) std::swap(m_rectLast.left, m_rectLast.right);
    if (m_rectLast.top > m_rectLast.bottom) std::swap(m_rectLast.top, m_rectLast.bottom);
}

void CRectTrackerExt::DetachBitmaps() {
    m_preview.reset();
    m_dimmed.reset();
}

void CRectTrackerExt::DrawCrop(cairo_t* cr, const RECT& target) const {
    const int w = m_rect.right - m_rect.left, h = m_rect.bottom - m_rect.top;
    // An empty crop would divide by zero in the scale below, and an inverted one would mirror the
    // preview.
    if (!m_preview || w <= 0 || h <= 0) return;
    cairo_save(cr);
    ClipTo(cr, target);
    cairo_translate(cr, target.left, target.top);
    cairo_scale(cr, static_cast<double>(target.right - target.left) / w, static_cast<double>(target.bottom - target.top) / h);
    // The crop's corner is now the origin, so the surface is shifted back by it: with m_originX 10
    // and a crop starting at 30, the surface begins at -20.
    cairo_set_source_surface(cr, m_preview.get(), m_originX - m_rect.left, m_originY - m_rect.top);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    // Repeats the edge pixels so that filtering at the picture's border does not blend in
    // transparency.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_restore(cr);
}

void CRectTrackerExt::Draw(cairo_t* cr) const {
    if (!HasBitmaps()) return;
    cairo_save(cr);
    ClipTo(cr, m_rectEdit);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    // The dimmed copy goes down first and the bright one then fills only the crop; the other order
    // would cover the bright part.
    cairo_set_source_surface(cr, m_dimmed.get(), m_originX, m_originY);
    cairo_paint(cr);
    cairo_rectangle(cr, m_rect.left, m_rect.top, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top);
    cairo_set_source_surface(cr, m_preview.get(), m_originX, m_originY);
    cairo_fill(cr);
    cairo_restore(cr);
    // The previews and the frame come after the restore, since the clip to m_rectEdit would cut
    // off whatever lies outside it.
    DrawCrop(cr, m_rectSmall);
    DrawCrop(cr, m_rectBig);
    DrawFrame(cr);
}

void CRectTrackerExt::DrawFrame(cairo_t* cr) const {
    cairo_save(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    if (m_nStyle & (kSolidLine | kDottedLine)) {
        // Orders the edges in a copy, so an inverted m_rect can be drawn without being changed.
        RECT r = m_rect;
        if (r.left > r.right) std::swap(r.left, r.right);
        if (r.top > r.bottom) std::swap(r.top, r.bottom);
        cairo_set_line_width(cr, 1);
        if (m_nStyle & kDottedLine) {
            const double dash = 1;
            cairo_set_dash(cr, &dash, 1, 0);
        }
        // The half pixel puts the one-unit line on whole pixels just outside the crop: edges 10
        // and 20 give a line from 9.5 to 20.5, covering columns 9 and 20.
        cairo_rectangle(cr, r.left - 0.5, r.top - 0.5, r.right - r.left + 1, r.bottom - r.top + 1);
        cairo_stroke(cr);
    }
    if (m_nStyle & (kResizeInside | kResizeOutside)) {
        const unsigned mask = GetHandleMask();
        for (int i = 0; i < 8; ++i) {
            // Bit i of the mask enables handle i. The chosen handles collect in one path, filled
            // once after the loop.
            if (!(mask & (1u << i))) continue;
            const RECT h = GetHandleRect(i);
            cairo_rectangle(cr, h.left, h.top, h.right - h.left, h.bottom - h.top);
        }
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

}  // namespace kesto::pages
