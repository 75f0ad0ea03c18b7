#pragma once
// The music centre's own codes of WM_MUSIC_CENTER_EVENT (2826) beside those of the bus table.

#include <cstdint>

#include "connection/bus/window_message_ids.h"

namespace kesto::pages {

// The album thread stored (or failed to store) a song's picture; lParam the owned play request.
inline constexpr int32_t MUSIC_ALBUM_LOADED = kesto::MUSIC_PLAY_ENDED;
// The phone answered an offline song's deletion: the list is asked for again.
inline constexpr int32_t MUSIC_CENTRE_DELETE_ANSWERED = 19246;

}  // namespace kesto::pages
