/*
 * Makes tone files for the player tests in two ways that share one sample rate. WriteWav works out
 * the sizes first, because the header carries them, and then sends header fields and samples
 * through PutLe. WriteOgg describes a GStreamer pipeline as text, runs it, and waits on its bus
 * for the end or an error before taking it down.
 */
#include "test_audio.h"

#include <gst/gst.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace kesto::test {
namespace {

constexpr uint32_t kRate = 22050;

// Writes the lowest byte first whatever the machine's own order: 22050 (0x5622) in four bytes is
// 22 56 00 00.
void PutLe(std::ofstream& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

void WriteWav(const std::filesystem::path& path, double seconds) {
    const auto frames = static_cast<uint32_t>(seconds * kRate);
    const uint32_t dataBytes = frames * 2;
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    // The RIFF size leaves out the first eight bytes of the file: 36 header bytes follow, then the
    // data. Two seconds give 88200 data bytes and 88236 here.
    PutLe(out, 36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    PutLe(out, 16, 4);         // fmt chunk size
    PutLe(out, 1, 2);          // PCM
    PutLe(out, 1, 2);          // mono
    PutLe(out, kRate, 4);      // sample rate
    PutLe(out, kRate * 2, 4);  // bytes per second
    PutLe(out, 2, 2);          // block align
    PutLe(out, 16, 2);         // bits per sample
    out.write("data", 4);
    PutLe(out, dataBytes, 4);
    for (uint32_t i = 0; i < frames; ++i) {
        const double sample = 0.3 * std::sin(2.0 * M_PI * 440.0 * i / kRate);
        PutLe(out, static_cast<uint16_t>(static_cast<int16_t>(sample * 32767)), 2);
    }
}

bool WriteOgg(const std::filesystem::path& path, double seconds) {
    gst_init(nullptr, nullptr);
    // Each buffer holds a tenth of a second (2205 samples), so a finer fraction is cut off: 0.25
    // gives two buffers.
    const int buffers = static_cast<int>(seconds * 10);
    const std::string description = "audiotestsrc num-buffers=" + std::to_string(buffers) +
                                    " samplesperbuffer=" + std::to_string(kRate / 10) + " ! audio/x-raw,rate=" +
                                    std::to_string(kRate) + " ! audioconvert ! vorbisenc ! oggmux ! filesink location=\"" +
                                    path.string() + "\"";
    GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
    if (!pipeline) return false;
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    // Returns null after 20 seconds without either message, which counts as a failure below.
    GstMessage* end = gst_bus_timed_pop_filtered(bus, 20 * GST_SECOND,
                                                 static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool done = end && GST_MESSAGE_TYPE(end) == GST_MESSAGE_EOS;
    if (end) gst_message_unref(end);
    gst_object_unref(bus);
    // GStreamer requires the NULL state before the last reference goes.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return done;
}

}  // namespace kesto::test
