// A later start of the program as far as the hand-over goes, run by the hand-over tests: exit
// code 0 after handing its command line over, 3 when another instance holds the lock, 4 when it
// would run as the first. The block's names come from KESTO_TEST_BLOCK (a private suffix).

#include <cstdlib>
#include <memory>

#include "shell/app/command_line.h"
#include "shell/app/second_instance.h"

int main() {
    using namespace kesto::shell;
    HandOverNames names;
    const char* suffix = std::getenv("KESTO_TEST_BLOCK");
    if (suffix) {
        names.block.memory += suffix;
        names.block.mutex += suffix;
    }
    if (HandOverToFirstInstance(OwnCommandLineArguments(), names)) return 0;
    std::unique_ptr<kesto::platform::SingleInstance> instance;
    return CheckSingleInstance(instance, names) ? 3 : 4;
}
