// The application context's start-up (to "managers ready") and shutdown, in ms, against the same
// program started to do nothing (the floor), measured in the same run. Each round starts this
// program twice as a child process, alternated: once doing nothing and once building the real
// context and shutting it down. The child reports its own start-up and shutdown times on standard output.
//
// The children get a temporary home and program folder, a process table that lists nothing (no
// real process is ended) and an adb port on which the parent listens, so no adb server is started.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "connection/adb/adb_server_port.h"
#include "platform/os/folders.h"
#include "platform/os/process.h"
#include "platform/os/process_table.h"
#include "shell/app/app_context.h"
#include "shell/app/app_context_steps.h"
#include "harness/compare.h"
#include "harness/process_run.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPairs = 11;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

class EmptyProcessTable : public kesto::platform::IProcessTable {
public:
    std::vector<kesto::platform::ProcessEntry> List() override { return {}; }
    bool Terminate(const kesto::platform::ProcessEntry&) override { return false; }
};

int RunContext(const fs::path& programFolder, int adbPort) {
    const auto start = Clock::now();
    kesto::platform::SetProgramDirectoryOverride(programFolder);
    kesto::platform::SetProcessTable(std::make_shared<EmptyProcessTable>());
    kesto::connection::SetAdbServerPort(adbPort);
    kesto::shell::ProgramSteps steps(kesto::shell::ProgramStepsSettings{programFolder});
    double ready = 0;
    {
        kesto::shell::AppContext context(steps);
        ready = Ms(Clock::now() - start);
        const auto down = Clock::now();
        kesto::shell::AppContextShutdown(steps);
        std::printf("%.3f %.3f\n", ready, Ms(Clock::now() - down));
    }
    return 0;
}

// A socket listening on a free loopback port (the "adb server" the context finds running).
int ListenOnFreePort(int& port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(fd, 4) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--floor") return 0;
    if (mode == "--context" && argc > 3) return RunContext(argv[2], std::atoi(argv[3]));

    const fs::path root = fs::temp_directory_path() / ("kesto-bench-context-" + std::to_string(getpid()));
    fs::create_directories(root / "program");
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "HOME"})
        setenv(name, (root / "home").c_str(), 1);
    int adbPort = 0;
    const int listener = ListenOnFreePort(adbPort);
    if (listener < 0) {
        std::fprintf(stderr, "no loopback port\n");
        return 1;
    }
    const std::string self = fs::read_symlink("/proc/self/exe").string();

    namespace bench = kesto::bench;
    std::vector<double> ready, shutdown;
    auto floor = [&] { return bench::SecondsIfOk(bench::RunProcess({self, "--floor"})); };
    auto context = [&] {
        kesto::platform::RunOptions options;
        options.captureOutput = true;
        const auto begin = Clock::now();
        auto run = kesto::platform::RunChildProcess(
            {self, "--context", (root / "program").string(), std::to_string(adbPort)}, options);
        const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        double r = 0, s = 0;
        std::istringstream(run ? run->output : "") >> r >> s;
        if (!run || run->exitCode != 0 || r <= 0) return -1.0;  // the child reports both times
        ready.push_back(r);
        shutdown.push_back(s);
        return seconds;
    };
    const auto c = bench::Alternate(context, floor, kPairs);
    close(listener);
    fs::remove_all(root);
    const bool ok = bench::Report("application context start-up + shutdown, fresh process vs empty process", c,
                                  bench::Reference::Floor);
    char figure[64];
    std::snprintf(figure, sizeof figure, "%.2f ms / %.2f ms", bench::Median(ready), bench::Median(shutdown));
    bench::ReportFigure("context to managers ready / shutdown (median)", figure, "-");
    return ok ? 0 : 1;
}
