/*
 * Turns an install result code into its message, after a range check.
 */
#include "connection/adb/install_result_table.h"

namespace kesto::connection {

std::wstring_view InstallResultMessage(int code) {
    if (code < 1 || code >= kInstallResultCount) return {};
    return kInstallResultMessages[code];
}

}  // namespace kesto::connection
