#pragma once
// Pictures chosen by the user are outside input: they are decoded only through gdk-pixbuf's
// loaders, never larger than the box they are shown in, and refused above a pixel count that
// bounds the memory a loader may take.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <memory>
#include <string>

namespace kesto::pages {

// Pictures with more pixels than this are not opened.
inline constexpr long long kMaxPicturePixels = 64LL * 1000 * 1000;

struct PixbufDeleter {
    void operator()(GdkPixbuf* p) const { g_object_unref(p); }
};
using PixbufPtr = std::unique_ptr<GdkPixbuf, PixbufDeleter>;

struct DecodedPicture {
    int width = 0;   // the file's own size
    int height = 0;
    PixbufPtr pixels;  // scaled to fit the box, aspect kept
};

// Null pixels when the file is not a picture gdk-pixbuf decodes completely (every row), or is too
// large. Pictures larger than the box come scaled down to fit it, aspect kept.
DecodedPicture DecodePicture(const std::wstring& path, int boxWidth, int boxHeight);

}  // namespace kesto::pages
