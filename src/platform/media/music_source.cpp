/*
 * Decides whether a source may be played and under which URI. Web addresses pass through
 * unchanged; anything else is taken as a path, resolved to its real location and compared with the
 * allowed folders before it becomes a file URI. A refusal is an empty optional, without a reason.
 */
#include "platform/media/music_source.h"

#include <gst/gst.h>

#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/os/encoding.h"

namespace kesto::platform::media {
namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    // The length is checked first because std::equal reads as many characters from `text` as
    // `prefix` has.
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

bool IsWebAddress(std::string_view utf8) {
    return StartsWithNoCase(utf8, "http://") || StartsWithNoCase(utf8, "https://");
}

// Expects `file` to be canonical already. A folder that cannot be resolved contains nothing.
bool IsBelow(const std::filesystem::path& file, const std::filesystem::path& folder) {
    std::error_code error;
    const std::filesystem::path root = std::filesystem::canonical(folder, error);
    if (error) return false;
    // Compares whole path components, so /music/album does not match /music/album2/a.mp3. All of
    // the root must match and something must remain, which excludes the folder itself.
    const auto [rootEnd, fileAt] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    return rootEnd == root.end() && fileAt != file.end();
}

std::optional<std::string> FileUri(const std::filesystem::path& path,
                                   const std::vector<std::filesystem::path>& allowedFolders) {
    if (!path.is_absolute()) return std::nullopt;
    std::error_code error;
    // Resolving links and ".." before the folder check keeps a path from leaving an allowed folder
    // through them; a missing file fails here.
    const std::filesystem::path real = std::filesystem::canonical(path, error);
    if (error || !std::filesystem::is_regular_file(real, error)) return std::nullopt;
    const bool allowed = std::any_of(allowedFolders.begin(), allowedFolders.end(),
                                     [&](const std::filesystem::path& folder) { return IsBelow(real, folder); });
    if (!allowed) return std::nullopt;
    // Escapes special characters, a space as %20 for instance, and returns a string the caller
    // must free.
    gchar* uri = gst_filename_to_uri(real.c_str(), nullptr);
    if (!uri) return std::nullopt;
    std::string result(uri);
    g_free(uri);
    return result;
}

}  // namespace

std::optional<std::string> MusicSourceUri(const std::wstring& source,
                                          const std::vector<std::filesystem::path>& allowedFolders) {
    const std::string utf8 = EncodeFromWide(source, Charset::Utf8);
    if (IsWebAddress(utf8)) return utf8;
    // Built from the wide text, not from `utf8`: FsPath restores the escaped bytes of file names
    // that are not UTF-8, which the plain encoding has replaced.
    return FileUri(FsPath(source), allowedFolders);
}

}  // namespace kesto::platform::media
