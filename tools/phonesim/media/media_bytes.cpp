/*
 * Builds small WAV songs and Motion JPEG AVI videos wholly in memory, and works out how long WAV
 * and MP3 bytes play. The builders append little-endian fields to a string; the AVI one leaves its
 * list sizes at zero and patches them once the content behind them is known. The duration side
 * chooses by the first four bytes between fixed WAV header fields and a walk over MPEG frames, and
 * gives 0 where it finds neither. No state is kept between calls, so equal arguments give equal
 * songs.
 */
#include "phonesim/media/media_bytes.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace kesto::phonesim {
namespace {

// Appends the low `bytes` bytes, lowest first, and drops the rest: 0x1234 in two bytes becomes 34
// 12. `bytes` must not exceed 4, the width of the value.
void PutLe(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Overwrites four bytes that are already there, to fill in a size field written earlier as zero;
// the string does not grow.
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

// One JPEG picture: the colour darkening towards the bottom, with a light bar whose place tells
// the frame's position in the video. Empty when the pixbuf cannot be made or encoded.
std::string Frame(uint32_t rgb, int index, int frames) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, kWidth, kHeight);
    if (!pixbuf) return {};
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    // The bar is 40 pixels wide, so its left edge runs from 0 to 280 and the last frame has it
    // flush right. With 10 frames, index 5 gives 280 * 5 / 9 = 155. The max avoids a division by
    // zero for a single frame.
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
    // The RIFF size leaves out its own 8 bytes: 36 of the 44 header bytes remain, plus two bytes a
    // sample.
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
            // The index comes from the upper half of the state because the low bits of such a
            // generator repeat after very few steps.
            frequency = kScale[(state >> 16) % 8];
        }
        const double t = static_cast<double>(i) / kSongSampleRate;
        // Each note fades in over 400 samples and out over its last 2000, so the jump in pitch
        // between notes makes no click.
        const double envelope = std::min(1.0, inNote / 400.0) * std::min(1.0, (noteSamples - inNote) / 2000.0);
        // The two sines add up to at most 1.3, so the value stays within 0.39 and the 16-bit
        // conversion cannot overflow.
        const double value = 0.3 * envelope * (std::sin(2 * M_PI * frequency * t) + 0.3 * std::sin(4 * M_PI * frequency * t));
        PutLe(wav, static_cast<uint32_t>(static_cast<int16_t>(value * 32767)) & 0xFFFF, 2);
    }
    return wav;
}

// Reads fixed offsets without walking the chunks, so the format and data chunks must stand where
// WavSong puts them.
int64_t WavDurationMs(const std::string& wav) {
    if (wav.size() < 44 || wav.compare(0, 4, "RIFF") != 0 || wav.compare(8, 4, "WAVE") != 0) return 0;
    const uint32_t byteRate = GetLe(wav, 28);
    const uint32_t dataBytes = GetLe(wav, 40);
    // Widened before the multiplication, which would overflow 32 bits for data beyond about 4 MB.
    // 176400 bytes at 88200 a second give 2000 ms.
    return byteRate == 0 ? 0 : static_cast<int64_t>(dataBytes) * 1000 / byteRate;
}

namespace {

struct MpegFrame {
    int version = 0;  // 1, 2, or 25 for MPEG 2.5
    int layer = 0;
    int sampleRate = 0;
    int samples = 0;  // a frame's samples per channel
    bool mono = false;
    size_t size = 0;  // bytes, header included
};

// The frame whose 4-byte header starts at `at`; nullopt for anything else (free-format bit rates
// included: they carry no size).
std::optional<MpegFrame> MpegFrameAt(const std::string& bytes, size_t at) {
    if (at + 4 > bytes.size()) return std::nullopt;
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[at + i]); };
    if (byte(0) != 0xFF || (byte(1) & 0xE0) != 0xE0) return std::nullopt;
    static constexpr int kVersions[] = {25, 0, 2, 1};
    static constexpr int kLayers[] = {0, 3, 2, 1};
    static constexpr int kRates[] = {44100, 48000, 32000};
    // kbit/s by [MPEG 1][layer - 1], then [MPEG 2 and 2.5][layer I or II/III].
    static constexpr int kBitRates1[3][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}};
    static constexpr int kBitRates2[2][15] = {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
                                              {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}};
    MpegFrame frame;
    frame.version = kVersions[(byte(1) >> 3) & 3];
    frame.layer = kLayers[(byte(1) >> 1) & 3];
    const int bitRateIndex = byte(2) >> 4;
    const int rateIndex = (byte(2) >> 2) & 3;
    // Besides refusing reserved values, this keeps the lookups below in range: the bit rate tables
    // have 15 columns, kRates has 3 entries, and layer - 1 needs a layer of at least 1.
    if (frame.version == 0 || frame.layer == 0 || bitRateIndex == 0 || bitRateIndex == 15 || rateIndex == 3)
        return std::nullopt;
    frame.sampleRate = kRates[rateIndex] / (frame.version == 1 ? 1 : frame.version == 2 ? 2 : 4);
    const int kbps = frame.version == 1 ? kBitRates1[frame.layer - 1][bitRateIndex]
                                        : kBitRates2[frame.layer == 1 ? 0 : 1][bitRateIndex];
    const int padding = (byte(2) >> 1) & 1;
    frame.mono = (byte(3) >> 6) == 3;
    frame.samples = frame.layer == 1 ? 384 : frame.layer == 2 || frame.version == 1 ? 1152 : 576;
    frame.size = frame.layer == 1 ? static_cast<size_t>((12 * kbps * 1000 / frame.sampleRate + padding) * 4)
                                  : static_cast<size_t>(frame.samples / 8 * kbps * 1000 / frame.sampleRate + padding);
    return frame;
}

uint32_t GetBe(const std::string& in, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<uint8_t>(in[at + i]);
    return value;
}

// The frame count a Xing/Info or VBRI header in the first frame gives; 0 without one.
uint32_t HeaderFrameCount(const std::string& bytes, size_t at, const MpegFrame& frame) {
    if (frame.layer == 3) {
        // The Xing header sits behind the layer III side information, whose length depends on
        // version and channels: for MPEG 1 stereo it starts 36 bytes into the frame. Bit 0 of its
        // flags says that the frame count is present.
        const size_t sideInfo = frame.version == 1 ? (frame.mono ? 17 : 32) : (frame.mono ? 9 : 17);
        const size_t xing = at + 4 + sideInfo;
        if (xing + 12 <= bytes.size() && (bytes.compare(xing, 4, "Xing") == 0 || bytes.compare(xing, 4, "Info") == 0) &&
            (GetBe(bytes, xing + 4) & 1))
            return GetBe(bytes, xing + 8);
    }
    // VBRI stands 32 bytes behind the frame header whatever the channel mode; its count is at
    // offset 14, hence the 18 bytes required.
    const size_t vbri = at + 4 + 32;
    if (vbri + 18 <= bytes.size() && bytes.compare(vbri, 4, "VBRI") == 0) return GetBe(bytes, vbri + 14);
    return 0;
}

}  // namespace

int64_t Mp3DurationMs(const std::string& mp3) {
    size_t at = 0;
    if (mp3.size() >= 10 && mp3.compare(0, 3, "ID3") == 0) {
        uint32_t tag = 0;
        // ID3 sizes carry seven bits a byte: 00 00 02 01 means 2 * 128 + 1 = 257, so the audio
        // search starts at 267, or at 277 with a footer.
        for (size_t i = 6; i < 10; ++i) tag = (tag << 7) | (static_cast<uint8_t>(mp3[i]) & 0x7F);
        at = 10 + tag + ((static_cast<uint8_t>(mp3[5]) & 0x10) ? 10 : 0);
    }
    // The first frame is one that another follows (or that ends the file): a stray 0xFF byte
    // among the tag's padding is no frame.
    constexpr size_t kSearch = 64 * 1024;
    std::optional<MpegFrame> first;
    for (const size_t end = std::min(mp3.size(), at + kSearch); at < end; ++at) {
        first = MpegFrameAt(mp3, at);
        if (first && (at + first->size == mp3.size() || MpegFrameAt(mp3, at + first->size))) break;
        // Drops the rejected candidate, so that `first` is empty if the search runs out.
        first.reset();
    }
    if (!first) return 0;
    uint64_t frames = HeaderFrameCount(mp3, at, *first);
    if (frames == 0) {
        // Without a stored count, hops from header to header. A frame cut off by the end of the
        // file is not counted, and the walk stops at the first bytes that are no frame, such as a
        // trailing tag.
        for (std::optional<MpegFrame> frame = first; frame && at + frame->size <= mp3.size();
             at += frame->size, frame = MpegFrameAt(mp3, at))
            ++frames;
    }
    // Takes the first frame's rate and sample count for all frames; bit rate plays no part. 100
    // frames of 1152 samples at 44100 Hz give 2612 ms.
    return static_cast<int64_t>(frames * first->samples * 1000 / first->sampleRate);
}

int64_t SongDurationMs(const std::string& bytes) {
    if (bytes.compare(0, 4, "RIFF") == 0) return WavDurationMs(bytes);
    return Mp3DurationMs(bytes);
}

// Encodes all frames first, because the headers ahead of them state the largest frame's size.
// Fewer than one second counts as one, so there are at least 10 frames.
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
    // The first 40 is the chunk's size, the second the size field that opens the bitmap header
    // itself.
    PutLe(avi, 40, 4);
    PutLe(avi, 40, 4);
    PutLe(avi, kWidth, 4);
    PutLe(avi, kHeight, 4);
    PutLe(avi, 1, 2);
    PutLe(avi, 24, 2);
    avi += "MJPG";
    PutLe(avi, kWidth * kHeight * 3, 4);
    for (int i = 0; i < 4; ++i) PutLe(avi, 0, 4);
    // Sizes count from behind their own field, hence the 4. The stream list holds 116 bytes and
    // the header list around it 192; both end here, before the movie list begins.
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
        // Index offsets count from the "movi" tag, so the first frame is at 4. Must be taken
        // before the frame's chunk is appended.
        PutLe(index, static_cast<uint32_t>(avi.size() - movi), 4);
        PutLe(index, static_cast<uint32_t>(jpeg.size()), 4);
        avi += "00dc";
        PutLe(avi, static_cast<uint32_t>(jpeg.size()), 4);
        avi += jpeg;
        // RIFF chunks start at even offsets; the padding byte is not part of the chunk's stated
        // size. A 1001-byte first frame takes 8 + 1001 + 1 bytes, which puts the next one at 1014.
        if (jpeg.size() % 2) avi.push_back('\0');
    }
    SetLe(avi, moviSize, static_cast<uint32_t>(avi.size() - moviSize - 4));
    // Appended only after the movie list's size is set, so the index stays outside that list but
    // inside the RIFF size below.
    avi += index;
    SetLe(avi, 4, static_cast<uint32_t>(avi.size() - 8));
    return avi;
}

}  // namespace kesto::phonesim
