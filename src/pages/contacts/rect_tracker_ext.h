#pragma once
// The square crop frame of the contact photo dialog. The owner sets the style, the crop
// rectangle, the edit area, the two preview areas and the maximum side directly, hands over the
// picture as two ready surfaces (bright and dimmed, both of the edit area's size) and paints the
// crop view with Draw. Track runs the drag on a pointer grab: the rectangle stays square, between
// 50 and the maximum side, inside the edit area; the window repaints after every change; Escape or
// a right press restores the start. UI thread only.

#include "pages/contacts/cairo_surface_ptr.h"
#include "pages/contacts/crop_geometry.h"
#include "platform/ui/ui_pointer_grab.h"
#include "platform/ui/ui_types.h"

namespace kesto::pages {

class CRectTrackerExt {
public:
    CRectTrackerExt() = default;
    virtual ~CRectTrackerExt() = default;
    CRectTrackerExt(const CRectTrackerExt&) = delete;
    CRectTrackerExt& operator=(const CRectTrackerExt&) = delete;

    // The handle size when the profile gives none.
    static constexpr int kDefaultHandleSize = 4;

    int GetHandleSize() const { return Frame().HandleSize(); }
    unsigned GetHandleMask() const { return Frame().HandleMask(); }
    DuiLib::RECT GetHandleRect(int handle) const { return Frame().HandleRect(handle); }
    int HitTest(DuiLib::POINT pt) const { return Frame().HitTest(pt); }
    // Sets the window's cursor for the point (client area hit tests only); false when the point
    // hits nothing.
    bool SetCursor(DuiLib::HWND hWnd, DuiLib::UINT hitTestArea, DuiLib::POINT client) const;
    // True when the rectangle changed. False at once when `pt` hits nothing or the pointer grab is
    // refused (another capture is held).
    bool Track(DuiLib::HWND hWnd, DuiLib::POINT pt, bool allowInvert, DuiLib::HWND clipWnd = 0);

    void SetPreviewBitmap(CairoSurfacePtr bright) { m_preview = std::move(bright); }
    void SetDimmedBitmap(CairoSurfacePtr dimmed) { m_dimmed = std::move(dimmed); }
    void DetachBitmaps();
    void SetBitmapOrigin(int x, int y) { m_originX = x; m_originY = y; }
    bool HasBitmaps() const { return m_preview && m_dimmed; }

    // The edit area (dimmed outside the crop, bright inside), both previews, the frame and handles.
    void Draw(cairo_t* cr) const;
    // The crop rectangle's part of the bright picture scaled into `target`.
    void DrawCrop(cairo_t* cr, const DuiLib::RECT& target) const;

    unsigned m_nStyle = 0;
    DuiLib::RECT m_rect{};
    DuiLib::SIZE m_sizeMin{2 * kDefaultHandleSize, 2 * kDefaultHandleSize};
    int m_nHandleSize = kDefaultHandleSize;
    DuiLib::RECT m_rectEdit{};
    DuiLib::RECT m_rectSmall{};
    DuiLib::RECT m_rectBig{};
    int m_nMaxSide = 0;
    bool m_bAllowInvert = false;
    DuiLib::RECT m_rectLast{};

protected:
    // Records the rectangle the drag shows now (the crop view itself is painted by Draw).
    virtual void DrawTrackerRect(const DuiLib::RECT& rect);

private:
    CropFrame Frame() const { return CropFrame{m_nStyle, m_rect, m_nHandleSize}; }
    DuiLib::GrabStep DragInput(const CropDrag& drag, DuiLib::HWND hWnd, DuiLib::UINT msg, DuiLib::WPARAM wParam,
                               DuiLib::LPARAM lParam);
    void DrawFrame(cairo_t* cr) const;

    CairoSurfacePtr m_preview;
    CairoSurfacePtr m_dimmed;
    int m_originX = 0;
    int m_originY = 0;
};

}  // namespace kesto::pages
