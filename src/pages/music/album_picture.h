#pragma once
// The album pictures of played songs, kept in the current phone's album folder: one ".jpeg" file a
// song, named by a hash of the song's picture key (or its name), so that no text from a page ever
// becomes a path. A picture is downloaded into "<file>.part" (32 MiB at most) and becomes the file
// once complete and checked on this thread as a picture from outside (platform/ui/outside_picture.h):
// the UI thread only ever shows a checked raster file of at most 256 x 256 pixels.

#include <stop_token>
#include <string>

#include "pages/music/play_request.h"

namespace kesto::pages {

// The picture's file in `folder`: 16 hex digits of the key's hash, then ".jpeg".
std::wstring AlbumPictureFile(const std::wstring& folder, const PlayRequest& request);

// The album thread's work: unless the request names its picture file already, names it in
// `folder` and, when that file does not exist yet, downloads the request's picture address into
// it. The file is named even when the download fails; a file that cannot be written leaves the
// request without one. A stop request ends the download early.
void LoadAlbumImage(PlayRequest& request, const std::wstring& folder, std::stop_token stop);

}  // namespace kesto::pages
