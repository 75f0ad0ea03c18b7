/*
 * Asks the kernel for its machine name, judges the word size from it, and turns errno values into
 * text.
 */
#include "platform/os/system_info.h"

#include <sys/utsname.h>

#include <string_view>
#include <system_error>

namespace kesto::platform {

std::string MachineName() {
    utsname name{};
    if (uname(&name) != 0) return {};
    return name.machine;
}

bool IsMachine64Bit() {
    std::string machine = MachineName();
    // Only whole names match, so "i686" gives false, as does the empty name of a failed uname.
    for (std::string_view wide : {"x86_64", "aarch64", "ppc64", "ppc64le", "s390x", "riscv64", "mips64",
                                  "loongarch64", "sparc64", "ia64", "alpha"}) {
        if (machine == wide) return true;
    }
    return false;
}

std::string SystemErrorText(int code) { return std::generic_category().message(code); }

}  // namespace kesto::platform
