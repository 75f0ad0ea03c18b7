/*
 * Decides once whether the phone's companion app must be replaced, and carries out the
 * replacement. OnVersionReport claims the update through two atomic flags, and
 * UpdateClientApplication does the slow work and ends with Finished. Socket close and reconnect
 * events are posted around the reinstall, so the link is not left in use meanwhile.
 */
#include "shell/mainwnd/companion_update.h"

#include <string>

#include "connection/bus/window_message_ids.h"
#include "foundation/log.h"
#include "shell/app/ui_poster.h"
#include "shell/mainwnd/install_failure.h"

namespace kesto::shell {

CompanionUpdateState& CompanionUpdateState::Instance() {
    static CompanionUpdateState state;
    return state;
}

bool CompanionUpdateState::OnVersionReport(long versionCode) {
    if (updated_ || !CompanionNeedsUpdate(versionCode)) return false;
    KLOG_DEBUG("The client application need to be updated!");
    // The exchange lets one report win: a first report of 304 returns true, and a second while the
    // update runs finds true and returns false. Versions 305 and 400 never get this far.
    return !running_.exchange(true);
}

void CompanionUpdateState::Finished() {
    running_ = false;
    updated_ = true;
}

void CompanionUpdateState::Reset() {
    running_ = false;
    updated_ = false;
}

namespace {

void ReinstallCompanion(IMainWindowServices& services, const connection::AdbDevicePtr& device, DuiLib::HWND window) {
    int code = 0;
    // An uninstall is tried only when the app is found and the query's code is 0. Its failure is
    // logged and the install still goes on.
    if (services.IsClientApkInstalled(device, code) && code == 0 && !services.UninstallClientApk(device))
        KLOG_DEBUG("while update the client application, failed to uninstall the old");
    int result = 0;
    if (!services.InstallClientApk(device, result)) {
        KLOG_DEBUG("failed to install client APK!");
        ReportCompanionInstallFailure(window, result);
    }
    // The service start is tried even after a failed install.
    if (!services.StartClientServer(device)) KLOG_DEBUG("failed to start client service!");
}

}  // namespace

void UpdateClientApplication(IMainWindowServices& services, DuiLib::HWND window) {
    KLOG_DEBUG("UpdateClientApplication.......");
    if (const connection::AdbDevicePtr device = services.FirstDevice()) {
        PostToUiWindow(window, WM_SOCKET_CONNECTION_EVENT, SOCKET_CON_CLOSE, intptr_t{0});
        ReinstallCompanion(services, device, window);
        PostToUiWindow(window, WM_SOCKET_CONNECTION_EVENT, SOCKET_CHANNEL_RECONNECT, intptr_t{0});
    }
    // Outside the device check, so a run that finds no phone also clears the running flag.
    CompanionUpdateState::Instance().Finished();
}

}  // namespace kesto::shell
