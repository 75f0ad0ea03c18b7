/*
 * Reads one pixel by rendering the window to a new cairo surface, which is destroyed here, and
 * masking off the top byte.
 */
#include "controls_test_support.h"

#include <cairo.h>

namespace kesto::test {

std::uint32_t WindowPixel(DuiLib::CPaintManagerUI& pm, int x, int y) {
    cairo_surface_t* s = pm.RenderToSurface();
    cairo_surface_flush(s);
    const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    std::uint32_t pixel = reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFF;
    cairo_surface_destroy(s);
    return pixel;
}

}  // namespace kesto::test
