/*
 * Reads the process's arguments from /proc/self/cmdline and splits them at the NUL bytes; a failed
 * read gives an empty list.
 */
#include "platform/os/own_arguments.h"

#include "platform/os/files.h"

namespace kesto::platform {

namespace {
// Far above what the kernel lets a process start with.
constexpr std::size_t kMaxOwnArgumentBytes = 16u << 20;
}  // namespace

std::vector<std::string> OwnArguments() {
    const std::string bytes =
        ReadRegularFile("/proc/self/cmdline", kMaxOwnArgumentBytes, LinkAtName::kFollow).value_or("");
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\0', start);
        // The last argument may lack its NUL. Empty arguments are kept: "a\0\0b\0" gives "a", ""
        // and "b".
        if (end == std::string::npos) end = bytes.size();
        arguments.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

}  // namespace kesto::platform
