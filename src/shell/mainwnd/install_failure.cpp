/*
 * Turns an installer result code into one log line and two posted messages; it keeps no state, so
 * the visible work happens later on the window's own thread.
 */
#include "shell/mainwnd/install_failure.h"

#include <string_view>

#include "connection/adb/install_result_table.h"
#include "connection/bus/window_message_ids.h"
#include "foundation/log.h"
#include "foundation/text/text_convert.h"
#include "shell/app/ui_poster.h"

namespace kesto::shell {

void ReportCompanionInstallFailure(DuiLib::HWND window, int result) {
    if (result == 0) return;
    // Zero has already returned, so the table is read only from 1 to kInstallResultCount - 1; a
    // negative or too large code takes the last entry's text.
    const std::wstring_view text = result > 0 && result < connection::kInstallResultCount
                                       ? connection::InstallResultMessage(result)
                                       : connection::kInstallResultMessages[connection::kInstallResultCount - 1];
    KLOG_ERROR("failed to install client APK : %s", UnicodeToUtf8(text).c_str());
    PostToUiWindow(window, ASYNC_UM_CONNECTING_DIALOG, CONNECTING_DIALOG_CLOSE, intptr_t{0});
    PostToUiWindow(window, result == 5 ? ASYNC_UM_PHONE_NO_SPACE : ASYNC_UM_PHONE_CONNECTION_PROBLEM, 0, intptr_t{0});
}

}  // namespace kesto::shell
