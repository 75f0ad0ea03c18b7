/*
 * Fetches a phone's screen over a loopback TCP connection to the adb server and turns it into
 * picture files. ReadFramebuffer selects the phone, asks for the frame, checks the header and only
 * then hands the pixels to a FramebufferReceiver, either one memory block or the PNG stream.
 * CaptureFramebuffer puts a temporary file and a rename around that. Socket reads pass through
 * WaitReadable, which is where a thread interruption ends them. Composing the screenshot with the
 * phone frame is separate and works on finished PNG files.
 */
#include "connection/adb/framebuffer.h"

#include <png.h>
#include <poll.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/thread/thread.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "connection/adb/adb_device.h"
#include "connection/adb/adb_server_port.h"
#include "connection/bus/window_messages.h"
#include "foundation/folders/app_folders.h"
#include "foundation/log.h"
#include "platform/os/encoding.h"

namespace kesto::connection {

using boost::asio::ip::tcp;

namespace {

// Built byte by byte, so neither the PC's byte order nor the buffer's alignment matters: 10 27 00
// 00 (hex) gives 0x2710, which is 10000.
uint32_t Le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// How often a read waiting for the server looks whether its thread was asked to stop.
constexpr int kStopLookMs = 50;

// Waits until the socket has bytes to read (or has ended). False once the calling thread is
// interrupted (the screenshot workers' stop, as the phone goes or the window closes): a frame the
// phone keeps back ends the read then, not when the adb server goes after the join.
bool WaitReadable(tcp::socket& socket) {
    for (;;) {
        if (boost::this_thread::interruption_requested()) {
            KLOG_DEBUG("the screenshot read was stopped");
            return false;
        }
        pollfd p{socket.native_handle(), POLLIN, 0};
        const int ready = ::poll(&p, 1, kStopLookMs);
        // A positive answer also covers a closed or broken connection; the read that follows
        // reports it. A timeout (0) or EINTR goes round again to the interruption check.
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

// Reads what is there, once the socket is readable; 0 on failure, the end or a stop.
std::size_t ReadSome(tcp::socket& socket, char* buffer, std::size_t n) {
    if (!WaitReadable(socket)) return 0;
    boost::system::error_code error;
    const std::size_t got = socket.read_some(boost::asio::buffer(buffer, n), error);
    return error ? 0 : got;
}

// TCP may deliver a field in pieces, so this repeats until n bytes are in. On false the buffer may
// be partly filled and must not be used.
bool ReadExact(tcp::socket& socket, void* buffer, std::size_t n) {
    auto* bytes = static_cast<char*>(buffer);
    for (std::size_t got = 0; got < n;) {
        const std::size_t more = ReadSome(socket, bytes + got, n - got);
        if (more == 0) return false;
        got += more;
    }
    return true;
}

bool WriteAll(tcp::socket& socket, const std::string& bytes) {
    boost::system::error_code error;
    return boost::asio::write(socket, boost::asio::buffer(bytes), error) == bytes.size();
}

// Reads the frame's pixels into the receiver's room, each read as large as the room allows.
bool ReadPixels(tcp::socket& socket, std::size_t size, FramebufferReceiver& receiver) {
    for (std::size_t left = size; left > 0;) {
        const std::span<char> room = receiver.Room(left);
        if (room.empty()) return false;
        // Capped at `left` even if the receiver offers more, so the subtraction below cannot wrap.
        const std::size_t n = ReadSome(socket, room.data(), std::min(room.size(), left));
        if (n == 0) return false;
        receiver.Arrived(n);
        left -= n;
    }
    return true;
}

// The whole frame into the image's pixel block.
class FrameInMemory : public FramebufferReceiver {
public:
    // Keeps a reference only: the string must outlive this object.
    explicit FrameInMemory(std::string& pixels) : pixels_(pixels) {}
    bool Begin(const FramebufferHeader& header) override {
        pixels_.resize(header.size);
        return true;
    }
    // The write position follows from what is still missing, so Arrived has nothing to record:
    // with 100 bytes in all and 30 left, the room starts at offset 70.
    std::span<char> Room(std::size_t left) override { return {pixels_.data() + pixels_.size() - left, left}; }
    void Arrived(std::size_t) override {}

private:
    std::string& pixels_;
};

// Fills the header from the fields after the version (12 for version 1, 13 for version 2).
void FillHeader(FramebufferHeader& h, const unsigned char* f) {
    std::size_t i = 0;
    // Each call moves on one field, so the order of the assignments below is the wire order, with
    // blue before green. Version 2's extra field shifts the rest: width is at byte 8 in version 1
    // and at byte 12 in version 2.
    auto next = [&] { return Le32(f + 4 * i++); };
    h.bpp = next();
    if (h.version == 2) h.colorSpace = next();
    h.size = next();
    h.width = next();
    h.height = next();
    h.red_offset = next();
    h.red_length = next();
    h.blue_offset = next();
    h.blue_length = next();
    h.green_offset = next();
    h.green_length = next();
    h.alpha_offset = next();
    h.alpha_length = next();
}

// The header after "OKAY" and the version (in `head`); false when it is cut short or describes a
// frame this reader does not take.
bool ReadHeader(tcp::socket& socket, const unsigned char head[8], FramebufferHeader& h) {
    // Clears values from an earlier read; colorSpace in particular stays 0 for version 1, which
    // does not send it.
    h = FramebufferHeader{};
    h.version = Le32(head + 4);
    // The version decides how many bytes follow (48 or 52), so an unknown one leaves no way to
    // find where the pixels start.
    if (h.version != 1 && h.version != 2) {
        KLOG_DEBUG("unknown framebuffer header version %u", h.version);
        return false;
    }
    unsigned char fields[13 * 4];
    const std::size_t fieldBytes = (h.version == 1 ? 12 : 13) * 4;
    if (!ReadExact(socket, fields, fieldBytes)) {
        KLOG_DEBUG("don't get any data of phone's screenshot 2, what's wrong ?");
        return false;
    }
    FillHeader(h, fields);
    // Checked before any receiver sees the header, so buffers are sized only from bounded values.
    if (!FramebufferHeaderAcceptable(h)) {
        KLOG_DEBUG("framebuffer header out of range: %ux%u, %u bits, %u bytes", h.width, h.height, h.bpp,
                   h.size);
        return false;
    }
    return true;
}

// Rows follow each other without padding, so pixel (x, y) starts at byte (y * width + x) * 4.
struct RgbaImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<unsigned char> pixels;  // RGBA
};

// libpng's simplified reader works in two stages: the first fills in the size, and the chosen
// format then makes the second convert whatever the file holds to 8-bit RGBA. On false the image
// may already have its new size.
bool LoadRgba(const std::string& path, RgbaImage& image) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    png.format = PNG_FORMAT_RGBA;
    image.width = png.width;
    image.height = png.height;
    image.pixels.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
        png_image_free(&png);
        return false;
    }
    return true;
}

// Area-averaging stretch of `src` into the rectangle of `dst` (plain copy, no blending).
void StretchInto(const RgbaImage& src, RgbaImage& dst, int left, int top, int width, int height) {
    if (width <= 0 || height <= 0 || src.width == 0 || src.height == 0) return;
    for (int dy = 0; dy < height; ++dy) {
        int ty = top + dy;
        // Target rows and columns outside `dst` are skipped, so the rectangle may hang over an
        // edge.
        if (ty < 0 || ty >= static_cast<int>(dst.height)) continue;
        uint64_t sy0 = uint64_t(dy) * src.height / height;
        // Each target row averages the half-open source range sy0..sy1. Shrinking 100 rows to 40,
        // row 1 covers source rows 2 to 4. Enlarging 10 rows to 40, row 1 would get the empty
        // range 0..0, and the max widens it to one row, which also keeps the divisor below above
        // zero.
        uint64_t sy1 = std::max<uint64_t>(sy0 + 1, uint64_t(dy + 1) * src.height / height);
        for (int dx = 0; dx < width; ++dx) {
            int tx = left + dx;
            if (tx < 0 || tx >= static_cast<int>(dst.width)) continue;
            uint64_t sx0 = uint64_t(dx) * src.width / width;
            uint64_t sx1 = std::max<uint64_t>(sx0 + 1, uint64_t(dx + 1) * src.width / width);
            uint64_t sum[4] = {0, 0, 0, 0};
            for (uint64_t sy = sy0; sy < sy1; ++sy) {
                const unsigned char* row = src.pixels.data() + sy * src.width * 4;
                for (uint64_t sx = sx0; sx < sx1; ++sx)
                    for (int c = 0; c < 4; ++c) sum[c] += row[sx * 4 + c];
            }
            uint64_t count = (sy1 - sy0) * (sx1 - sx0);
            unsigned char* out = dst.pixels.data() + (uint64_t(ty) * dst.width + tx) * 4;
            // Adding half the count rounds to nearest: a sum of 7 over 4 pixels gives 2, not 1.
            for (int c = 0; c < 4; ++c) out[c] = static_cast<unsigned char>((sum[c] + count / 2) / count);
        }
    }
}

}  // namespace

bool FramebufferHeaderAcceptable(const FramebufferHeader& h) {
    if (h.bpp != 16 && h.bpp != 32) return false;
    if (h.width < 1 || h.width > kMaxFramebufferSide || h.height < 1 || h.height > kMaxFramebufferSide)
        return false;
    // The size must match exactly, as the receivers rely on it: 1080 x 2400 at 32 bits is 10368000
    // bytes. The byte limit is needed besides the side limit, since 16384 x 16384 at 32 bits
    // passes the latter but comes to 1 GiB.
    const uint64_t expected = uint64_t(h.width) * h.height * (h.bpp / 8);
    return h.size == expected && h.size <= kMaxFramebufferBytes;
}

// An adb request starts with its length as four hex digits: "framebuffer:" has 12 characters and
// becomes "000Cframebuffer:". The mask keeps the prefix at four digits, so a request must stay
// below 65536 bytes.
std::string AddAdbLengthPrefix(const std::string& request) {
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "%04X", static_cast<unsigned>(request.size() & 0xFFFF));
    return prefix + request;
}

// Both requests use the same socket: the transport request ties the connection to the phone, and
// the framebuffer request after it then goes to that phone. On false the header may be filled and
// some pixels may have reached the receiver.
bool ReadFramebuffer(const std::string& serial, FramebufferHeader& header, FramebufferReceiver& receiver) {
    boost::asio::io_context io;
    tcp::socket socket(io);
    boost::system::error_code error;
    socket.connect(tcp::endpoint(boost::asio::ip::address_v4::loopback(), static_cast<unsigned short>(AdbServerPort())),
                   error);
    if (error) {
        KLOG_DEBUG("throw boost::system::system_error(error);");
        PostToMainWindow(ASYNC_UM_SHOW_CONNECT_WIZARD, 0, 0);
        return false;
    }
    char status[4];
    if (!WriteAll(socket, AddAdbLengthPrefix("host:transport:" + serial)) || !ReadExact(socket, status, 4) ||
        std::memcmp(status, "OKAY", 4) != 0) {
        KLOG_DEBUG("don't get any data of phone's screenshot 3, what's wrong ?");
        return false;
    }
    // Takes the status and the header's version field in one read; ReadHeader picks up the version
    // from bytes 4 to 7.
    unsigned char head[8];
    if (!WriteAll(socket, AddAdbLengthPrefix("framebuffer:")) || !ReadExact(socket, head, 8) ||
        std::memcmp(head, "OKAY", 4) != 0) {
        KLOG_DEBUG("don't get any data of phone's screenshot 2, what's wrong ?");
        return false;
    }
    // Begin runs only for an accepted header and before the first pixel is read, so the receiver
    // can make its room or refuse the layout.
    if (!ReadHeader(socket, head, header) || !receiver.Begin(header)) return false;
    WriteAll(socket, std::string(1, '\0'));  // older daemons wait for it; newer ones ignore it
    if (!ReadPixels(socket, header.size, receiver)) {
        KLOG_DEBUG("don't get any data of phone's screenshot 1, what's wrong ?");
        return false;
    }
    return true;
}

// After a failure the pixel block may have its full size with only part of the frame in it, so go
// by the result, not by the size.
bool ReadFramebuffer(const std::string& serial, FramebufferImage& image) {
    FrameInMemory frame(image.pixels);
    return ReadFramebuffer(serial, image.header, frame);
}

bool CaptureFramebuffer(const std::string& serial, const std::string& pngPath) {
    // The new picture is complete before it replaces the old one and before the folder is cleared.
    const std::filesystem::path target = platform::FsPath(std::string_view(pngPath));
    // Lies beside the target, "shot.png.part" for "shot.png", so the rename stays within one
    // folder and replaces the old picture in one step.
    const std::filesystem::path partial = target.string() + ".part";
    FramebufferHeader header;
    FramebufferPngStream png(partial.string());
    const bool read = ReadFramebuffer(serial, header, png);
    if (!read) png.Abandon();
    // Finish is called only after a complete read; after a failed one the stream was abandoned
    // instead. Either way the partial file is removed and the old picture stays.
    if (!read || png.Finish() != 0) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        return false;
    }
    std::error_code error;
    std::filesystem::rename(partial, target, error);
    if (error) {
        std::filesystem::remove(partial, error);
        return false;
    }
    ClearScreenshotFolder(platform::WideFromPath(target));
    return true;
}

void ClearScreenshotFolder(const std::wstring& keep) {
    std::wstring serial = AdbDeviceList::getInstance().getCurrentSerial();
    // Without a current phone there is no folder to clear.
    if (serial.empty()) return;
    const std::filesystem::path folder = platform::FsPath(GetDeviceScreenshotFolder(serial));
    std::error_code error;
    const std::filesystem::path kept = keep.empty() ? std::filesystem::path() : platform::FsPath(keep);
    // With the error code, a folder that cannot be opened gives an empty loop instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.is_directory(error)) {
            KLOG_DEBUG("Contain sub directory here!");
            continue;
        }
        // Compares the files themselves, not the spelling of their paths, so the kept picture is
        // recognised through a differently written path too.
        if (!kept.empty() && std::filesystem::equivalent(entry.path(), kept, error)) continue;
        std::filesystem::remove(entry.path(), error);
    }
}

// Works out the border from the ratio of screenshot to screen area. A 400 x 800 frame with x = 20,
// y = 40 has a 360 x 720 screen; a 1080 x 2160 screenshot gives left 60 and top 120, so the result
// is 1200 x 2400.
int ComposeScreenshotWithShell(const std::string& framePath, const std::string& screenshotPath,
                               const std::string& outputPath, int x, int y) {
    RgbaImage frame, shot;
    if (!LoadRgba(framePath, frame) || !LoadRgba(screenshotPath, shot)) {
        KLOG_DEBUG("load the shellImg failed!");
        return -1;
    }
    // The frame is scaled so that its screen area is the screenshot's size: the screenshot keeps
    // every pixel, and the border around it grows in the same proportion.
    const int64_t screenWidth = int64_t(frame.width) - 2 * int64_t(x), screenHeight = int64_t(frame.height) - 2 * int64_t(y);
    // Must come before the divisions below, which need a positive screen area.
    if (x < 0 || y < 0 || screenWidth <= 0 || screenHeight <= 0) {
        KLOG_DEBUG("the shell's screen area is empty");
        return -1;
    }
    const int64_t left = (int64_t(x) * shot.width + screenWidth / 2) / screenWidth;
    const int64_t top = (int64_t(y) * shot.height + screenHeight / 2) / screenHeight;
    const int64_t width = int64_t(shot.width) + 2 * left, height = int64_t(shot.height) + 2 * top;
    // A tiny screen area blows up the border: with 2 pixels of screen width and x = 199, a 1080
    // wide screenshot would need a left border of 107460. The sides are tested first, which keeps
    // the product small and the casts to int below in range.
    if (width > int64_t(kMaxFramebufferSide) || height > int64_t(kMaxFramebufferSide) ||
        width * height * 4 > int64_t(kMaxFramebufferBytes)) {
        KLOG_DEBUG("the shell's screen area is too small for the screenshot");
        return -1;
    }
    RgbaImage composed;
    composed.width = static_cast<uint32_t>(width);
    composed.height = static_cast<uint32_t>(height);
    composed.pixels.assign(std::size_t(width) * std::size_t(height) * 4, 0);
    StretchInto(frame, composed, 0, 0, static_cast<int>(width), static_cast<int>(height));
    // Drawn second, over the frame's screen area. Source and target sizes are equal here, so each
    // averaging range is a single pixel and the screenshot is copied unchanged, its alpha
    // included.
    StretchInto(shot, composed, static_cast<int>(left), static_cast<int>(top), static_cast<int>(shot.width),
                static_cast<int>(shot.height));
    png_image out;
    std::memset(&out, 0, sizeof out);
    out.version = PNG_IMAGE_VERSION;
    out.width = composed.width;
    out.height = composed.height;
    out.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&out, outputPath.c_str(), 0, composed.pixels.data(), 0, nullptr)) return -1;
    return 0;
}

}  // namespace kesto::connection
