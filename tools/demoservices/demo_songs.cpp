// demosongs: encodes the music store's chart songs as the build's MP3 files.
//
//   demosongs OUT-DIR
//
// Each song of DemoChartSongs() is the simulated phone's WAV of its length (the tune of its chart
// place), encoded by Debian's lame (constant 64 kbit/s, with the Info header that tells a player
// the song's length at once) to OUT-DIR/<place>.mp3, with an ID3v2 tag in front naming the song
// and its singer as the chart does; "songs.stamp" follows once all are written.
// The songs are resampled to 44.1 kHz, as store songs are: MPEG 1 frames of 1152 samples. At the
// tune's own 22.05 kHz (MPEG 2 frames of 576 samples) the encoder's delay fills the first frame,
// which GStreamer's MP3 decoder then gives out empty with a critical warning.
// Exit status 1 (with a message) when one could not be.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "demoservices/demo_chart.h"
#include "phonesim/media/media_bytes.h"
#include "phonesim/media/song_tags.h"
#include "platform/os/process.h"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (argc != 2) {
        std::cerr << "usage: demosongs OUT-DIR\n";
        return 2;
    }
    const fs::path out = argv[1];
    std::error_code error;
    fs::create_directories(out, error);
    fs::remove(out / "songs.stamp", error);
    int place = 0;
    for (const kesto::demo::DemoChartSong& song : kesto::demo::DemoChartSongs()) {
        ++place;
        const fs::path wav = out / (std::to_string(place) + ".wav");
        const fs::path mp3 = out / (std::to_string(place) + ".mp3");
        {
            std::ofstream file(wav, std::ios::binary | std::ios::trunc);
            file << kesto::phonesim::WavSong(kesto::demo::DemoChartSongSeed(place), song.seconds);
            if (!file) {
                std::cerr << "demosongs: cannot write " << wav << "\n";
                return 1;
            }
        }
        kesto::platform::RunOptions options;
        options.timeout = std::chrono::seconds(60);
        const auto result = kesto::platform::RunChildProcess(
            {"lame", "--quiet", "--cbr", "-b", "64", "-m", "m", "--resample", "44.1", wav.string(), mp3.string()}, options);
        fs::remove(wav, error);
        if (!result || result->exitCode != 0) {
            std::cerr << "demosongs: lame did not encode " << mp3 << " (is Debian's lame installed?)\n";
            return 1;
        }
        std::string audio;
        {
            std::ifstream in(mp3, std::ios::binary);
            audio.assign(std::istreambuf_iterator<char>(in), {});
        }
        std::ofstream tagged(mp3, std::ios::binary | std::ios::trunc);
        tagged << kesto::phonesim::Id3v2Tag({song.name, song.singer, ""}) << audio;
        if (audio.empty() || !tagged) {
            std::cerr << "demosongs: cannot tag " << mp3 << "\n";
            return 1;
        }
    }
    std::ofstream(out / "songs.stamp") << place << "\n";
    return 0;
}
