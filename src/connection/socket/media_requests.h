#pragma once
// The requests of the picture and video pages: their lists, the acknowledgement of each batch, and
// thumbnails. The picture page asks for thumbnails 20 paths at a time, one request after the
// other; the video page 45 at a time, all at once.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "connection/socket/file_requests.h"

namespace kesto::connection {

enum class MediaKind { Pictures, Videos };

inline constexpr size_t kPictureThumbnailsPerRequest = 20;
inline constexpr size_t kVideoThumbnailsPerRequest = 45;

// The list request (meta and content empty) and the acknowledgement of one received batch
// ("picture_trans_ack" / "video_trans_ack"), both on the file channel.
ChannelRequest<CPictureCommand> PictureListRequest();
ChannelRequest<CPictureCommand> PictureListAck();
ChannelRequest<CVideoCommand> VideoListRequest();
ChannelRequest<CVideoCommand> VideoListAck();

// The phone paths of one thumbnail walk cut into request payloads of at most `perRequest` paths,
// in order: a full payload joins its paths with ":", the last, shorter one has ":" after each path.
std::vector<std::string> ThumbnailPayloads(const std::vector<std::string>& ansiPaths, size_t perRequest);

// One thumbnail request: meta "image" or "video", content the payload in UTF-8, on the page's own
// media channel.
ChannelRequest<CGetMediaFileCommands> ThumbnailRequest(MediaKind kind, std::string_view ansiPayload);

}  // namespace kesto::connection
