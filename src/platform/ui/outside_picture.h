#pragma once
// Pictures that come from outside (icons from the assistant server, pictures a store or music page
// names, the phone's thumbnails and icons) pass the limits of a contact photo before they are
// shown: a regular file of at most kMaxPictureFileBytes, JPEG, PNG, BMP or GIF by its first bytes
// (never by its name), at most kMaxPicturePixels, the size checked before the loader allocates
// the picture, and a loader that delivered every row. This is done on a worker, never on the UI
// thread; what the UI thread then shows is a small raster file: the picture as it was when it
// fits the box it is shown in, else a PNG scaled down to that box.

#include <string>

namespace DuiLib {

// Checks `source` and writes what may be shown to `target` (through a temporary file beside it,
// so a reader never sees half of it). False, with `target` left as it was, when the picture is
// refused or cannot be written. `source` and `target` may be the same file.
bool StoreOutsidePicture(const std::wstring& source, const std::wstring& target, int boxWidth, int boxHeight);

}  // namespace DuiLib
