#pragma once
// A check of a picture file from outside before the kit decodes it on the UI thread: only the
// raster formats pictures come in (JPEG, PNG, BMP, GIF), told by the file's first bytes and never
// by its name, and at most a given number of pixels, read from the header before any decoding.

#include <cstdint>
#include <string>
#include <string_view>

namespace DuiLib {

// The most pixels a picture from outside may have (the contact photo's limit).
inline constexpr long long kMaxOutsidePicturePixels = 64LL * 1000 * 1000;

// True when the file begins as one of the four formats does and its header announces a size of
// at least one pixel and at most `maxPixels`.
bool IsRasterPictureWithin(const std::string& utf8Path, long long maxPixels = kMaxOutsidePicturePixels);

// For a file that begins "BM": true when its headers lie within the file (`head` is the start of
// the file, `fileSize` its length). The BMP loader sizes its buffers by the header's own fields
// before it has the bytes (a 70-byte file announcing its pixels 2 GiB in had it allocate 2 GiB),
// so a BMP is taken only with an info header of a known length (12 to 124 bytes) and its pixels
// after that header and no further than the file's end.
bool BmpHeadersWithinFile(std::string_view head, std::uintmax_t fileSize);

}  // namespace DuiLib
