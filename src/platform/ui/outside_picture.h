#pragma once
// Pictures that come from outside (icons from the assistant server, pictures a store or music page
// names, the phone's thumbnails and icons) are checked as DecodePicture does before they are
// shown, with the limits of what they are shown as (picture_decoder.h): a regular file within the
// byte limits, JPEG, PNG, BMP or GIF by its first bytes (never by its name), each side within the
// limits and at most kMaxPicturePixels, the size checked from the header before the loader
// allocates the picture, and a loader that delivered every row. This is done on a worker, never on
// the UI thread; what the UI thread then shows is a small raster file: the picture as it was when
// it fits the box it is shown in, else a PNG scaled down to that box.

#include <string>

#include "platform/ui/ui_render.h"

namespace DuiLib {

// Checks `source` and writes what may be shown to `target` (through a temporary file beside it,
// so a reader never sees half of it). False, with `target` left as it was, when the picture is
// refused or cannot be written. `source` and `target` may be the same file.
bool StoreOutsidePicture(const std::wstring& source, const std::wstring& target, int boxWidth, int boxHeight,
                         const ImageLimits& limits);

}  // namespace DuiLib
