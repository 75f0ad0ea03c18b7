#pragma once
// Commands of the link that several of the simulated phone's parts answer.

namespace kesto::phonesim {

inline constexpr int kFiles = 0x50;          // file lists, transfers and deletes
inline constexpr int kRingtone = 0x190;      // set a song as the ringtone
inline constexpr int kOfflineSongs = 0x200;  // the music centre's offline songs

}  // namespace kesto::phonesim
