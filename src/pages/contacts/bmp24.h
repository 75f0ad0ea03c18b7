#pragma once
// A 24-bit BMP file of an image surface: the 14-byte file header ("BM", file size, pixel data
// offset 54), the 40-byte information header (bottom-up rows, 1 plane, 24 bits, no compression,
// the other fields 0) and rows of blue-green-red bytes padded to four bytes.

#include <cairo.h>

#include <cstdint>
#include <vector>

namespace kesto::pages {

// The surface must be an image surface of format RGB24 or ARGB32 (alpha is dropped).
std::vector<uint8_t> EncodeBmp24(cairo_surface_t* image);

}  // namespace kesto::pages
