#pragma once
// A check of a picture file from outside before the kit decodes it on the UI thread: only the
// raster formats pictures come in (JPEG, PNG, BMP, GIF), told by the file's first bytes and never
// by its name, and at most a given number of pixels, read from the header before any decoding.

#include <string>

namespace DuiLib {

// The most pixels a picture from outside may have (the contact photo's limit).
inline constexpr long long kMaxOutsidePicturePixels = 64LL * 1000 * 1000;

// True when the file begins as one of the four formats does and its header announces a size of
// at least one pixel and at most `maxPixels`.
bool IsRasterPictureWithin(const std::string& utf8Path, long long maxPixels = kMaxOutsidePicturePixels);

}  // namespace DuiLib
