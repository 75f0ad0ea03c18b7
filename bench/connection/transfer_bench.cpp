// Large-file push and pull of 100 MiB over the phone link, each in a fresh process of ours, against
// a plain TCP copy of the same bytes in a fresh process, alternated in the same run.
//
// Both sides do the same work: the PC side reads or writes a file; the phone side (phonesim's link
// server, or a plain TCP peer in this process) keeps what is pushed in memory and generates what
// is pulled a block at a time. The plain peer keeps a push exactly as phonesim does: one chunk of
// the program's push size at a time, through a phone model of its own, at the same phone path. Every run is verified: the pushed bytes the phone kept, or the
// pulled file, equal the source byte for byte. The children's minor faults and peak memory are
// reported next to the reference's (a fresh process sees what a warm heap hides).
//
// Modes (the children): --push <port> <file>, --pull <port> <phone path> <file>,
// --tcp-push <port> <file>, --tcp-pull <port> <file>.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "connection/socket/device_connection_manager.h"
#include "connection/socket/large_file_transfer.h"
#include "harness/compare.h"
#include "harness/process_run.h"
#include "phonesim/link/link_server.h"
#include "phonesim/model/phone_model.h"
#include "platform/os/encoding.h"

using namespace kesto::connection;
namespace fs = std::filesystem;
namespace bench = kesto::bench;

namespace {

constexpr uint64_t kSize = 100ull * 1024 * 1024;
constexpr uint32_t kSeed = 9;
constexpr std::size_t kPiece = 512 * 1024;  // the phone's pull piece and the plain copy's block
constexpr std::size_t kPushChunk = 512000;  // the push chunk the program uses
constexpr char kPushPath[] = "/sdcard/pushed.bin";

// ---- children ------------------------------------------------------------------------------

int LinkPush(uint16_t port, const std::string& file) {
    std::deque<std::string> names(DataChannelNames().begin(), DataChannelNames().end());
    DeviceConnectionManager manager(names);
    manager.SetAddress("127.0.0.1", port);
    SyncFileUploadHandler handler(nullptr, kPushChunk);
    manager.PushFile(kesto::platform::WideFromPath(kPushPath), kesto::platform::WideFromPath(file), &handler);
    return handler.GetErrorCode() == 0 ? 0 : 1;
}

int LinkPull(uint16_t port, const std::string& phonePath, const std::string& file) {
    std::deque<std::string> names(DataChannelNames().begin(), DataChannelNames().end());
    DeviceConnectionManager manager(names);
    manager.SetAddress("127.0.0.1", port);
    SyncFileDownloadHandler handler(nullptr);
    manager.PullFile(kesto::platform::WideFromPath(phonePath), kesto::platform::WideFromPath(file), &handler);
    return handler.GetErrorCode() == 0 ? 0 : 1;
}

int Connect(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return -1;
    return fd;
}

bool SendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A request to the plain peer: 'P' (push) or 'G' (pull), then the size as 8 bytes.
bool SendRequest(int fd, char kind, uint64_t size) {
    char request[9] = {kind};
    std::memcpy(request + 1, &size, 8);
    return SendAll(fd, request, sizeof request);
}

int TcpPush(uint16_t port, const std::string& file) {
    const int fd = Connect(port);
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (fd < 0 || !in || !SendRequest(fd, 'P', fs::file_size(file))) return 1;
    std::vector<char> buffer(kPushChunk);
    std::size_t n;
    bool ok = true;
    while (ok && (n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) ok = SendAll(fd, buffer.data(), n);
    std::fclose(in);
    char ack = 0;  // the peer answers once it holds every byte, as the phone acknowledges a push
    ok = ok && ::recv(fd, &ack, 1, MSG_WAITALL) == 1;
    ::close(fd);
    return ok ? 0 : 1;
}

int TcpPull(uint16_t port, const std::string& file) {
    const int fd = Connect(port);
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (fd < 0 || !out || !SendRequest(fd, 'G', kSize)) return 1;
    std::vector<char> buffer(256 * 1024);
    ssize_t n;
    bool ok = true;
    while (ok && (n = ::recv(fd, buffer.data(), buffer.size(), 0)) > 0)
        ok = std::fwrite(buffer.data(), 1, static_cast<std::size_t>(n), out) == static_cast<std::size_t>(n);
    ok = std::fclose(out) == 0 && ok;
    ::close(fd);
    return ok ? 0 : 1;
}

// ---- the plain peer (the reference's phone side) -------------------------------------------------

kesto::phonesim::PhoneModel KeepingModel() {
    kesto::phonesim::PhoneModel model;
    model.SetKeepPushedData(true);
    return model;
}

class PlainPhone {
public:
    PlainPhone() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener_, 4);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~PlainPhone() {
        stopping_ = true;
        ::close(Connect(port_));
        thread_.join();
        ::close(listener_);
    }
    uint16_t port() const { return port_; }
    bool PushedEquals(const std::string& expected) const {
        const auto pushed = model_.Pushed(kPushPath);
        return pushed && pushed->data == expected;
    }

private:
    void Serve() {
        for (;;) {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (stopping_) {
                ::close(fd);
                return;
            }
            char request[9];
            uint64_t size = 0;
            if (::recv(fd, request, 9, MSG_WAITALL) == 9) {
                std::memcpy(&size, request + 1, 8);
                if (request[0] == 'P') Receive(fd, size);
                if (request[0] == 'G') Generate(fd, size);
            }
            ::close(fd);
        }
    }
    void Receive(int fd, uint64_t size) {
        for (uint64_t at = 0; at < size;) {
            std::string chunk(std::min<uint64_t>(kPushChunk, size - at), '\0');
            if (::recv(fd, chunk.data(), chunk.size(), MSG_WAITALL) != static_cast<ssize_t>(chunk.size())) return;
            model_.AcceptPushedChunk(kPushPath, {at, chunk.size(), size}, chunk);
            at += chunk.size();
        }
        SendAll(fd, "k", 1);
    }
    void Generate(int fd, uint64_t size) {
        for (uint64_t at = 0; at < size; at += kPiece) {
            const std::string piece = kesto::phonesim::PhoneModel::GeneratedBytes(at, std::min<uint64_t>(kPiece, size - at), kSeed);
            if (!SendAll(fd, piece.data(), piece.size())) return;
        }
    }

    int listener_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    kesto::phonesim::PhoneModel model_ = KeepingModel();
};

// ---- the comparison ------------------------------------------------------------------------------

bool FileEquals(const fs::path& file, const std::string& expected) {
    std::ifstream in(file, std::ios::binary);
    std::string data(expected.size() + 1, '\0');
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    return in.gcount() == static_cast<std::streamsize>(expected.size()) &&
           std::memcmp(data.data(), expected.data(), expected.size()) == 0;
}

// Child runs of one kind, with the kernel's counts of the last one kept for the report.
struct Runs {
    bench::ProcessRun last;
    double Once(const std::vector<std::string>& argv, const std::function<bool()>& verify) {
        last = bench::RunProcess(argv);
        const double seconds = bench::SecondsIfOk(last);
        return seconds >= 0 && verify() ? seconds : -1;
    }
};

void ReportChildren(const std::string& path, const Runs& ours, const Runs& reference) {
    auto cpu = [](const Runs& runs) { return std::to_string(static_cast<int>(runs.last.cpuSeconds * 1e3)) + " ms"; };
    auto peak = [](const Runs& runs) { return std::to_string(bench::PeakKiBFromOutput(runs.last.output)) + " KiB"; };
    bench::ReportFigure(path + " minor faults (child)", std::to_string(ours.last.minorFaults),
                        std::to_string(reference.last.minorFaults));
    bench::ReportFigure(path + " CPU time (child)", cpu(ours), cpu(reference));
    bench::ReportFigure(path + " peak RSS (child)", peak(ours), peak(reference));
}

bool ComparePush(const std::string& self, const fs::path& source, const std::string& expected, uint16_t linkPort,
                 kesto::phonesim::PhoneModel& model, PlainPhone& plain) {
    Runs ours, reference;
    auto pushedByLink = [&] {
        const auto pushed = model.Pushed(kPushPath);
        return pushed && pushed->data == expected;
    };
    auto pushedPlain = [&] { return plain.PushedEquals(expected); };
    const auto c = bench::Alternate(
        [&] { return ours.Once({self, "--push", std::to_string(linkPort), source.string()}, pushedByLink); },
        [&] { return reference.Once({self, "--tcp-push", std::to_string(plain.port()), source.string()}, pushedPlain); });
    const bool ok = bench::Report("link push 100 MiB, fresh process vs plain TCP copy", c);
    ReportChildren("link push", ours, reference);
    return ok;
}

bool ComparePull(const std::string& self, const fs::path& dir, const std::string& expected, uint16_t linkPort,
                 PlainPhone& plain) {
    Runs ours, reference;
    const fs::path pulled = dir / "pulled.bin", copied = dir / "copied.bin";
    const auto c = bench::Alternate(
        [&] {
            return ours.Once({self, "--pull", std::to_string(linkPort), "/sdcard/big.bin", pulled.string()},
                             [&] { return FileEquals(pulled, expected); });
        },
        [&] {
            return reference.Once({self, "--tcp-pull", std::to_string(plain.port()), copied.string()},
                                  [&] { return FileEquals(copied, expected); });
        });
    const bool ok = bench::Report("link pull 100 MiB, fresh process vs plain TCP copy", c);
    ReportChildren("link pull", ours, reference);
    return ok;
}

int Compare() {
    const fs::path dir = fs::temp_directory_path() / ("kesto-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string expected = kesto::phonesim::PhoneModel::GeneratedBytes(0, kSize, kSeed);
    const fs::path source = dir / "source.bin";
    std::ofstream(source, std::ios::binary).write(expected.data(), static_cast<std::streamsize>(expected.size()));

    kesto::phonesim::PhoneModel model;
    model.SetKeepPushedData(true);  // verified after every push
    model.AddGeneratedFile("/sdcard/big.bin", kSize, kSeed);
    kesto::phonesim::LinkServer server(model);
    const uint16_t port = server.Listen();
    PlainPhone plain;
    const std::string self = bench::SelfPath();
    const bool push = ComparePush(self, source, expected, port, model, plain);
    const bool pull = ComparePull(self, dir, expected, port, plain);
    server.Stop();
    fs::remove_all(dir);
    return push && pull ? 0 : 1;
}

// A child's work, then its own peak memory for the report.
int Child(const std::vector<std::string>& args) {
    auto port = [&](std::size_t i) { return static_cast<uint16_t>(std::stoi(args.at(i))); };
    int result = 2;
    if (args.size() == 3 && args[0] == "--push") result = LinkPush(port(1), args[2]);
    if (args.size() == 4 && args[0] == "--pull") result = LinkPull(port(1), args[2], args[3]);
    if (args.size() == 3 && args[0] == "--tcp-push") result = TcpPush(port(1), args[2]);
    if (args.size() == 3 && args[0] == "--tcp-pull") result = TcpPull(port(1), args[2]);
    bench::PrintOwnPeak();
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return args.empty() ? Compare() : Child(args);
}
