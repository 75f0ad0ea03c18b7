// Fitting, centring and dimming for the photo dialog.
#include "pages/contacts/photo_layout.h"

#include <cstdint>
#include <cstring>

namespace kesto::pages {

using DuiLib::RECT;

// Works out where the photo dialog places its picture and first crop square, and builds the
// darkened picture. The functions share no state and depend only on their arguments. FitPicture
// needs non-zero heights for both the area and the picture, because it divides by them.
RECT FitPicture(const RECT& edit, int pictureWidth, int pictureHeight) {
    const int w = edit.right - edit.left, h = edit.bottom - edit.top;
    const float box = static_cast<float>(w) / static_cast<float>(h);
    const float picture = static_cast<float>(pictureWidth) / static_cast<float>(pictureHeight);
    if (picture < box) {
        // Narrower than the area: full height, margins left and right. A square picture in 400 x
        // 200 gives (400 - 200) / 2 = 100 on each side.
        const int m = static_cast<int>((w - h * picture) / 2);
        return RECT{edit.left + m, edit.top, edit.right - m, edit.bottom};
    }
    if (picture > box) {
        // Wider than the area: a 2:1 picture in 400 x 400 gives (400 - 200) / 2 = 100 above and
        // below.
        const int m = static_cast<int>((h - w / picture) / 2);
        return RECT{edit.left, edit.top + m, edit.right, edit.bottom - m};
    }
    return edit;
}

RECT CenteredCropSquare(const RECT& edit) {
    const int left = (edit.right - edit.left - kCropStartSide) / 2 + edit.left;
    const int top = (edit.bottom - edit.top - kCropStartSide) / 2 + edit.top;
    return RECT{left, top, left + kCropStartSide, top + kCropStartSide};
}

CairoSurfacePtr DimmedCopy(cairo_surface_t* bright) {
    // Finishes pending drawing before the pixels are read directly.
    cairo_surface_flush(bright);
    const int width = cairo_image_surface_get_width(bright), height = cairo_image_surface_get_height(bright);
    CairoSurfacePtr dimmed = NewRgbSurface(width, height);
    cairo_surface_flush(dimmed.get());
    const int from = cairo_image_surface_get_stride(bright), to = cairo_image_surface_get_stride(dimmed.get());
    const unsigned char* src = cairo_image_surface_get_data(bright);
    unsigned char* dst = cairo_image_surface_get_data(dimmed.get());
    for (int y = 0; y < height; ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(src + static_cast<size_t>(y) * from);
        auto* out = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(y) * to);
        for (int x = 0; x < width; ++x) {
            uint32_t px = 0;
            // Integer form of the halving: 0 becomes 2 and 255 becomes 130, so no channel spills
            // into the next. The top byte stays 0.
            for (int shift = 0; shift < 24; shift += 8) px |= ((((in[x] >> shift) & 0xFF) + 1) / 2 + 2) << shift;
            out[x] = px;
        }
    }
    // Cairo must be told that the pixels were changed directly.
    cairo_surface_mark_dirty(dimmed.get());
    return dimmed;
}

}  // namespace kesto::pages
