#pragma once
// How a later start's command line reaches the running program. It travels over the program's
// single-instance socket, which lives in this user's private runtime folder and takes only peers
// of this user: the wake-up "18132", followed by the command-line block (command_line_block.h)
// when the later start has arguments beyond the program. The running program keeps what arrives
// in an inbox, oldest first, until its main window takes it on the UI thread.

#include <deque>
#include <functional>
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
// thread puts, the UI thread takes; once the main window closes, the inbox closes and takes no
// more.
class CommandLineInbox {
public:
    // Listener's thread: unless the inbox is closed, calls `confirm` (which tells the later start
    // that its command line is taken) and keeps `arguments` (when there are any) only when it
    // answered true, both under the inbox's lock: a command line is kept exactly when its start
    // was told so, and none gets in after Close. True when it was taken.
    bool PutConfirmed(std::vector<std::wstring> arguments, const std::function<bool()>& confirm);
    // Everything waiting, oldest first; the inbox is empty afterwards.
    std::vector<std::vector<std::wstring>> TakeAll();
    // Takes nothing more from now on; everything waiting, oldest first.
    std::vector<std::vector<std::wstring>> Close();

private:
    std::mutex mutex_;
    std::deque<std::vector<std::wstring>> lines_;
    bool closed_ = false;
};

// The running program's inbox.
CommandLineInbox& ProgramInbox();

// Shutdown: drops the command lines nobody processed (none once the main window's close has
// processed what its inbox held).
void RemoveCommandLineBlock(CommandLineInbox& inbox = ProgramInbox());

}  // namespace kesto::shell
