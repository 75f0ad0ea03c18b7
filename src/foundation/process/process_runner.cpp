/*
 * Runs other programs in three ways: waiting for the exit code, waiting and collecting the output,
 * or starting one and leaving it to itself. Each function turns the wide arguments into bytes,
 * passes them to the platform layer and logs a failure under the program's name. Results are
 * stored only on success, so after false the caller's variable is unchanged.
 */
#include "foundation/process/process_runner.h"

#include "foundation/log.h"
#include "platform/os/encoding.h"
#include "platform/os/process.h"

namespace kesto {
namespace {

using platform::Charset;

// UTF-8, except that a path read from the system gives back its own bytes (platform/os/encoding.h).
std::vector<std::string> ToUtf8(const CommandLine& command) {
    std::vector<std::string> argv;
    argv.reserve(command.size());
    for (const std::wstring& arg : command) argv.push_back(platform::PathBytes(arg));
    return argv;
}

// The pointer refers into argv and is valid only while that stays alive and unchanged. An empty
// command gives "", which keeps the %s in the log calls valid.
const char* ProgramName(const std::vector<std::string>& argv) { return argv.empty() ? "" : argv[0].c_str(); }

}  // namespace

bool RunProcessAndWait(const CommandLine& command, std::uint32_t& exitCode,
                       std::optional<std::chrono::milliseconds> timeout) {
    auto argv = ToUtf8(command);
    auto result = platform::RunChildProcess(argv, {.captureOutput = false, .timeout = timeout});
    if (!result) {
        KLOG_DEBUG("RunProcessAndWait: cannot start %s", ProgramName(argv));
        return false;
    }
    if (result->timedOut) {
        KLOG_DEBUG("RunProcessAndWait: %s timed out and was ended", ProgramName(argv));
        return false;
    }
    // A program that ran and failed still counts as true here, so callers must look at exitCode
    // too. A negative code wraps: -1 becomes 4294967295.
    exitCode = static_cast<std::uint32_t>(result->exitCode);
    return true;
}

bool RunProcessAndReadOutput(const CommandLine& command, std::wstring& output,
                             std::optional<std::chrono::milliseconds> timeout, std::size_t keepBytes,
                             const std::function<bool()>& stop) {
    auto argv = ToUtf8(command);
    auto result = platform::RunChildProcess(
        argv, {.captureOutput = true, .timeout = timeout, .keepOutputBytes = keepBytes, .stop = stop});
    if (!result) {
        KLOG_DEBUG("RunProcessAndReadOutput: cannot start %s", ProgramName(argv));
        return false;
    }
    if (result->timedOut || result->stopped) {
        KLOG_DEBUG("RunProcessAndReadOutput: %s %s and was ended", ProgramName(argv),
                   result->stopped ? "was stopped" : "timed out");
        return false;
    }
    if (result->outputCut) {
        KLOG_DEBUG("RunProcessAndReadOutput: %s wrote more than %zu bytes; the rest was dropped", ProgramName(argv),
                   keepBytes);
        // The cut may fall inside a line or a UTF-8 character, so the text is taken back to its
        // last line end: "ab\ncd\nef" becomes "ab\ncd\n". Without any line end nothing is left,
        // and the call still succeeds with empty output.
        const std::size_t lineEnd = result->output.rfind('\n');
        result->output.resize(lineEnd == std::string::npos ? 0 : lineEnd + 1);
    }
    output = platform::DecodeToWide(result->output, Charset::Utf8);
    return true;
}

// True means only that the program was started; how it ends is not reported.
bool StartProcess(const CommandLine& command) {
    auto argv = ToUtf8(command);
    if (!platform::StartDetachedProcess(argv)) {
        KLOG_DEBUG("StartProcess: cannot start %s", ProgramName(argv));
        return false;
    }
    return true;
}

}  // namespace kesto
