// Download speed from the fake HTTP server on loopback: our download() against `curl -o` of the
// same URL in the same run, for a whole 200 MB file and for a resume from 50 %.
// Prints MB/s for both and the ratio (ours / curl; 1.0 means as fast as curl).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "foundation/http/file_download.h"
#include "platform/os/process.h"
#include "support/fake_http/fake_http_server.h"
#include "support/temp_dirs.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t kSize = 200LL << 20;
constexpr std::int64_t kHalf = kSize / 2;
constexpr int kRounds = 3;

// Writes the first `bytes` of the content to the file (the part a paused download left behind).
void Prefill(const fs::path& file, const std::string& content, std::int64_t bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(content.data(), bytes);
}

bool SameAs(const fs::path& file, const std::string& content) {
    std::ifstream in(file, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return data == content;
}

// Best of kRounds, in MB/s of the bytes transferred.
double BestSpeed(std::int64_t bytes, const std::function<bool()>& prepare, const std::function<bool()>& run,
                 const std::function<bool()>& check) {
    double best = 0;
    for (int i = 0; i < kRounds; ++i) {
        if (!prepare()) return 0;
        const auto start = Clock::now();
        if (!run()) return 0;
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (!check()) return 0;
        best = std::max(best, static_cast<double>(bytes) / (1 << 20) / seconds);
    }
    return best;
}

bool Ours(const std::string& url, const fs::path& file, std::int64_t offset) {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    const int result = kesto::download(url, out, nullptr, offset);
    out.close();
    return result == 0 && out;
}

bool Curl(const std::string& url, const fs::path& file, bool resume) {
    std::vector<std::string> argv{"curl", "-s", "-f", "-o", file.string()};
    if (resume) argv.insert(argv.end(), {"-C", "-"});
    argv.push_back(url);
    auto result = kesto::platform::RunChildProcess(argv);
    return result && result->exitCode == 0;
}

void Report(const char* what, double ours, double curl) {
    std::printf("%-28s ours %8.1f MB/s   curl %8.1f MB/s   ratio %.2f\n", what, ours, curl, curl > 0 ? ours / curl : 0.0);
}

}  // namespace

int main() {
    kesto::test::TempDir dir("kesto-bench-http");
    kesto::test::FakeHttpServer server;
    const std::string content = kesto::test::PatternString(0, static_cast<std::size_t>(kSize));
    server.file("/big.apk", content);
    const std::string url = server.url("/big.apk");
    const fs::path file = dir / "big.apk";
    auto check = [&] { return SameAs(file, content); };

    auto fresh = [&] {
        std::error_code ignored;
        fs::remove(file, ignored);
        return true;
    };
    auto half = [&] {
        Prefill(file, content, kHalf);
        return true;
    };

    const double oursWhole = BestSpeed(kSize, fresh, [&] { return Ours(url, file, 0); }, check);
    const double curlWhole = BestSpeed(kSize, fresh, [&] { return Curl(url, file, false); }, check);
    const double oursResume = BestSpeed(kSize - kHalf, half, [&] { return Ours(url, file, kHalf); }, check);
    const double curlResume = BestSpeed(kSize - kHalf, half, [&] { return Curl(url, file, true); }, check);

    std::printf("download of %lld MB from the fake server on loopback (best of %d)\n",
                static_cast<long long>(kSize >> 20), kRounds);
    Report("whole file", oursWhole, curlWhole);
    Report("resume from 50 %", oursResume, curlResume);
    if (oursWhole == 0 || curlWhole == 0 || oursResume == 0 || curlResume == 0) {
        std::printf("a transfer failed or produced a wrong file\n");
        return 1;
    }
    return 0;
}
