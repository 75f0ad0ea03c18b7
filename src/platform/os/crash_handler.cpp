/*
 * Records a fatal signal and then ends the process. InstallCrashHandler copies the settings into
 * g_state and registers OnFatalSignal, which works out the exception code, builds the dump path,
 * writes the dump and starts the notice program, in that order, as the later steps read what the
 * earlier ones left in g_state. After the fault only fixed buffers and direct system calls do the
 * writing, since the heap or its locks may be damaged or held. g_crashed lets just the first
 * crashing thread through.
 */
#include "platform/os/crash_handler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <exception>

extern char** environ;

namespace kesto::platform {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT};
constexpr std::size_t kPathBytes = 4096;
constexpr std::size_t kMaxNoticeArgs = 8;
constexpr std::size_t kAltStackBytes = 64 * 1024;
constexpr uintptr_t kStackSlack = 64 * 1024;

// Everything the handler needs, prepared before any crash (the handler allocates nothing).
struct HandlerState {
    char dumpFolder[kPathBytes];
    char noticeArgs[kMaxNoticeArgs][kPathBytes];
    std::size_t noticeArgCount = 0;
    char dumpPath[kPathBytes];
    // An unsigned 32-bit code has at most ten digits, so it fits with its terminator.
    char codeText[16];
};
HandlerState g_state;
std::atomic<bool> g_crashed{false};
// Lets the handler run after a stack overflow, when the normal stack has no room left.
alignas(16) char g_altStack[kAltStackBytes];

// ---- text output without the heap ----

class SafeWriter {
public:
    explicit SafeWriter(int fd) : fd_(fd) {}
    ~SafeWriter() { Flush(); }
    SafeWriter& Text(const char* text) {
        while (*text) Put(*text++);
        return *this;
    }
    SafeWriter& Hex(uint64_t value) {
        char digits[16];
        int n = 0;
        // The digits come out lowest first and are written in reverse; the do loop makes zero
        // print as 0x0.
        do digits[n++] = "0123456789abcdef"[value & 15]; while ((value >>= 4) != 0);
        Text("0x");
        while (n) Put(digits[--n]);
        return *this;
    }
    void Flush() {
        std::size_t done = 0;
        while (done < used_) {
            const ssize_t n = write(fd_, buffer_ + done, used_ - done);
            // On a failed write the rest of the buffer is dropped, so Put has room again and the
            // handler cannot loop here.
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        used_ = 0;
    }

private:
    void Put(char c) {
        if (used_ == sizeof buffer_) Flush();
        buffer_[used_++] = c;
    }
    int fd_;
    char buffer_[512];
    std::size_t used_ = 0;
};

// Decimal text of a signed number into `out` (at least 24 bytes).
void FormatDecimal(long long value, char* out) {
    char digits[24];
    int n = 0;
    // Negating in unsigned arithmetic also works for the smallest long long, whose magnitude no
    // signed value can hold.
    unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value) : value;
    do digits[n++] = static_cast<char>('0' + magnitude % 10); while ((magnitude /= 10) != 0);
    if (value < 0) *out++ = '-';
    while (n) *out++ = digits[--n];
    *out = '\0';
}

bool CopyText(char* destination, std::size_t size, const std::string& text) {
    // A text as long as the buffer is refused too, because the terminator needs a byte.
    if (text.size() >= size) return false;
    std::memcpy(destination, text.c_str(), text.size() + 1);
    return true;
}

// ---- what the handler records ----

uintptr_t StackPointer(const void* context) {
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
    return static_cast<uintptr_t>(uc->uc_mcontext.sp);
#else
    (void)uc;
    // Zero means unknown and makes OnFatalSignal skip the stack overflow test.
    return 0;
#endif
}

void WriteRegisters(SafeWriter& out, const void* context) {
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    static constexpr struct {
        const char* name;
        int index;
    } kRegs[] = {{"rip", REG_RIP}, {"rsp", REG_RSP}, {"rbp", REG_RBP}, {"rax", REG_RAX}, {"rbx", REG_RBX},
                 {"rcx", REG_RCX}, {"rdx", REG_RDX}, {"rsi", REG_RSI}, {"rdi", REG_RDI}, {"r8", REG_R8},
                 {"r9", REG_R9},   {"r10", REG_R10}, {"r11", REG_R11}, {"r12", REG_R12}, {"r13", REG_R13},
                 {"r14", REG_R14}, {"r15", REG_R15}, {"eflags", REG_EFL}};
    for (const auto& reg : kRegs)
        out.Text(reg.name).Text(" ").Hex(static_cast<uint64_t>(uc->uc_mcontext.gregs[reg.index])).Text("\n");
#elif defined(__aarch64__)
    for (int i = 0; i < 31; ++i) out.Text("x").Hex(static_cast<uint64_t>(i)).Text(" ").Hex(uc->uc_mcontext.regs[i]).Text("\n");
    out.Text("sp ").Hex(uc->uc_mcontext.sp).Text("\npc ").Hex(uc->uc_mcontext.pc).Text("\n");
#else
    (void)uc;
    out.Text("(not recorded on this processor)\n");
#endif
}

void CopyMemoryMap(SafeWriter& out, int fd) {
    // The map is written straight to `fd`, so the buffered text has to go out first to stay ahead
    // of it.
    out.Flush();
    const int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0) return;
    char chunk[1024];
    // The file is read in pieces until read returns 0, as files under /proc report no useful size.
    // A short write ends the copy.
    for (ssize_t n; (n = read(maps, chunk, sizeof chunk)) > 0;)
        if (write(fd, chunk, static_cast<std::size_t>(n)) != n) break;
    close(maps);
}

void WriteDump(int signo, const siginfo_t* info, const void* context, uint32_t code) {
    // O_NOFOLLOW makes the open fail if the name is a symbolic link, and a second crash within the
    // same second overwrites the first dump. If the open fails, the notice program is still
    // started.
    const int fd = open(g_state.dumpPath, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    {
        // The inner scope ends the writer, and so flushes it, before `fd` is closed.
        SafeWriter out(fd);
        char number[24];
        FormatDecimal(signo, number);
        out.Text("KestoPCAssistant crash\nsignal ").Text(number).Text("\ncode ").Hex(code);
        out.Text("\naddress ").Hex(reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr)).Text("\n\nregisters\n");
        if (context) WriteRegisters(out, context);
        out.Text("\nbacktrace\n");
        out.Flush();
        void* frames[64];
        // Writes directly to `fd`, hence the flush above; unlike backtrace_symbols it does not
        // allocate its result.
        backtrace_symbols_fd(frames, backtrace(frames, 64), fd);
        out.Text("\nmemory map\n");
        CopyMemoryMap(out, fd);
    }
    close(fd);
}

// "<folder><seconds>.dmp", the seconds as a signed 32-bit number.
void MakeDumpPath() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    char seconds[24];
    // From 2038 on the number wraps: 2147483648 seconds gives -2147483648.
    FormatDecimal(static_cast<int32_t>(static_cast<uint32_t>(now.tv_sec)), seconds);
    char* end = stpcpy(g_state.dumpPath, g_state.dumpFolder);
    end = stpcpy(end, seconds);
    stpcpy(end, ".dmp");
}

void StartNotice() {
    if (g_state.noticeArgCount == 0) return;
    // Room for the configured arguments plus the dump path, the code and the closing null.
    char* argv[kMaxNoticeArgs + 3];
    std::size_t argc = 0;
    for (; argc < g_state.noticeArgCount; ++argc) argv[argc] = g_state.noticeArgs[argc];
    argv[argc++] = g_state.dumpPath;
    argv[argc++] = g_state.codeText;
    argv[argc] = nullptr;
    // The raw system call: the library's fork runs handlers and takes locks a crash may hold.
    const long pid = syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0);
    // Only the child enters here. A failed clone returns -1, and the crashing process goes on to
    // exit without a notice.
    if (pid == 0) {
        sigset_t none;
        sigemptyset(&none);
        // The signal being handled is blocked at this point, and a blocked mask survives execve,
        // so the new program would inherit it.
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(argv[0], argv, environ);
        // Reached only if execve failed; the child must not return into the crash handler.
        _exit(127);
    }
}

void OnFatalSignal(int signo, siginfo_t* info, void* context) {
    if (g_crashed.exchange(true)) {
        for (;;) pause();  // another thread is writing the dump; the process ends with it
    }
    const uintptr_t address = reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr);
    const uintptr_t sp = context ? StackPointer(context) : 0;
    // Both sides add the slack instead of subtracting it, so a small address cannot wrap around.
    // An address 8 bytes below the stack pointer counts as near, a null pointer access does not.
    const bool nearStack = sp != 0 && address + kStackSlack >= sp && address <= sp + kStackSlack;
    const uint32_t code = ExceptionCodeForSignal(signo, info ? info->si_code : 0, nearStack);
    FormatDecimal(code, g_state.codeText);
    MakeDumpPath();
    WriteDump(signo, info, context, code);
    StartNotice();
    // SIGSEGV is 11 on Linux and gives 139. _exit skips exit handlers and static destructors,
    // which could touch broken state.
    _exit(128 + signo);
}

// The abort raises SIGABRT, so an uncaught exception ends in OnFatalSignal like any other crash.
[[noreturn]] void OnTerminate() { std::abort(); }

bool PrepareState(const CrashHandlerSettings& settings) {
    std::string folder = settings.dumpFolder.string();
    // MakeDumpPath simply joins the folder and the file name, so the separator must already be
    // there. An empty folder means the current directory.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    // The 40 bytes held back leave room for the seconds (at most 11 characters), ".dmp" and the
    // terminator, which MakeDumpPath appends without checking.
    if (settings.noticeCommand.size() > kMaxNoticeArgs || !CopyText(g_state.dumpFolder, kPathBytes - 40, folder))
        return false;
    for (std::size_t i = 0; i < settings.noticeCommand.size(); ++i)
        if (!CopyText(g_state.noticeArgs[i], kPathBytes, settings.noticeCommand[i])) return false;
    g_state.noticeArgCount = settings.noticeCommand.size();
    return true;
}

}  // namespace

// `siCode` matters only for SIGBUS and SIGFPE, `nearStackPointer` only for SIGSEGV.
uint32_t ExceptionCodeForSignal(int signo, int siCode, bool nearStackPointer) {
    switch (signo) {
    case SIGSEGV: return nearStackPointer ? 0xC00000FD : 0xC0000005;
    case SIGBUS: return siCode == BUS_ADRALN ? 0x80000002 : 0xC0000006;
    case SIGTRAP: return 0x80000003;
    case SIGFPE: return siCode == FPE_INTDIV ? 0xC0000094 : siCode == FPE_INTOVF ? 0xC0000095 : 0xC000008E;
    case SIGILL: return 0xC000001D;
    default: return 0xE06D7363;  // SIGABRT: abort and std::terminate
    }
}

bool InstallCrashHandler(const CrashHandlerSettings& settings) {
    // Comes before the signals are taken, so the handler never runs on settings not yet filled in.
    if (!PrepareState(settings)) return false;
    // The first backtrace loads the unwinder; the handler's own must not.
    void* frames[4];
    backtrace(frames, 4);
    stack_t stack{};
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof g_altStack;
    sigaltstack(&stack, nullptr);
    struct sigaction action{};
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    bool ok = true;
    // sigaction stands left of `&& ok`, so the remaining signals are still taken after one has
    // failed.
    for (int signo : kSignals) ok = sigaction(signo, &action, nullptr) == 0 && ok;
    std::set_terminate(OnTerminate);
    return ok;
}

}  // namespace kesto::platform
