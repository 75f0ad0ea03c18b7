#pragma once
// One song to play, handed from the music centre page to its play and album-picture threads and
// back: the connection layer's record under the page's name for it.

#include "connection/socket/music_play_request.h"

namespace kesto::pages {

using PlayRequest = kesto::connection::MusicPlayRequest;

}  // namespace kesto::pages
