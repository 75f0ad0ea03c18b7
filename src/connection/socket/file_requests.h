#pragma once
// The requests of the file manager and the media pages on the phone's file system, each built
// with the meta and content the companion app expects and paired with the channel it travels on.
// Paths and folders come in as narrow "ANSI" text and leave as UTF-8. Path lists travel as JSON
// arrays of quoted strings, so a name holding quotes or commas names only itself.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "connection/socket/request_command.h"

namespace kesto::connection {

inline constexpr char kFileChannel[] = "file_channel";
inline constexpr char kFileTransmissionChannel[] = "file_transmission_channel";
inline constexpr char kFileImageChannel[] = "file_image_channel";
inline constexpr char kFileAudioChannel[] = "file_audio_channel";
inline constexpr char kFileVideoChannel[] = "file_video_channel";

// A request and the name of the channel it is sent on (ExecuteCommand(&r.command, r.channel)).
template <class Command>
struct ChannelRequest {
    Command command;
    const char* channel;
};

// ["p1","p2",...] in UTF-8, each path quoted with JsonQuote.
std::string JsonPathArray(const std::vector<std::string>& ansiPaths);

// A new folder: meta and content both the folder's path.
ChannelRequest<CFileNewCommand> NewFolderRequest(std::string_view ansiFolder);

// The listing of one folder: meta empty, content the folder's path.
ChannelRequest<CFileCommand> FolderListRequest(std::string_view ansiFolder);

// The pages that delete phone files, each with its own meta and channel.
enum class DeletingPage { FileManager, Pictures, Videos, Music };
ChannelRequest<CFileDeleteCommand> FileDeleteRequest(DeletingPage page, const std::vector<std::string>& ansiPaths);

// The start of a copy of phone files to the PC: one {"backup_path":…} per path in order, then
// {"curr_path": the folder shown}; and its cancellation.
ChannelRequest<CFileBackupCommand> BackupStartRequest(const std::vector<std::string>& ansiPaths,
                                                     std::string_view ansiShownFolder);
ChannelRequest<CFileBackupCommand> BackupCancelRequest();

// A paste of remembered paths into the folder shown: meta "copy:<folder>" or "cut:<folder>".
// Nothing to send when no path is remembered.
enum class PasteMode { Copy, Cut };
std::optional<ChannelRequest<CFilePasteCommand>> PasteRequest(PasteMode mode, std::string_view ansiShownFolder,
                                                              const std::vector<std::string>& ansiPaths);

}  // namespace kesto::connection
