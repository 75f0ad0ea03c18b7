/*
 * Turns a command line into the message sent between two starts and back, and holds received ones
 * until the UI thread takes them. A message is either the bare wake-up or the wake-up plus one
 * block of fixed size, so its length alone tells the two forms apart before decoding. The inbox
 * guards its queue and closed flag with one mutex.
 */
#include "shell/app/shared_command_line.h"

#include <cstdint>
#include <cstring>
#include <span>

#include "foundation/log.h"
#include "platform/os/encoding.h"
#include "shell/app/command_line.h"
#include "shell/app/command_line_block.h"

namespace kesto::shell {

std::optional<std::string> HandOverMessage(const std::vector<std::wstring>& arguments) {
    std::string message = kSecondInstanceWakeUp;
    // A lone program name sends just the five bytes "18132"; two or more arguments add the block.
    if (arguments.size() <= 1) return message;
    const std::u16string line = platform::WideToU16(ArgvToCommandLine(arguments));
    const auto block = EncodeCommandLineBlock(line);
    if (!block) {
        KLOG_DEBUG("the command line is too long to hand over (%zu UTF-16 units)!", line.size());
        return std::nullopt;
    }
    message.append(reinterpret_cast<const char*>(block->data()), block->size());
    return message;
}

std::optional<std::vector<std::wstring>> HandedOverArguments(std::string_view message) {
    const std::string_view wakeUp = kSecondInstanceWakeUp;
    if (message == wakeUp) return std::vector<std::wstring>{};
    std::optional<std::u16string> line;
    // The exact length is checked first, so the span built below stays inside the message.
    if (message.size() == wakeUp.size() + kCommandLineBlockSize && message.substr(0, wakeUp.size()) == wakeUp) {
        const auto* block = reinterpret_cast<const std::uint8_t*>(message.data() + wakeUp.size());
        line = DecodeCommandLineBlock(std::span<const std::uint8_t>(block, kCommandLineBlockSize));
    }
    if (!line) {
        KLOG_DEBUG("the command line block is not valid!");
        return std::nullopt;
    }
    return CommandLineToArgv(platform::U16ToWide(*line));
}

bool CommandLineInbox::PutConfirmed(std::vector<std::wstring> arguments, const std::function<bool()>& confirm) {
    std::lock_guard lock(mutex_);
    // A closed inbox never calls confirm. Since confirm runs with the mutex held, it must not call
    // back into this inbox.
    if (closed_ || !confirm()) return false;
    if (!arguments.empty()) lines_.push_back(std::move(arguments));
    return true;
}

std::vector<std::vector<std::wstring>> CommandLineInbox::Close() {
    {
        // The inner scope releases the mutex before TakeAll locks it again; std::mutex is not
        // recursive. Nothing slips in between, as the flag is already set.
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    return TakeAll();
}

std::vector<std::vector<std::wstring>> CommandLineInbox::TakeAll() {
    std::lock_guard lock(mutex_);
    std::vector<std::vector<std::wstring>> lines(std::make_move_iterator(lines_.begin()),
                                                 std::make_move_iterator(lines_.end()));
    lines_.clear();
    return lines;
}

CommandLineInbox& ProgramInbox() {
    static CommandLineInbox inbox;
    return inbox;
}

void RemoveCommandLineBlock(CommandLineInbox& inbox) { (void)inbox.TakeAll(); }

}  // namespace kesto::shell
