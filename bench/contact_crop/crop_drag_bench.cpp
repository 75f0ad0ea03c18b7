// One drag step of the contact photo crop frame: the rectangle update of the drag plus the crop
// view painted from the two ready surfaces (the 300 x 300 edit area and both previews) onto a
// window-sized surface. Reported against the 16.7 ms frame budget and against the floor of one
// cairo paint of a 300 x 300 surface onto the same window surface, alternated in the same run.
#include "pages/contacts/photo_layout.h"
#include "pages/contacts/rect_tracker_ext.h"

#include "harness/compare.h"

#include <cstdio>
#include <string>

namespace {

using kesto::pages::CairoSurfacePtr;
using kesto::pages::CRectTrackerExt;
using kesto::pages::CropDrag;
using DuiLib::POINT;
using DuiLib::RECT;

constexpr int kSteps = 400;
constexpr int kWindowWidth = 528, kWindowHeight = 460;
// The edit area is exactly 300 x 300, the size of the pattern surface, so picture pixel (x, y)
// lands at window pixel (40 + x, 71 + y) and the checks can compare pixels exactly.
const RECT kEdit{40, 71, 340, 371};

// Encodes x in red, y in green and x ^ y in blue, so a picture painted at the wrong offset gives a
// different pixel. Cairo needs the flush before its memory is written directly and mark_dirty
// afterwards, or it may go on using stale contents.
CairoSurfacePtr PatternSurface() {
    CairoSurfacePtr s = kesto::pages::NewRgbSurface(300, 300);
    cairo_surface_flush(s.get());
    unsigned char* data = cairo_image_surface_get_data(s.get());
    const int stride = cairo_image_surface_get_stride(s.get());
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x)
            reinterpret_cast<uint32_t*>(data + y * stride)[x] = (uint32_t(x) << 16) | (uint32_t(y) << 8) | uint32_t(x ^ y);
    cairo_surface_mark_dirty(s.get());
    return s;
}

uint32_t PixelAt(cairo_surface_t* s, int x, int y) {
    cairo_surface_flush(s);
    return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s))[x] &
           0xFFFFFF;
}

// Computes the expected dimmed colour on its own, as (c + 1) / 2 + 2 per channel. Pixel (20, 20)
// is 0x141400: 20 becomes 12 and 0 becomes 2, giving 0x0C0C02. The largest result is 130, so no
// channel carries into the next.
uint32_t Dimmed(uint32_t rgb) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) out |= ((((rgb >> shift) & 0xFF) + 1) / 2 + 2) << shift;
    return out;
}

}  // namespace

int main() {
    CairoSurfacePtr window = kesto::pages::NewRgbSurface(kWindowWidth, kWindowHeight);
    cairo_t* cr = cairo_create(window.get());
    CairoSurfacePtr bright = PatternSurface();
    // Both expected colours are read here because bright is moved into the tracker below; the
    // dimmed copy has to be made before that move too.
    const uint32_t brightCentre = PixelAt(bright.get(), 150, 150);
    const uint32_t dimmedCorner = Dimmed(PixelAt(bright.get(), 20, 20));

    CRectTrackerExt tracker;
    tracker.m_nStyle = kesto::pages::kSolidLine | kesto::pages::kHatchedBorder | kesto::pages::kResizeInside;
    tracker.m_rectEdit = kEdit;
    tracker.m_rectBig = RECT{364, 91, 464, 191};
    tracker.m_rectSmall = RECT{364, 217, 414, 267};
    tracker.m_nMaxSide = 300;
    tracker.m_rect = kesto::pages::CenteredCropSquare(kEdit);
    tracker.SetDimmedBitmap(kesto::pages::DimmedCopy(bright.get()));
    tracker.SetPreviewBitmap(std::move(bright));
    tracker.SetBitmapOrigin(kEdit.left, kEdit.top);
    const CropDrag drag = CropDrag::Begin(2, tracker.m_rect, kEdit, 300, true, POINT{tracker.m_rect.right, tracker.m_rect.bottom});
    CairoSurfacePtr floorSource = PatternSurface();

    const auto ours = [&] {
        const double seconds = kesto::bench::Seconds([&] {
            for (int i = 0; i < kSteps; ++i) {
                // d runs from -60 to 59, so the pointer covers x 180 to 299 and y 241 to 300,
                // which stays inside kEdit.
                const int d = i % 120 - 60;  // the corner wanders around its start
                tracker.m_rect = drag.Step(POINT{kEdit.left + 200 + d, kEdit.top + 200 + d / 2});
                tracker.Draw(cr);
            }
        });
        // An untimed step to a fixed point, so the checked pixels don't depend on where the loop
        // stopped.
        tracker.m_rect = drag.Step(POINT{kEdit.left + 200, kEdit.top + 200});
        tracker.Draw(cr);
        // Checks a bright pixel inside the crop, a dimmed one outside it and the middle of the
        // large preview; -1.0 instead of a time marks a wrong picture.
        const bool ok = PixelAt(window.get(), kEdit.left + 150, kEdit.top + 150) == brightCentre &&
                        PixelAt(window.get(), kEdit.left + 20, kEdit.top + 20) == dimmedCorner &&
                        PixelAt(window.get(), 364 + 50, 91 + 50) == brightCentre;
        return ok ? seconds : -1.0;
    };
    const auto floor = [&] {
        const double seconds = kesto::bench::Seconds([&] {
            for (int i = 0; i < kSteps; ++i) {
                cairo_set_source_surface(cr, floorSource.get(), kEdit.left, kEdit.top);
                cairo_paint(cr);
            }
        });
        return PixelAt(window.get(), kEdit.left + 150, kEdit.top + 150) == brightCentre ? seconds : -1.0;
    };
    const kesto::bench::Comparison result = kesto::bench::Alternate(ours, floor);
    // A run times kSteps steps together: 0.4 s would be 1 ms a step, or 16.7 steps per frame.
    const double stepMs = kesto::bench::Median(result.ours) * 1000 / kSteps;
    std::printf("crop drag step: %.3f ms (frame budget 16.7 ms: %.1f steps per frame)\n", stepMs, 16.7 / stepMs);
    kesto::bench::ReportFigure("crop drag step vs frame budget", std::to_string(stepMs) + " ms", "16.7 ms");
    const bool ok = kesto::bench::Report("crop drag step vs one 300x300 paint", result, kesto::bench::Reference::Floor);
    cairo_destroy(cr);
    // Only the comparison with the floor decides the exit code; the frame budget figure is just
    // reported.
    return ok ? 0 : 1;
}
