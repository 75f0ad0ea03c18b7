#pragma once
// Task files: the description of an unfinished download kept beside its partial file, named
// after it with ".kestodownload" appended, so that the download comes back after a restart.
//
// Format (apps, games and music alike): one JSON object on one line followed by a line end, every
// value a string:
//   {"version":"1","ID":..,"Size":..,"LocalPath":..,"LocalImage":..,"ImgURL":..,"ContentID":..,
//    "Device":..,"Status":{"InstallStatus":..,"ProgressType":..,"Progress":..},
//    "App":{"PackageName":..,"Title":..,"VersionCode":..,"OfferVersionCode":..},"Validator":..,
//    "Checksum":..,"Offer":..,"Music":{"Name":..,"Singer":..,"SongID":..,"Lyrics":..}}
// "Checksum" is the offer's, "Offer" the digest of its address and cookies (OfferAddressDigest;
// the address and the cookies themselves are not kept). "Validator", "OfferVersionCode",
// "Checksum" and "Offer" may be missing: files written before them read as having none. "Music" (what the music store said of a song) stands only for a song; files
// without it stay readable. Once a song is downloaded its task file goes and the same "Music"
// member is kept in a song record beside the song, named after it with ".kestosong" appended:
// {"version":"1","Music":{..}}.
// Characters U+0020..U+00FF are written as that byte (with \" \\ \/ escaped), \b \f \n \r as
// such, everything else as \uXXXX (upper-case hex).

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "foundation/records/download_task_info.h"
#include "services/download/music_info.h"

namespace kesto::services {

inline constexpr const wchar_t* kTaskFileExtension = L".kestodownload";
inline constexpr const wchar_t* kSongRecordExtension = L".kestosong";

// A task file or song record longer than this is not read.
inline constexpr std::size_t kMaxRecordFileBytes = 64 * 1024;

// A digest of the task's address and its cookies (SHA-256, lower-case hex); empty when it has no
// address.
std::string OfferAddressDigest(const DownloadTaskInfo& task);

// The text of a wide string as the task file stores it (without quotes).
std::string EscapeTaskFileText(std::wstring_view text);
// The whole file content for a task.
std::string TaskFileContent(const DownloadTaskInfo& task);

// Reads the task file of the download file `downloadFile` into `task` (fields of the format
// above; the title is set only when the file has one; a "Music" member makes the task's record a
// MusicInfo). False when the file is missing, not JSON
// or lacks a member. `remaining` gets Size minus the partial file's current size.
bool ReadTaskFile(const std::filesystem::path& downloadFile, DownloadTaskInfo& task, std::int64_t& remaining);

// The song record of a downloaded song whose task has a MusicInfo; empty for any other task.
std::string SongRecordContent(const DownloadTaskInfo& task);
// What the song record beside the song file `songFile` says; nullopt when there is none or it
// cannot be read.
std::optional<MusicInfo> ReadSongRecord(const std::filesystem::path& songFile);

// A file name holds 255 bytes (UTF-8, as names are stored). The name made from a title leaves
// room for what the manager appends to it: a number ("_99999"), the extension (".apk", ".mp3")
// and the task file's extension.
inline constexpr std::size_t kMaxFileNameBytes = 255;
inline constexpr std::size_t kMaxTitleNameBytes = kMaxFileNameBytes - 6 - 4 - 14;

// A title as a file name: the nine characters \ / : * ? " < > | become "_", control characters
// are dropped, "." and ".." become "_", and the name is cut to kMaxTitleNameBytes bytes in UTF-8
// at a character boundary; an empty result becomes "download".
std::wstring SanitizeFileName(std::wstring_view title);

}  // namespace kesto::services
