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
// The playing time of an MPEG audio file (layers I to III, MPEG 1, 2 and 2.5), in milliseconds,
// read as a phone's media scanner reads it: an ID3v2 tag in front is skipped, the frame count of a
// Xing/Info or VBRI header in the first frame is taken when there is one, otherwise the frames are
// counted up to the first that does not follow. 0 when no frame is found.
int64_t Mp3DurationMs(const std::string& mp3);
// A song's playing time: a WAV file's or an MPEG audio file's, by what its bytes are (0 for others).
int64_t SongDurationMs(const std::string& bytes);

}  // namespace kesto::phonesim
