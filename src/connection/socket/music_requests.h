#pragma once
// The requests of the music page and the music centre: the phone's song list and its offline-music
// list (each with the acknowledgement of a received batch), the deletion of one offline song, and
// the ringtones. Paths come in as narrow "ANSI" text and leave as UTF-8.

#include <string_view>

#include "connection/socket/file_requests.h"

namespace kesto::connection {

// List requests carry a single space in meta and content; acknowledgements "music_trans_ack" and
// an empty content. All on the file channel.
ChannelRequest<CMusicCommand> MusicListRequest();
ChannelRequest<CMusicCommand> MusicListAck();
ChannelRequest<COfflineMusicCommand> OfflineMusicListRequest();
ChannelRequest<COfflineMusicCommand> OfflineMusicListAck();

// Meta "music", content a JSON array holding the one path, on the audio channel.
ChannelRequest<COfflineMusicDeleteCommand> OfflineMusicDeleteRequest(std::string_view ansiPath);

// Meta "calling" (incoming calls) or "notification" (messages), content the song's path.
enum class RingtoneKind { Calling, Notification };
ChannelRequest<CSetRingtoneCommand> SetRingtoneRequest(RingtoneKind kind, std::string_view ansiPath);

}  // namespace kesto::connection
