#pragma once
// The song record of the music pages, kept in the extra-information slot of a song's download
// task: what the music store page said about the song. The download manager attaches an empty one
// to a song task that has none.

#include <string>

#include "foundation/records/object_info.h"

namespace kesto::services {

class MusicInfo : public ObjectInfo {
public:
    std::wstring name;
    std::wstring singer;
    // Names the song's album picture when set; the store page never sends it.
    std::wstring pictureKey;
    // The store's identifier of the song ("ANSI"); never a download task's identifier.
    std::string songId;
    std::wstring lyricsUrl;
};

}  // namespace kesto::services
