// Download of 200 MiB from the fake HTTP server on loopback into a file: a fresh process of ours
// (download() into the file, as the download manager writes it) against `curl -o` of the same URL,
// whole processes alternated in the same run, for a whole file and for a resume from 50 %.
// Every run is verified: the file equals the served content byte for byte.
//
// Mode (the child): --download <url> <file> <offset>.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/http/file_download.h"
#include "harness/compare.h"
#include "harness/process_run.h"
#include "support/fake_http/fake_http_server.h"
#include "support/temp_dirs.h"

namespace {

namespace fs = std::filesystem;
namespace bench = kesto::bench;

constexpr std::int64_t kSize = 200LL << 20;
constexpr std::int64_t kHalf = kSize / 2;

int Download(const std::string& url, const std::string& file, std::int64_t offset) {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    const int result = kesto::download(url, out, nullptr, offset);
    out.close();
    return result == 0 && out ? 0 : 1;
}

// Leaves the first `bytes` of the content in the file (what a paused download left behind).
void Prefill(const fs::path& file, const std::string& content, std::int64_t bytes) {
    std::error_code ignored;
    fs::remove(file, ignored);
    if (bytes > 0) std::ofstream(file, std::ios::binary).write(content.data(), bytes);
}

bool SameAs(const fs::path& file, const std::string& content) {
    std::ifstream in(file, std::ios::binary);
    std::string data(content.size() + 1, '\0');
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    data.resize(static_cast<std::size_t>(in.gcount()));
    return data == content;
}

bool Compare(const std::string& path, const std::string& url, const fs::path& file, const std::string& content,
             std::int64_t offset) {
    const std::string self = bench::SelfPath();
    auto run = [&](const std::vector<std::string>& argv) {
        Prefill(file, content, offset);
        const double seconds = bench::SecondsIfOk(bench::RunProcess(argv));
        return seconds >= 0 && SameAs(file, content) ? seconds : -1;
    };
    std::vector<std::string> curl{"curl", "-s", "-f", "-o", file.string()};
    if (offset > 0) curl.insert(curl.end(), {"-C", "-"});
    curl.push_back(url);
    const auto c = bench::Alternate([&] { return run({self, "--download", url, file.string(), std::to_string(offset)}); },
                                    [&] { return run(curl); });
    return bench::Report(path, c);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "--download") return Download(args[1], args[2], std::stoll(args[3]));

    kesto::test::TempDir dir("kesto-bench-http");
    kesto::test::FakeHttpServer server;
    const std::string content = kesto::test::PatternString(0, static_cast<std::size_t>(kSize));
    server.file("/big.apk", content);
    const std::string url = server.url("/big.apk");
    const fs::path file = dir / "big.apk";
    const bool whole = Compare("HTTP download 200 MiB, fresh process vs curl -o", url, file, content, 0);
    const bool resume = Compare("HTTP resume from 50 %, fresh process vs curl -o -C -", url, file, content, kHalf);
    return whole && resume ? 0 : 1;
}
