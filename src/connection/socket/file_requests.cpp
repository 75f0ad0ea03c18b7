/*
 * Builds each request as a plain value: paths are converted to UTF-8, placed in the meta or the
 * content, and paired with a channel name. Nothing is sent and no state is kept, so the functions
 * can be called in any order. Deletes and pastes share JsonPathArray for their content, while a
 * backup start writes an array of objects.
 */
#include "connection/socket/file_requests.h"

#include "connection/socket/link_json.h"
#include "foundation/text/text_convert.h"

namespace kesto::connection {

std::string JsonPathArray(const std::vector<std::string>& ansiPaths) {
    std::string json = "[";
    for (const std::string& path : ansiPaths) {
        // More than the opening bracket means an element is already there, since even an empty
        // path adds its quotes. An empty list gives "[]".
        if (json.size() > 1) json += ',';
        json += JsonQuote(kesto::AnsiToUtf8(path));
    }
    return json + "]";
}

ChannelRequest<CFileNewCommand> NewFolderRequest(std::string_view ansiFolder) {
    const std::string folder = kesto::AnsiToUtf8(ansiFolder);
    return {CFileNewCommand(folder, folder), kFileChannel};
}

ChannelRequest<CFileCommand> FolderListRequest(std::string_view ansiFolder) {
    return {CFileCommand(kesto::AnsiToUtf8(ansiFolder)), kFileChannel};
}

ChannelRequest<CFileDeleteCommand> FileDeleteRequest(DeletingPage page, const std::vector<std::string>& ansiPaths) {
    struct Route {
        const char* meta;
        const char* channel;
    };
    // The video page names itself "picture" as the picture page does: the phone knows no other.
    static constexpr Route kRoutes[] = {{"file", kFileChannel},
                                        {"picture", kFileImageChannel},
                                        {"picture", kFileVideoChannel},
                                        {"music", kFileAudioChannel}};
    // The enum value is the index, so the rows must keep the order of DeletingPage and a new page
    // needs a row: Videos is 2 and takes the third.
    const Route& route = kRoutes[static_cast<int>(page)];
    return {CFileDeleteCommand(route.meta, JsonPathArray(ansiPaths)), route.channel};
}

ChannelRequest<CFileBackupCommand> BackupStartRequest(const std::vector<std::string>& ansiPaths,
                                                     std::string_view ansiShownFolder) {
    std::string json = "[";
    for (const std::string& path : ansiPaths) {
        json += JsonObjectWriter().Add("backup_path", kesto::AnsiToUtf8(path)).Text();
        // The comma can follow every path because the curr_path object always comes last; with no
        // paths the array holds that object alone.
        json += ',';
    }
    json += JsonObjectWriter().Add("curr_path", kesto::AnsiToUtf8(ansiShownFolder)).Text();
    return {CFileBackupCommand("backup_start:backup_mime_file", json + "]"), kFileTransmissionChannel};
}

ChannelRequest<CFileBackupCommand> BackupCancelRequest() {
    // The content is empty, so a cancellation does not say which paths it concerns.
    return {CFileBackupCommand("backup_cancel:backup_mime_file", std::string()), kFileTransmissionChannel};
}

std::optional<ChannelRequest<CFilePasteCommand>> PasteRequest(PasteMode mode, std::string_view ansiShownFolder,
                                                              const std::vector<std::string>& ansiPaths) {
    if (ansiPaths.empty()) return std::nullopt;
    const std::string meta = (mode == PasteMode::Copy ? "copy:" : "cut:") + kesto::AnsiToUtf8(ansiShownFolder);
    return ChannelRequest<CFilePasteCommand>{CFilePasteCommand(meta, JsonPathArray(ansiPaths)), kFileChannel};
}

}  // namespace kesto::connection
