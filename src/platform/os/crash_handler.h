#pragma once
// The process's crash handler. The fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP,
// SIGABRT; std::terminate ends in SIGABRT) run one handler on an alternate stack that does only
// async-signal-safe work: it writes "<seconds>.dmp" (mode 0600) in the dump folder — signal,
// exception code, fault address, registers, the stack's return addresses and the memory map, never
// heap memory —, starts the notice program with the dump path and the code as its last two
// arguments, and ends the process at once (exit status 128 + signal).
//
// Exception codes name the fault as the rest of the program knows them:
//   SIGSEGV 0xC0000005 (next to the stack pointer: stack overflow 0xC00000FD),
//   SIGBUS  BUS_ADRALN 0x80000002, else 0xC0000006,   SIGTRAP 0x80000003,
//   SIGFPE  FPE_INTDIV 0xC0000094, FPE_INTOVF 0xC0000095, else 0xC000008E,
//   SIGILL  0xC000001D,   SIGABRT (abort, terminate) 0xE06D7363.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kesto::platform {

struct CrashHandlerSettings {
    // Where the dump goes.
    std::filesystem::path dumpFolder;
    // The notice program and its first arguments (argv[0] included); the dump path and the code
    // (decimal) follow them. Empty: nothing is started.
    std::vector<std::string> noticeCommand;
};

// Installs the handler for the process (again: replaces the settings). False when a path does not
// fit the handler's fixed buffers or a signal could not be taken.
bool InstallCrashHandler(const CrashHandlerSettings& settings);

// The exception code of a fatal signal; `nearStackPointer`: the fault address lies within 64 KiB
// of the interrupted stack pointer.
uint32_t ExceptionCodeForSignal(int signo, int siCode, bool nearStackPointer);

}  // namespace kesto::platform
