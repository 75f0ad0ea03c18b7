/*
 * Builds the music requests, each a command paired with its channel; the callers pass ANSI paths
 * and need not know the meta words.
 */
#include "connection/socket/music_requests.h"

#include <string>

#include "foundation/text/text_convert.h"

namespace kesto::connection {

ChannelRequest<CMusicCommand> MusicListRequest() {
    return {CMusicCommand(" ", " "), kFileChannel};
}

ChannelRequest<CMusicCommand> MusicListAck() {
    return {CMusicCommand("music_trans_ack", std::string()), kFileChannel};
}

ChannelRequest<COfflineMusicCommand> OfflineMusicListRequest() {
    return {COfflineMusicCommand(" ", " "), kFileChannel};
}

// Shares its meta text with MusicListAck; the command type is what tells the two apart.
ChannelRequest<COfflineMusicCommand> OfflineMusicListAck() {
    return {COfflineMusicCommand("music_trans_ack", std::string()), kFileChannel};
}

// The path is handed on as ANSI text, wrapped as a list of one for JsonPathArray.
ChannelRequest<COfflineMusicDeleteCommand> OfflineMusicDeleteRequest(std::string_view ansiPath) {
    return {COfflineMusicDeleteCommand("music", JsonPathArray({std::string(ansiPath)})), kFileAudioChannel};
}

// Any kind other than Calling is sent as "notification".
ChannelRequest<CSetRingtoneCommand> SetRingtoneRequest(RingtoneKind kind, std::string_view ansiPath) {
    const char* meta = kind == RingtoneKind::Calling ? "calling" : "notification";
    return {CSetRingtoneCommand(meta, kesto::AnsiToUtf8(ansiPath)), kFileChannel};
}

}  // namespace kesto::connection
