#pragma once
// Small media files the simulated phone holds, made when asked: songs as WAV (16-bit PCM, mono,
// 22,050 Hz: a short tune of sine notes with a soft start and end of each note) and videos as
// Motion-JPEG AVI (320 x 240, 10 frames a second: a colour gradient with a bar moving across it).
// Both are what a desktop player (GStreamer's wavparse, avidemux and jpegdec) plays. The same
// arguments give the same bytes.

#include <cstdint>
#include <string>

namespace kesto::phonesim {

inline constexpr int kSongSampleRate = 22050;

// A song of `seconds` seconds; `seed` picks its tune.
std::string WavSong(uint32_t seed, int seconds);
// A video of `seconds` seconds in the colour 0xRRGGBB.
std::string MjpegAvi(uint32_t rgb, int seconds);
// The playing time of a WAV file made by WavSong, in milliseconds (0 when it is not one).
int64_t WavDurationMs(const std::string& wav);

}  // namespace kesto::phonesim
