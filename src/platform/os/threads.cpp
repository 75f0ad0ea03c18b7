#include "platform/os/threads.h"

namespace kesto::platform {

std::string ThreadNameFor(std::string_view name) {
    if (name.size() <= kMaxThreadNameBytes) return std::string(name);
    std::size_t cut = kMaxThreadNameBytes;
    // Step back over continuation bytes so the cut falls on a character boundary.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return std::string(name.substr(0, cut));
}

bool SetThreadName(pthread_t thread, std::string_view name) {
    return pthread_setname_np(thread, ThreadNameFor(name).c_str()) == 0;
}

bool SetCurrentThreadName(std::string_view name) { return SetThreadName(pthread_self(), name); }

std::string GetThreadName(pthread_t thread) {
    char buffer[kMaxThreadNameBytes + 1] = {};
    if (pthread_getname_np(thread, buffer, sizeof(buffer)) != 0) return {};
    return buffer;
}

}  // namespace kesto::platform
