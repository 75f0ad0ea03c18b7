#pragma once
// The phone's screen through the adb server's "framebuffer:" service: raw pixels in, 24-bit RGB
// PNG out, and the screenshot drawn into the phone-frame picture.
//
// Header after "OKAY" (32-bit little-endian fields): version (1 or 2), bits per pixel, [version 2:
// colour space], size, width, height, red offset/length, blue offset/length, green offset/length,
// alpha offset/length.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "connection/bus/window_message_ids.h"

namespace kesto::connection {

// A frame larger than this is refused (a 4K phone at 32 bits is about 33 MB), and so is a side
// longer than kMaxFramebufferSide pixels.
inline constexpr uint32_t kMaxFramebufferBytes = 256u * 1024 * 1024;
inline constexpr uint32_t kMaxFramebufferSide = 16384;

struct FramebufferHeader {
    uint32_t version = 0;
    uint32_t bpp = 0;
    uint32_t colorSpace = 0;
    uint32_t size = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t red_offset = 0;
    uint32_t red_length = 0;
    uint32_t blue_offset = 0;
    uint32_t blue_length = 0;
    uint32_t green_offset = 0;
    uint32_t green_length = 0;
    uint32_t alpha_offset = 0;
    uint32_t alpha_length = 0;
};

struct FramebufferImage {
    FramebufferHeader header;
    std::string pixels;
};

// Takes the screenshot of the phone with this serial into the PNG file; afterwards the other
// files of the current phone's screenshot folder are deleted. Narrow strings are UTF-8. Interrupting
// the calling boost::thread ends a capture that waits for the phone within about 50 ms: it fails,
// leaving the file and the folder as they were.
bool CaptureFramebuffer(const std::string& serial, const std::string& pngPath);
// Told about a frame while its pixels arrive, and where they go: Begin once the header is read
// (false stops the read), then as often as needed Room for the next bytes (empty stops the read)
// and Arrived with how many were read into it.
class FramebufferReceiver {
public:
    virtual ~FramebufferReceiver() = default;
    virtual bool Begin(const FramebufferHeader& header) = 0;
    // At least one byte of room and at most `left`, the bytes of the frame still to come.
    virtual std::span<char> Room(std::size_t left) = 0;
    virtual void Arrived(std::size_t bytes) = 0;
};

// Reads the header and pixels over the connection (no file, no folder clean-up), each read as
// large as the receiver's room and the socket allow.
bool ReadFramebuffer(const std::string& serial, FramebufferHeader& header, FramebufferReceiver& receiver);
// The whole frame into one block.
bool ReadFramebuffer(const std::string& serial, FramebufferImage& image);

class PngBandWriter;

// The PNG of a frame written while its pixels arrive. The pixels go into a small ring of bands
// reused as the encoder is done with them: memory stays a few bands whatever the frame's size.
class FramebufferPngStream : public FramebufferReceiver {
public:
    explicit FramebufferPngStream(std::string path);
    ~FramebufferPngStream() override;
    bool Begin(const FramebufferHeader& header) override;  // false for an unsupported layout
    std::span<char> Room(std::size_t left) override;       // waits for a band of the ring to be free
    void Arrived(std::size_t bytes) override;
    // Once every pixel has arrived: 0, -1 when the file cannot be made, -2 for a layout refused.
    int Finish();
    void Abandon();  // the read failed: stops encoding (the caller removes the file)

private:
    std::string path_;
    int format_ = 0;
    uint64_t rowBytes_ = 0;   // raw bytes of one row
    uint64_t bandBytes_ = 0;  // raw bytes of one band of rows
    uint64_t got_ = 0;        // bytes of the frame arrived so far
    std::unique_ptr<char[]> ring_;
    std::unique_ptr<PngBandWriter> writer_;
};

// 16 or 32 bits per pixel, width and height each within 1..kMaxFramebufferSide, and a size of
// exactly width x height x bytes per pixel (within kMaxFramebufferBytes).
bool FramebufferHeaderAcceptable(const FramebufferHeader& header);

std::string AddAdbLengthPrefix(const std::string& request);
// 1 RGB565, 2 ARGB, 3 RGBA/RGBX, 4 ABGR, 5 BGRA, 0 unknown.
int FramebufferFormat(const FramebufferHeader& header);
// Converts to packed RGB; false for formats 0 and 4 or a pixel block too short for the frame.
bool ConvertToRgb(const FramebufferImage& image, std::string& rgb);
// Converts and writes the PNG; returns 0.
int ConvertFramebufferPixels(const FramebufferImage& image, const std::string& pngPath);
// Converts the frame row by row into the PNG file (no second copy of the frame): 0, -1 when the
// file cannot be made, -2 for an unsupported layout or a pixel block too short for the frame.
int WriteFramebufferPng(const FramebufferImage& image, const std::string& pngPath);
// 0, or -1 when the file cannot be made. Fastest deflate level, bands deflated in parallel.
int WriteRgbPng(const std::string& path, const unsigned char* rgb, uint32_t width, uint32_t height);
// Deletes every file but `keep` in the current phone's screenshot folder (sub-folders stay).
void ClearScreenshotFolder(const std::wstring& keep = {});
// The screenshot in the phone's frame at the screenshot's own size: the frame picture, whose screen
// area is (x, y)-(frame width - x, frame height - y), scaled so that this area is the screenshot's
// size, with the screenshot drawn into it pixel for pixel; saved as PNG. 0, or -1 when a picture
// cannot be loaded or saved or the frame has no screen area.
int ComposeScreenshotWithShell(const std::string& framePath, const std::string& screenshotPath,
                               const std::string& outputPath, int x, int y);

}  // namespace kesto::connection
