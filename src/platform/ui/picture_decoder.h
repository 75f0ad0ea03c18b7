#pragma once
// Pictures from outside (chosen by the user, from the phone, a server or an APK): only regular
// files of at most kMaxPictureFileBytes are read, only the raster formats a photo comes in (JPEG,
// PNG, BMP, GIF, told by their first bytes, whatever the name says) are decoded, through
// gdk-pixbuf's loaders, never larger than the box they are shown in, and refused above a pixel
// count that bounds the memory a loader may take. The caller's limits (ImageLimits) are held to in
// the same place: the file's size before it is read, the dimensions its header announces before
// the loader allocates a single row. A JPEG is decoded shrunk towards the box it is shown in, and
// refused when its scan data end before its rows do. Every caller names side limits that fit what the picture is
// shown as (the named limits below): limits without them are refused, so no picture from outside is
// decoded at whatever size its header announces. Decoding can take a while: callers run it on a
// worker (the photo dialog's, the kit's picture worker, a fetching thread).

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/ui/ui_render.h"

#include <cstdint>
#include <memory>
#include <string>

namespace DuiLib {

// Pictures with more pixels than this are not opened.
inline constexpr long long kMaxPicturePixels = 64LL * 1000 * 1000;
// Files larger than this are not read (a photo of the largest size allowed above is far smaller).
inline constexpr std::uintmax_t kMaxPictureFileBytes = 32ULL * 1024 * 1024;

// What a picture from outside is shown as decides its limits:
// an app's icon in a list (the phone's, a download's);
inline constexpr ImageLimits kIconLimits{100 * 1024, 400, 400};
// a contact's photo (the phone's);
inline constexpr ImageLimits kPhotoLimits{4u << 20, 2048, 2048};
// a thumbnail the phone made of a picture or a video, shown at 140 x 106 (kept for a box of 256):
// sides of a phone's largest thumbnails, a million pixels at most;
inline constexpr ImageLimits kThumbnailLimits{1u << 20, 1024, 1024};
// a picture the user chose on this computer (any a camera makes, within kMaxPicturePixels);
inline constexpr ImageLimits kChosenPictureLimits{kMaxPictureFileBytes, kMaxSurfaceSide, kMaxSurfaceSide};
// any other picture from outside, shown in a box of boxWidth x boxHeight (an icon kept from the
// store or an APK, an album's cover, a screenshot, a picture an image description
// names): each side at most kMaxPictureShrink times the box's, or a photo's 2048 pixels when that
// is more.
inline constexpr int kMaxPictureShrink = 16;
ImageLimits BoxPictureLimits(int boxWidth, int boxHeight);

struct PixbufDeleter {
    void operator()(GdkPixbuf* p) const { g_object_unref(p); }
};
using PixbufPtr = std::unique_ptr<GdkPixbuf, PixbufDeleter>;

struct DecodedPicture {
    int width = 0;   // the file's own size
    int height = 0;
    PixbufPtr pixels;  // scaled to fit the box, aspect kept
};

// Null pixels when the file is not a regular file, is larger than kMaxPictureFileBytes or the
// limits' maxBytes, is not one of the four formats, does not decode completely (every row; a JPEG
// up to its end-of-image marker, with scan data for every row), has too many pixels, a side longer than kMaxSurfaceSide
// (ui_render.h) or outside the limits' sides, and always when the limits name no side (0).
// Sizes are refused from the file's header: a refused picture costs no more than its header.
// Pictures larger than the box come scaled down to fit it, aspect kept. Never waits for a writer
// (a named pipe is refused at once). Callable from any thread.
DecodedPicture DecodePicture(const std::wstring& path, int boxWidth, int boxHeight,
                             const ImageLimits& limits);

}  // namespace DuiLib
