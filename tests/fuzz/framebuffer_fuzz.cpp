// The screenshot reader: the framebuffer header and pixels as the adb server sends them after
// its two OKAY statuses (the harness sends those). A frame that is read converts to exactly
// three bytes per pixel, or is refused.

#include <cstdint>
#include <string>

#include "connection/adb/adb_server_port.h"
#include "connection/adb/framebuffer.h"
#include "fuzz/canned_peer.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kesto::connection;
    static kesto::fuzz::CannedPeer server;
    SetAdbServerPort(server.Port());
    server.Serve("OKAYOKAY" + std::string(reinterpret_cast<const char*>(data), size));
    FramebufferImage image;
    const bool read = ReadFramebuffer("0123456789ABCDEF", image);
    server.Finish();
    std::string rgb;
    if (read && ConvertToRgb(image, rgb) &&
        rgb.size() != uint64_t{image.header.width} * image.header.height * 3)
        kesto::fuzz::Finding("the converted frame does not have three bytes per pixel");
    return 0;
}
