// The crash handler: the code of each fatal signal, the dump it writes, the notice it starts, and
// what the notice does.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <exception>
#include <fstream>
#include <sstream>

#include "platform/os/crash_handler.h"
#include "shell/app/crash_notice.h"
#include "support/fake_process_table.h"
#include "support/log_capture.h"
#include "support/program_copy.h"
#include "support/sanitizer_build.h"
#include "support/temp_dirs.h"
#include "support/wait_until.h"

namespace kesto {
namespace {

struct SignalCase {
    int signo;
    int siCode;
    bool nearStack;
    uint32_t code;
};

void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << "signal " << c.signo << " code " << c.siCode << (c.nearStack ? " near the stack" : "");
}

// GoogleTest ties the parameter to this otherwise empty fixture, so one test body runs once for
// each row of the table below.
class SignalCodes : public ::testing::TestWithParam<SignalCase> {};

// The third argument matters only where signal and si_code are not enough. SIGSEGV with
// SEGV_MAPERR gives 0xC0000005 for an ordinary address, but 0xC00000FD when the fault lies near
// the stack.
TEST_P(SignalCodes, NameTheFaultAsTheProgramKnowsIt) {
    const SignalCase& c = GetParam();
    EXPECT_EQ(platform::ExceptionCodeForSignal(c.signo, c.siCode, c.nearStack), c.code);
}

// Signals that stand for several faults are told apart by si_code: SIGBUS gives 0x80000002 with
// BUS_ADRALN and 0xC0000006 with BUS_ADRERR. The SIGABRT row has si_code 0 and expects the same
// code as the terminate case of the dump test.
INSTANTIATE_TEST_SUITE_P(EverySignal, SignalCodes,
                         ::testing::Values(SignalCase{SIGSEGV, SEGV_MAPERR, false, 0xC0000005},
                                           SignalCase{SIGSEGV, SEGV_MAPERR, true, 0xC00000FD},
                                           SignalCase{SIGBUS, BUS_ADRALN, false, 0x80000002},
                                           SignalCase{SIGBUS, BUS_ADRERR, false, 0xC0000006},
                                           SignalCase{SIGTRAP, TRAP_BRKPT, false, 0x80000003},
                                           SignalCase{SIGFPE, FPE_INTDIV, false, 0xC0000094},
                                           SignalCase{SIGFPE, FPE_INTOVF, false, 0xC0000095},
                                           SignalCase{SIGFPE, FPE_FLTDIV, false, 0xC000008E},
                                           SignalCase{SIGILL, ILL_ILLOPC, false, 0xC000001D},
                                           SignalCase{SIGABRT, 0, false, 0xE06D7363}));

// A file that does not exist yields an empty string, as nothing is read from the unopened stream.
// The wait for the notice's marker relies on this.
std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Recurses until the stack runs out (the bound is never reached).
volatile int g_depthBound = 1 << 30;
// The volatile frame and the addition after the inner call keep each level on the stack, so the
// recursion cannot be turned into a loop. At 512 bytes or more a level, 1 << 30 levels would need
// at least 512 GiB, far beyond a normal stack.
int Deeper(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth >= g_depthBound) return frame[0];
    return Deeper(depth + 1) + frame[0];
}

enum class Fault { NullWrite, Terminate, DivideByZero, StackOverflow };

// The processor's division fault itself: a sanitizer build would stop at its own check first.
__attribute__((no_sanitize("integer-divide-by-zero"))) int Divide(int dividend, int divisor) {
    return dividend / divisor;
}

// Runs in the forked child only, since every way out of it ends the process.
[[noreturn]] void Commit(Fault fault) {
    switch (fault) {
    case Fault::NullWrite: {
        // The pointer's target is volatile, so the compiler has to keep the write even though
        // nobody reads it.
        volatile int* nowhere = nullptr;
        *nowhere = 1;
        break;
    }
    // With no terminate handler set, this calls abort, which is why the case expects SIGABRT.
    case Fault::Terminate: std::terminate();
    case Fault::DivideByZero: {
        // Volatile operands hide the zero from the compiler, so the division is left to run time.
        volatile int dividend = 100, zero = 0;
        volatile int quotient = Divide(dividend, zero);
        (void)quotient;
        break;
    }
    case Fault::StackOverflow: Deeper(0); break;
    }
    // Reached only if the fault did not end the process. Status 0 then fails the parent's check
    // for 128 plus the signal number.
    _exit(0);
}

// The signal number gives both the expected exit status and the dump's first header line. The code
// is expected twice: in hex in the dump and in decimal as the notice's argument.
struct FaultCase {
    const char* name;
    Fault fault;
    int signo;
    uint32_t code;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class CrashDump : public ::testing::TestWithParam<FaultCase> {};

TEST_P(CrashDump, IsWrittenPrivatelyAndTheNoticeIsStarted) {
    const FaultCase& c = GetParam();
#ifdef KESTO_THREAD_SANITIZER
    // ThreadSanitizer's own handling of the overflow's fault ends the process before ours runs.
    if (c.fault == Fault::StackOverflow) GTEST_SKIP() << "not under ThreadSanitizer";
#endif
    test::TempDir folder("kesto-crash");
    const std::filesystem::path marker = folder / "notice";
    // The fault has to happen in a process of its own, because the handler ends it. The parent
    // stays alive to inspect the exit status, the dump and the marker.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::CrashHandlerSettings settings;
        settings.dumpFolder = folder.path();
        // With sh -c, the first word after the script becomes $0, here the marker's path. The two
        // arguments that the handler appends, the dump's path and the code, become $1 and $2 and
        // are written into the marker.
        settings.noticeCommand = {"/bin/sh", "-c", "printf '%s %s' \"$1\" \"$2\" > \"$0\"", marker.string()};
        // Status 2 keeps a failed installation apart from a crash, whose status is above 128.
        if (!platform::InstallCrashHandler(settings)) _exit(2);
        Commit(c.fault);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The handler must end the process with an exit status and not let the signal kill it. On
    // Linux SIGSEGV is 11, so the null write is expected to give 139.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + c.signo);

    std::filesystem::path dump;
    // The marker may already be in the same folder, so the dump is picked by its extension.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        if (entry.path().extension() == ".dmp") dump = entry.path();
    ASSERT_FALSE(dump.empty());
    struct stat info{};
    ASSERT_EQ(stat(dump.c_str(), &info), 0);
    // The mask drops the file type bits. What remains must be read and write for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::string text = ReadFile(dump);
    std::ostringstream header;
    // std::hex comes after the signal number, which therefore stays decimal: "signal 11" is
    // followed by "code 0xc0000005".
    header << "signal " << c.signo << "\ncode 0x" << std::hex << c.code << "\n";
    EXPECT_NE(text.find(header.str()), std::string::npos) << text.substr(0, 200);
    for (const char* part : {"\nregisters\n", "\nbacktrace\n", "\nmemory map\n", "[stack]"})
        EXPECT_NE(text.find(part), std::string::npos) << part;

    // The notice is a separate process and may still be running after the child has been reaped.
    // The shell also creates the marker before printf fills it, so the wait is for content and not
    // for the file's existence.
    test::WaitUntil([&] { return !ReadFile(marker).empty(); }, std::chrono::seconds(10),
                    std::chrono::milliseconds(20));
    EXPECT_EQ(ReadFile(marker), dump.string() + " " + std::to_string(c.code));
}

// The last argument turns each row's name into the test's name, where GoogleTest accepts only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Faults, CrashDump,
                         ::testing::Values(FaultCase{"null_write", Fault::NullWrite, SIGSEGV, 0xC0000005},
                                           FaultCase{"terminate", Fault::Terminate, SIGABRT, 0xE06D7363},
                                           FaultCase{"divide_by_zero", Fault::DivideByZero, SIGFPE, 0xC0000094},
                                           FaultCase{"stack_overflow", Fault::StackOverflow, SIGSEGV, 0xC00000FD}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CrashNoticeArguments, AreTheSwitchADumpAndADecimalCode) {
    using Args = std::vector<std::string>;
    // 3221225477 is 0xC0000005 in decimal, the form in which the handler passes the code.
    const auto parsed = shell::ParseCrashNoticeArguments({"KestoPCAssistant", "--crash-notice", "/p/1.dmp", "3221225477"});
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->dump, std::filesystem::path("/p/1.dmp"));
    EXPECT_EQ(parsed->code, 0xC0000005u);
    // Refused in turn: no arguments, a missing code, an empty dump path, a negative code,
    // 4294967296 (one more than 32 bits hold), trailing text after the number, and a different
    // switch.
    for (const Args& refused : {Args{"KestoPCAssistant"}, Args{"K", "--crash-notice", "/p/1.dmp"},
                                Args{"K", "--crash-notice", "", "5"}, Args{"K", "--crash-notice", "/d", "-5"},
                                Args{"K", "--crash-notice", "/d", "4294967296"}, Args{"K", "--crash-notice", "/d", "5x"},
                                Args{"K", "-test", "/d", "5"}})
        EXPECT_FALSE(shell::ParseCrashNoticeArguments(refused)) << refused.size();
}

TEST(CrashNotice, EndsOurToolsAndLogsTheDescription) {
    test::ProgramDirCopy program({"services.ini"});
    test::ScopedFakeProcessTable processes;
    const pid_t adb = processes.table().Add(program / "AndroidInterface/kestotool");
    const pid_t aapt = processes.table().Add(program / "AndroidInterface/aaptd");
    processes.table().Add("/usr/bin/adb");  // not ours
    test::LogCapture log;
    EXPECT_EQ(shell::RunCrashNotice({program / "1.dmp", 0xC0000005}, shell::NoticeMode::LogOnly), 0);
    // The comparison covers order as well: adb is ended before aapt, and the adb outside the
    // program's folder must not appear.
    EXPECT_EQ(processes.table().Terminated(), (std::vector<pid_t>{adb, aapt}));
    EXPECT_TRUE(log.Contains("...Terminate ADB tool in uncaught exception..."));
    EXPECT_TRUE(log.Contains("存储保护异常，错误代码：c0000005\n"));
}

}  // namespace
}  // namespace kesto
