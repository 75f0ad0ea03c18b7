#pragma once
// What the music player may open: http and https addresses, and files inside the folders it was
// given (the program's album and download folders). Everything else is refused.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kesto::platform::media {

// The URI to play for `source` (a wide file path or address), or nothing when it is refused. A file
// is taken by its real path (links resolved), must be a regular file and lie below one of
// `allowedFolders`.
std::optional<std::string> MusicSourceUri(const std::wstring& source,
                                          const std::vector<std::filesystem::path>& allowedFolders);

}  // namespace kesto::platform::media
