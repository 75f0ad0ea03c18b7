// The screenshot benchmark's driver: one fresh process taking a screenshot, or reading the frame
// into a file, through the adb server on the given port. A program of its own, linked with only
// what a screenshot needs, so that its start costs what the screenshot code costs.
//
//   kesto_screenshot_driver --shot <adb port> <serial> <png>
//   kesto_screenshot_driver --read <adb port> <serial> <file>

#include <algorithm>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "connection/adb/adb_server_port.h"
#include "connection/adb/framebuffer.h"

namespace {

// The frame's pixels written to a file as they arrive through a buffer of 256 KiB (what "adb
// pull" does with the bytes it receives).
class FileOfPixels : public kesto::connection::FramebufferReceiver {
public:
    explicit FileOfPixels(const std::string& path) : out_(path, std::ios::binary), buffer_(256 * 1024) {}
    bool Begin(const kesto::connection::FramebufferHeader&) override { return bool(out_); }
    std::span<char> Room(std::size_t left) override { return {buffer_.data(), std::min(left, buffer_.size())}; }
    void Arrived(std::size_t bytes) override { out_.write(buffer_.data(), static_cast<std::streamsize>(bytes)); }
    bool Close() {
        out_.close();
        return bool(out_);
    }

private:
    std::ofstream out_;
    std::vector<char> buffer_;
};

bool ReadPixels(const std::string& serial, const std::string& file) {
    kesto::connection::FramebufferHeader header;
    FileOfPixels out(file);
    return kesto::connection::ReadFramebuffer(serial, header, out) && out.Close();
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() != 4 || (args[0] != "--shot" && args[0] != "--read")) return 2;
    kesto::connection::SetAdbServerPort(std::stoi(args[1]));
    const bool ok = args[0] == "--shot" ? kesto::connection::CaptureFramebuffer(args[2], args[3])
                                        : ReadPixels(args[2], args[3]);
    return ok ? 0 : 1;
}
