/*
 * Registers one desktop object as the platform's services and wraps it in two callbacks, which
 * turn the export worker's argument list and the login's UTF-8 address into calls of its Open.
 */
#include "shell/app/desktop_hooks.h"

#include "cloud/passport/login.h"
#include "foundation/log.h"
#include "phonedata/export/backup_thread.h"
#include "platform/desktop/desktop_services.h"
#include "platform/ui/ui_types.h"

#include <string>
#include <vector>

namespace kesto::shell {

void InstallDesktopServices(kesto::platform::DesktopServices& desktop) {
    kesto::platform::SetDesktopServices(&desktop);
    // The export worker names what to open as "gio open <file or folder>".
    kesto::phonedata::SetDesktopOpener([&desktop](const std::vector<std::wstring>& argv) {
        // Only the third word is passed on, and only when the list has exactly this shape; any
        // other list is logged and dropped.
        if (argv.size() == 3 && argv[0] == L"gio" && argv[1] == L"open") desktop.Open(argv[2]);
        else KLOG_ERROR("the desktop opens nothing but files and folders");
    });
    kesto::cloud::CLogin::SetBrowser(
        [&desktop](const std::string& url) { desktop.Open(DuiLib::Utf8ToWide(url)); });
}

}  // namespace kesto::shell
