// Large-file push and pull of 100 MB to the simulated phone over loopback, against a plain TCP
// copy of the same bytes (file -> socket -> file) measured in the same run: the ceiling here.
// Peak memory is the growth of the process's resident high-water mark during each operation
// (the simulated phone runs in the same process and is counted too).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "connection/socket/device_connection_manager.h"
#include "connection/socket/large_file_transfer.h"
#include "phonesim/link/link_server.h"
#include "phonesim/model/phone_model.h"
#include "platform/os/encoding.h"

using namespace kesto::connection;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

constexpr uint64_t kSize = 100ull * 1024 * 1024;

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

long StatusKiB(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
    return -1;
}

struct Measure {
    double seconds = 0;
    long peakKiB = 0;
};

template <typename F>
Measure Time(F&& run) {
    ResetPeak();
    const long before = StatusKiB("VmRSS:");
    const auto start = Clock::now();
    run();
    return {std::chrono::duration<double>(Clock::now() - start).count(), StatusKiB("VmHWM:") - before};
}

// Plain TCP: a file read in 512 KB pieces and sent; the receiver writes what arrives to a file.
void PlainCopy(const fs::path& from, const fs::path& to) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener, 1);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    std::thread receiver([&] {
        const int fd = ::accept(listener, nullptr, nullptr);
        std::FILE* out = std::fopen(to.c_str(), "wb");
        std::vector<char> buffer(256 * 1024);
        ssize_t n;
        while ((n = ::recv(fd, buffer.data(), buffer.size(), 0)) > 0) std::fwrite(buffer.data(), 1, n, out);
        std::fclose(out);
        ::close(fd);
    });
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    std::FILE* in = std::fopen(from.c_str(), "rb");
    std::vector<char> buffer(512000);
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0)
        ::send(fd, buffer.data(), n, MSG_NOSIGNAL);
    std::fclose(in);
    ::shutdown(fd, SHUT_WR);
    receiver.join();
    ::close(fd);
    ::close(listener);
}

void Report(const char* name, const Measure& link, const Measure& plain) {
    const double mb = kSize / 1e6;
    std::printf(
        "%-6s link %7.1f MB/s (peak RSS +%6ld KiB)   plain TCP %7.1f MB/s (peak RSS +%6ld KiB)   speed ratio "
        "%.2f\n",
        name, mb / link.seconds, link.peakKiB, mb / plain.seconds, plain.peakKiB,
        plain.seconds / link.seconds);
}

}  // namespace

int main() {
    const fs::path dir = fs::temp_directory_path() / ("kesto-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path source = dir / "source.bin";
    {
        std::ofstream out(source, std::ios::binary);
        for (uint64_t at = 0; at < kSize; at += 1 << 20) {
            const std::string part = kesto::phonesim::PhoneModel::GeneratedBytes(at, 1 << 20, 9);
            out.write(part.data(), static_cast<std::streamsize>(part.size()));
        }
    }
    kesto::phonesim::PhoneModel model;
    model.SetKeepPushedData(false);
    model.AddGeneratedFile("/sdcard/big.bin", kSize, 9);
    kesto::phonesim::LinkServer server(model);
    const uint16_t port = server.Listen();
    std::deque<std::string> names(DataChannelNames().begin(), DataChannelNames().end());
    DeviceConnectionManager manager(names);
    manager.SetAddress("127.0.0.1", port);

    for (int round = 0; round < 2; ++round) {
        const Measure plainPush = Time([&] { PlainCopy(source, dir / "plain.bin"); });
        const Measure push = Time([&] {
            SyncFileUploadHandler handler(nullptr, 512000);
            manager.PushFile(L"/sdcard/pushed.bin", kesto::platform::WideFromPath(source), &handler);
            if (handler.GetErrorCode() != 0) std::printf("push failed: %d\n", handler.GetErrorCode());
        });
        const Measure plainPull = Time([&] { PlainCopy(source, dir / "plain2.bin"); });
        const Measure pull = Time([&] {
            SyncFileDownloadHandler handler(nullptr);
            manager.PullFile(L"/sdcard/big.bin", kesto::platform::WideFromPath(dir / "pulled.bin"), &handler);
            if (handler.GetErrorCode() != 0) std::printf("pull failed: %d\n", handler.GetErrorCode());
        });
        if (round == 1) {
            Report("push", push, plainPush);
            Report("pull", pull, plainPull);
        }
    }
    server.Stop();
    fs::remove_all(dir);
    return 0;
}
