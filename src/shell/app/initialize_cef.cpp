/*
 * Assembles the browser's settings and starts it, after the data folder has been created and the
 * web origins have been set for the rest of the program.
 */
#include "shell/app/initialize_cef.h"

#include "foundation/folders/app_folders.h"
#include "foundation/log.h"
#include "platform/os/folders.h"
#include "shell/app/web_origins.h"

namespace kesto::shell {
namespace {

constexpr int kLogSeverityError = 4;

}  // namespace

CefSettings ProgramCefSettings(const std::filesystem::path& programFolder) {
    CefSettings settings;
    settings.single_process = true;
    settings.multi_threaded_message_loop = true;
    settings.locale = "zh-CN";
    settings.log_severity = kLogSeverityError;
    settings.web_folder = programFolder / "web";
    // InitializeCef loads the origins again for SetWebOrigins. Both calls must use the same
    // program folder, or the page bridge and the rest of the program could work with different
    // lists.
    settings.bridge_origins = LoadWebOrigins(programFolder).All();
    return settings;
}

void InitializeCef(int argc, char** argv, CefRefPtr<CefApp> application) {
    const CefMainArgs args{argc, argv};
    GetDataRootFolder();  // creates the per-user folder
    SetWebOrigins(LoadWebOrigins(platform::ProgramDirectory()));
    if (!CefInitialize(args, ProgramCefSettings(platform::ProgramDirectory()), application))
        KLOG_ERROR("the embedded browser could not be initialised");
}

}  // namespace kesto::shell
