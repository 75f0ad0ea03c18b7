#pragma once
// The demo music store's chart: its songs, and the tune each one is made of (the simulated phone's
// WavSong seed), shared by the stand-in that serves them and demosongs, which encodes them.

#include <cstdint>
#include <string>
#include <vector>

namespace kesto::demo {

// A song of the chart (an MP3 of that many seconds).
struct DemoChartSong {
    std::string name;    // UTF-8
    std::string singer;  // UTF-8
    int seconds = 0;
};

// The chart in order of place (the first is at place 1).
std::vector<DemoChartSong> DemoChartSongs();
// The tune of the song at that place.
inline uint32_t DemoChartSongSeed(int place) { return 200 + static_cast<uint32_t>(place); }

}  // namespace kesto::demo
