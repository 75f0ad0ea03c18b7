#pragma once
// A check of a BMP file from outside before the kit's decoder hands it to its loader.

#include <cstdint>
#include <string_view>

namespace DuiLib {

// For a file that begins "BM": true when its headers lie within the file (`head` is the start of
// the file, `fileSize` its length). The BMP loader sizes its buffers by the header's own fields
// before it has the bytes (a 70-byte file announcing its pixels 2 GiB in had it allocate 2 GiB; a
// 95-byte one announcing a palette of 4 billion colours, 4 GiB), so a BMP is taken only with an
// info header of a known length (12 to 124 bytes), its pixels after that header and no further
// than the file's end, and, for a picture of 8 bits a pixel or fewer, a palette of at most as many
// colours as its pixels can name.
bool BmpHeadersWithinFile(std::string_view head, std::uintmax_t fileSize);

}  // namespace DuiLib
