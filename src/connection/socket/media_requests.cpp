/*
 * Pairs each command of the picture and video pages with the channel it goes out on, and cuts long
 * path lists into payloads that ThumbnailRequest then sends one by one.
 */
#include "connection/socket/media_requests.h"

#include "foundation/text/text_convert.h"

namespace kesto::connection {

ChannelRequest<CPictureCommand> PictureListRequest() {
    return {CPictureCommand(std::string(), std::string()), kFileChannel};
}

ChannelRequest<CPictureCommand> PictureListAck() {
    return {CPictureCommand("picture_trans_ack", std::string()), kFileChannel};
}

ChannelRequest<CVideoCommand> VideoListRequest() {
    return {CVideoCommand(std::string(), std::string()), kFileChannel};
}

ChannelRequest<CVideoCommand> VideoListAck() {
    return {CVideoCommand("video_trans_ack", std::string()), kFileChannel};
}

// With perRequest 2, the paths a, b and c give "a:b" and "c:". A limit of 0 or 1 puts each path in
// a payload of its own.
std::vector<std::string> ThumbnailPayloads(const std::vector<std::string>& ansiPaths, size_t perRequest) {
    std::vector<std::string> payloads;
    std::string payload;
    size_t count = 0;
    for (const std::string& path : ansiPaths) {
        payload += path;
        if (++count < perRequest) {
            payload += ':';
            continue;
        }
        payloads.push_back(std::move(payload));
        // A moved-from string has an unspecified value, so it is cleared before the next path is
        // appended.
        payload.clear();
        count = 0;
    }
    // Nothing is left over when the paths filled the last payload exactly.
    if (!payload.empty()) payloads.push_back(std::move(payload));
    return payloads;
}

ChannelRequest<CGetMediaFileCommands> ThumbnailRequest(MediaKind kind, std::string_view ansiPayload) {
    const bool pictures = kind == MediaKind::Pictures;
    return {CGetMediaFileCommands(pictures ? "image" : "video", kesto::AnsiToUtf8(ansiPayload)),
            pictures ? kFileImageChannel : kFileVideoChannel};
}

}  // namespace kesto::connection
