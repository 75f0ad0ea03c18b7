#pragma once
// Songs made by the tests: a WAV written by hand and an Ogg Vorbis file encoded by GStreamer.

#include <filesystem>

namespace kesto::test {

// 16-bit mono PCM at 22050 Hz: a 440 Hz tone of `seconds`.
void WriteWav(const std::filesystem::path& path, double seconds);

// Vorbis in Ogg, a tone of `seconds`; false when it could not be encoded.
bool WriteOgg(const std::filesystem::path& path, double seconds);

}  // namespace kesto::test
