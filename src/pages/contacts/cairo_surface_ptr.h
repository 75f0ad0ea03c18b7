#pragma once
// An owning handle of a cairo surface.

#include <cairo.h>

#include <memory>

namespace kesto::pages {

struct CairoSurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using CairoSurfacePtr = std::unique_ptr<cairo_surface_t, CairoSurfaceDeleter>;

// A new opaque image surface (xRGB, black).
inline CairoSurfacePtr NewRgbSurface(int width, int height) {
    return CairoSurfacePtr(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
}

}  // namespace kesto::pages
