#pragma once
// A PNG file read back with libpng, as the pixels a viewer would show.

#include <string>

namespace kesto::test {

// Every pixel of the file as packed 8-bit RGB, row after row; empty when libpng cannot read it.
std::string PngRgbPixels(const std::string& path);

}  // namespace kesto::test
