// A later start of the program as far as the hand-over goes, run by the hand-over tests. Exit
// code 0 after handing its command line over, 1 when the first instance did not take it (or no
// private runtime folder could be had), 4 when it would run as the first. KESTO_TEST_PATIENCE_MS
// bounds the wait for the first.
//
// With KESTO_PROBE_SERVE="<start-up ms>,<count>" a probe that runs as the first plays the running
// program: it takes <start-up ms> to start, then listens, writes "listening" to stdout, and writes
// each command line handed over to it (the arguments after the program, one line each) until it
// has <count> of them or 20 seconds have passed.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/os/encoding.h"
#include "shell/app/command_line.h"
#include "shell/app/second_instance.h"

namespace {

using namespace kesto::shell;

int Serve(kesto::platform::SingleInstance& instance, const char* serve) {
    char* rest = nullptr;
    const long startUp = std::strtol(serve, &rest, 10);
    const std::size_t count = rest && *rest == ',' ? std::strtoul(rest + 1, nullptr, 10) : 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(startUp));
    CommandLineInbox inbox;
    std::mutex mutex;
    std::condition_variable woken;
    std::size_t received = 0;
    const bool listening = ListenForSecondInstances(
        instance,
        [&] {
            std::lock_guard lock(mutex);
            ++received;
            woken.notify_all();
        },
        inbox);
    if (!listening) return 5;
    std::printf("listening\n");
    std::fflush(stdout);
    {
        std::unique_lock lock(mutex);
        woken.wait_for(lock, std::chrono::seconds(20), [&] { return received >= count; });
    }
    for (const auto& arguments : inbox.TakeAll()) {
        std::wstring line;
        for (std::size_t i = 1; i < arguments.size(); ++i) line += (i > 1 ? L" " : L"") + arguments[i];
        std::printf("%s\n", kesto::platform::Utf8(line).c_str());
    }
    std::fflush(stdout);
    return 4;
}

}  // namespace

int main() {
    HandOverSetup setup;
    if (const char* patience = std::getenv("KESTO_TEST_PATIENCE_MS"))
        setup.patience = std::chrono::milliseconds(std::strtol(patience, nullptr, 10));
    const auto arguments = OwnCommandLineArguments();
    auto result = HandOverToFirstInstance(arguments, setup);
    std::unique_ptr<kesto::platform::SingleInstance> instance;
    if (result == HandOverResult::NoFirstInstance) result = CheckSingleInstance(instance, arguments, setup);
    if (result == HandOverResult::Taken) return 0;
    if (result == HandOverResult::NotTaken) return 1;
    if (const char* serve = std::getenv("KESTO_PROBE_SERVE")) return Serve(*instance, serve);
    return 4;
}
