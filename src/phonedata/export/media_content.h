#pragma once
// Whether a file copied from the phone is a picture, a video or a song, judged by its name and by
// its first bytes together: a file passes only when both say the same kind. The media pages open
// their copies only when they pass; anything else (a page named ".jpg", a script) is shown in its
// folder instead.

#include <filesystem>
#include <string_view>

namespace kesto::phonedata {

enum class MediaContentKind { None, Image, Video, Audio };

// The kind a file name's extension announces (letter case ignored).
MediaContentKind MediaKindOfName(const std::filesystem::path& name);
// The kind the first bytes of a file show (JPEG, PNG, GIF, BMP, WebP; MP4/3GP, AVI, Matroska,
// MPEG, FLV, ASF; MP3, WAV, Ogg, FLAC, AMR, AAC).
MediaContentKind MediaKindOfBytes(std::string_view head);
// Name and content agree on one media kind.
bool IsMediaFile(const std::filesystem::path& path);

}  // namespace kesto::phonedata
