/*
 * Holds the data of one song by value, so it can travel between workers, and works out the file
 * path for its album picture.
 */
#include "connection/socket/music_play_request.h"

#include "platform/os/encoding.h"
#include "platform/os/safe_name.h"

namespace kesto::connection {

MusicPlayRequest::MusicPlayRequest(std::string url, std::wstring title, std::wstring singer, std::string pictureUrl,
                                   std::wstring songName, std::wstring pictureName)
    : url_(std::move(url)),
      title_(std::move(title)),
      singer_(std::move(singer)),
      pictureUrl_(std::move(pictureUrl)),
      songName_(std::move(songName)),
      pictureName_(std::move(pictureName)) {}

std::wstring MusicPlayRequest::PictureFileIn(const std::wstring& albumFolder) const {
    const std::wstring& base = pictureName_.empty() ? songName_ : pictureName_;
    // The extension is added first, so the whole name is cleaned as one component before it joins
    // the folder. With an empty pictureName_ and the song "Intro", the file is Intro.jpeg. The
    // result is not stored in pictureFile_.
    const std::wstring name = kesto::platform::SafePathComponent(base + L".jpeg");
    return kesto::platform::WideFromPath(kesto::platform::FsPath(albumFolder) / kesto::platform::FsPath(name));
}

}  // namespace kesto::connection
