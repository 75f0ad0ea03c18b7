#pragma once
// The kit's JPEG decoding for pictures from outside (picture_decoder.h), through libjpeg itself
// rather than gdk-pixbuf's loader, for two things that loader cannot do: decode scaled down, so a
// large photo shown small costs the pixels it is shown with (libjpeg shrinks by 1/2, 1/4 or 1/8 as
// it decodes), and tell a file whose scan data end before its rows do (the loader fills the rows
// left and takes it for a whole picture).

#include <cstdint>
#include <functional>

#include "platform/ui/picture_decoder.h"

namespace DuiLib {

struct JpegRead {
    int width = 0;  // as the header announces it
    int height = 0;
    PixbufPtr pixels;  // at least the size that fits the box, at most twice it (or the whole picture)
};

// Decodes the JPEG in the regular file `fd` (read from its start, at most `byteLimit` bytes) at
// the smallest of libjpeg's scales that still fills the size the picture takes in a box of
// `boxWidth` x `boxHeight`, aspect kept. `sizeAllowed` is asked with the header's size before
// anything is allocated for the picture. Null pixels when the size is refused, the file is no
// Huffman-coded JPEG of grey, colour or CMYK pixels, ends (or passes the byte limit) before its
// end-of-image marker, or its scan data end before its rows do.
JpegRead ReadJpeg(int fd, std::uintmax_t byteLimit, int boxWidth, int boxHeight,
                  const std::function<bool(int width, int height)>& sizeAllowed);

}  // namespace DuiLib
