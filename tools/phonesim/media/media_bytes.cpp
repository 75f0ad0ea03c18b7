#include "phonesim/media/media_bytes.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cmath>
#include <vector>

namespace kesto::phonesim {
namespace {

void PutLe(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void SetLe(std::string& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint32_t GetLe(const std::string& in, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(in[at + i]);
    return value;
}

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFps = 10;

std::string Frame(uint32_t rgb, int index, int frames) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, kWidth, kHeight);
    if (!pixbuf) return {};
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    const int bar = (kWidth - 40) * index / std::max(1, frames - 1);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            guchar* p = pixels + y * stride + x * 3;
            const double shade = 0.55 + 0.45 * (kHeight - y) / kHeight;
            const bool inBar = x >= bar && x < bar + 40 && y > 90 && y < 150;
            p[0] = inBar ? 250 : static_cast<guchar>(r * shade);
            p[1] = inBar ? 250 : static_cast<guchar>(g * shade);
            p[2] = inBar ? 250 : static_cast<guchar>(b * shade);
        }
    }
    gchar* buffer = nullptr;
    gsize size = 0;
    std::string jpeg;
    if (gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", nullptr, "quality", "75", nullptr))
        jpeg.assign(buffer, size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return jpeg;
}

}  // namespace

std::string WavSong(uint32_t seed, int seconds) {
    // A pentatonic tune: a note every 0.4 s, each note's pitch from the seed.
    static constexpr double kScale[] = {261.63, 293.66, 329.63, 392.00, 440.00, 523.25, 587.33, 659.25};
    const uint32_t samples = static_cast<uint32_t>(kSongSampleRate * std::max(seconds, 1));
    std::string wav = "RIFF";
    PutLe(wav, 36 + samples * 2, 4);
    wav += "WAVEfmt ";
    PutLe(wav, 16, 4);
    PutLe(wav, 1, 2);  // PCM
    PutLe(wav, 1, 2);  // mono
    PutLe(wav, kSongSampleRate, 4);
    PutLe(wav, kSongSampleRate * 2, 4);
    PutLe(wav, 2, 2);
    PutLe(wav, 16, 2);
    wav += "data";
    PutLe(wav, samples * 2, 4);
    const uint32_t noteSamples = kSongSampleRate * 2 / 5;
    uint32_t state = seed * 2654435761u + 1;
    double frequency = kScale[0];
    for (uint32_t i = 0; i < samples; ++i) {
        const uint32_t inNote = i % noteSamples;
        if (inNote == 0) {
            state = state * 1103515245u + 12345u;
            frequency = kScale[(state >> 16) % 8];
        }
        const double t = static_cast<double>(i) / kSongSampleRate;
        const double envelope = std::min(1.0, inNote / 400.0) * std::min(1.0, (noteSamples - inNote) / 2000.0);
        const double value = 0.3 * envelope * (std::sin(2 * M_PI * frequency * t) + 0.3 * std::sin(4 * M_PI * frequency * t));
        PutLe(wav, static_cast<uint32_t>(static_cast<int16_t>(value * 32767)) & 0xFFFF, 2);
    }
    return wav;
}

int64_t WavDurationMs(const std::string& wav) {
    if (wav.size() < 44 || wav.compare(0, 4, "RIFF") != 0 || wav.compare(8, 4, "WAVE") != 0) return 0;
    const uint32_t byteRate = GetLe(wav, 28);
    const uint32_t dataBytes = GetLe(wav, 40);
    return byteRate == 0 ? 0 : static_cast<int64_t>(dataBytes) * 1000 / byteRate;
}

std::string MjpegAvi(uint32_t rgb, int seconds) {
    const int frames = kFps * std::max(seconds, 1);
    std::vector<std::string> jpegs;
    size_t largest = 0;
    for (int i = 0; i < frames; ++i) {
        jpegs.push_back(Frame(rgb, i, frames));
        largest = std::max(largest, jpegs.back().size());
    }
    std::string avi = "RIFF";
    PutLe(avi, 0, 4);  // set at the end
    avi += "AVI LIST";
    const size_t hdrlSize = avi.size();
    PutLe(avi, 0, 4);
    avi += "hdrlavih";
    PutLe(avi, 56, 4);
    PutLe(avi, 1000000 / kFps, 4);                        // microseconds a frame
    PutLe(avi, static_cast<uint32_t>(largest * kFps), 4); // bytes a second at most
    PutLe(avi, 0, 4);
    PutLe(avi, 0x10, 4);  // an index follows
    PutLe(avi, frames, 4);
    PutLe(avi, 0, 4);
    PutLe(avi, 1, 4);  // one stream
    PutLe(avi, static_cast<uint32_t>(largest), 4);
    PutLe(avi, kWidth, 4);
    PutLe(avi, kHeight, 4);
    for (int i = 0; i < 4; ++i) PutLe(avi, 0, 4);
    avi += "LIST";
    const size_t strlSize = avi.size();
    PutLe(avi, 0, 4);
    avi += "strlstrh";
    PutLe(avi, 56, 4);
    avi += "vidsMJPG";
    PutLe(avi, 0, 4);  // flags
    PutLe(avi, 0, 4);  // priority, language
    PutLe(avi, 0, 4);  // initial frames
    PutLe(avi, 1, 4);  // scale
    PutLe(avi, kFps, 4);
    PutLe(avi, 0, 4);  // start
    PutLe(avi, frames, 4);
    PutLe(avi, static_cast<uint32_t>(largest), 4);
    PutLe(avi, 0xFFFFFFFF, 4);  // quality
    PutLe(avi, 0, 4);           // sample size
    PutLe(avi, 0, 2);
    PutLe(avi, 0, 2);
    PutLe(avi, kWidth, 2);
    PutLe(avi, kHeight, 2);
    avi += "strf";
    PutLe(avi, 40, 4);
    PutLe(avi, 40, 4);
    PutLe(avi, kWidth, 4);
    PutLe(avi, kHeight, 4);
    PutLe(avi, 1, 2);
    PutLe(avi, 24, 2);
    avi += "MJPG";
    PutLe(avi, kWidth * kHeight * 3, 4);
    for (int i = 0; i < 4; ++i) PutLe(avi, 0, 4);
    SetLe(avi, strlSize, static_cast<uint32_t>(avi.size() - strlSize - 4));
    SetLe(avi, hdrlSize, static_cast<uint32_t>(avi.size() - hdrlSize - 4));
    avi += "LIST";
    const size_t moviSize = avi.size();
    PutLe(avi, 0, 4);
    const size_t movi = avi.size();
    avi += "movi";
    std::string index = "idx1";
    PutLe(index, static_cast<uint32_t>(16 * jpegs.size()), 4);
    for (const std::string& jpeg : jpegs) {
        index += "00dc";
        PutLe(index, 0x10, 4);  // a key frame
        PutLe(index, static_cast<uint32_t>(avi.size() - movi), 4);
        PutLe(index, static_cast<uint32_t>(jpeg.size()), 4);
        avi += "00dc";
        PutLe(avi, static_cast<uint32_t>(jpeg.size()), 4);
        avi += jpeg;
        if (jpeg.size() % 2) avi.push_back('\0');
    }
    SetLe(avi, moviSize, static_cast<uint32_t>(avi.size() - moviSize - 4));
    avi += index;
    SetLe(avi, 4, static_cast<uint32_t>(avi.size() - 8));
    return avi;
}

}  // namespace kesto::phonesim
