#pragma once
// How a later start's command line reaches the running program. It travels over the program's
// single-instance socket, which lives in this user's private runtime folder and takes only peers
// of this user: the wake-up "18132", followed by the command-line block (command_line_block.h)
// when the later start has arguments beyond the program. The running program keeps what arrives
// in an inbox, oldest first, until its main window takes it on the UI thread.

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kesto::shell {

// What a later start sends the running program, alone or in front of its command line.
inline constexpr const char* kSecondInstanceWakeUp = "18132";

// Later start: the wake-up, then the block of the command line of `arguments` (argv[0] first)
// when there are more arguments than the program. nullopt for a command line over 1022 UTF-16
// units (logged).
std::optional<std::string> HandOverMessage(const std::vector<std::wstring>& arguments);

// Running program: the arguments a message carries; none for the bare wake-up. nullopt when the
// message is no wake-up or its block is not valid (one debug line).
std::optional<std::vector<std::wstring>> HandedOverArguments(std::string_view message);

// Command lines handed over and not yet processed, in the order they arrived. The listener's
// thread puts, the UI thread takes.
class CommandLineInbox {
public:
    void Put(std::vector<std::wstring> arguments);
    // Everything waiting, oldest first; the inbox is empty afterwards.
    std::vector<std::vector<std::wstring>> TakeAll();

private:
    std::mutex mutex_;
    std::deque<std::vector<std::wstring>> lines_;
};

// The running program's inbox.
CommandLineInbox& ProgramInbox();

// Shutdown: drops the command lines nobody processed.
void RemoveCommandLineBlock(CommandLineInbox& inbox = ProgramInbox());

}  // namespace kesto::shell
