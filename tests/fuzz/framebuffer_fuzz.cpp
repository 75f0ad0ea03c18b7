// The screenshot reader: the framebuffer header and pixels as the adb server sends them after
// its two OKAY statuses (the harness sends those). A frame that is read has a shape within the
// limits and exactly the bytes that shape needs, and converts to three bytes per pixel.

#include <cstdint>
#include <string>

#include "connection/adb/adb_server_port.h"
#include "connection/adb/framebuffer.h"
#include "fuzz/canned_peer.h"
#include "fuzz/fuzz_input.h"

namespace {

using namespace kesto::connection;

bool ShapeWithinLimits(const FramebufferHeader& h) {
    const auto sideOk = [](uint32_t side) { return side >= 1 && side <= kMaxFramebufferSide; };
    return sideOk(h.width) && sideOk(h.height) && (h.bpp == 16 || h.bpp == 32) &&
           h.size == uint64_t{h.width} * h.height * (h.bpp / 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static kesto::fuzz::CannedPeer server;
    SetAdbServerPort(server.Port());
    server.Serve("OKAYOKAY" + std::string(reinterpret_cast<const char*>(data), size));
    FramebufferImage image;
    const bool read = ReadFramebuffer("0123456789ABCDEF", image);
    server.Finish();
    if (!read) return 0;
    if (!ShapeWithinLimits(image.header)) kesto::fuzz::Finding("a frame of a refused shape was read");
    std::string rgb;
    if (ConvertToRgb(image, rgb) && rgb.size() != uint64_t{image.header.width} * image.header.height * 3)
        kesto::fuzz::Finding("the converted frame does not have three bytes per pixel");
    return 0;
}
