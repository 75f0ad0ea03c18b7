/*
 * Builds the shared registry on first use, then returns it.
 */
#include "shell/app/shell_registry.h"

namespace kesto::shell {

ShellRegistry& ShellRegistry::Instance() {
    static ShellRegistry registry;
    return registry;
}

}  // namespace kesto::shell
