// The main window's end of the message bus: its two handlers (the pre-message filter
// MessageHandler, then HandleCustomMessage; what neither takes goes on to the pages' filters) and
// the relay through which the managers post to it.

#include <memory>
#include <string>

#include "connection/adb/install_result_table.h"
#include "connection/usb/adb_connection.h"
#include "foundation/log.h"
#include "foundation/text/text_convert.h"
#include "platform/usb/hotplug_monitor.h"
#include "shell/app/ui_poster.h"
#include "shell/mainwnd/device_payloads.h"
#include "shell/mainwnd/kesto_phone_helper_wnd.h"

namespace kesto::shell {

using namespace DuiLib;

namespace {

// What a device event of the manager reaches the window as: the phone frame (30) as 2574, a
// driver installed (50) as 2577 without lParam, a driver to install (60) as 2244; others as they are.
struct RelayedEvent {
    uint32_t message;
    int32_t wParam;
    bool keepsLParam;
};

RelayedEvent RelayedDeviceEvent(int32_t code) {
    switch (code) {
        case connection::ADB_DEVICE_SHELL: return {WM_DEVICE_SHELL, 0, true};
        case connection::ADB_DEVICE_DRIVER_INSTALLED: return {WM_DRIVER_INSTALLED, 0, false};
        case connection::ADB_DEVICE_DRIVER_LISTED: return {WM_SHOW_DRIVER_DIALOG, 0, true};
        default: return {WM_ADB_DEVICE_EVENT, code, true};
    }
}

}  // namespace

void KestoPhoneHelperWnd::PostToSelf(uint32_t message, int32_t wParam, intptr_t lParam) {
    PostToUiWindow(postTarget_, message, wParam, lParam);
}

LRESULT KestoPhoneHelperWnd::MessageHandler(UINT uMsg, WPARAM, LPARAM lParam, bool& bHandled) {
    switch (uMsg) {
        case WM_RECONNECT_PHONE: StartReconnectThread(); break;
        case WM_DEVICE_BREAK: OnDisconnectRequest(); break;
        case WM_SHOW_DRIVER_DIALOG:
            if (hooks_.showDriverDialog) hooks_.showDriverDialog(TakeDeviceFromLParam(lParam));
            break;
        default: return 0;  // left to the window and the pages
    }
    bHandled = true;
    return 0;
}

LRESULT KestoPhoneHelperWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    bHandled = TRUE;
    switch (uMsg) {
        case WM_DEVICECHANGE: {
            const auto change = TakePayload<platform::usb::DeviceChange>(lParam);
            services_->OnDeviceChange(static_cast<uint32_t>(wParam), change && change->broadcast ? &*change->broadcast : nullptr);
            return 0;
        }
        case WM_SOCKET_CONNECTION_EVENT: return OnSocketConnectionMessage(wParam, lParam);
        case WM_ADB_DEVICE_EVENT: return OnDeviceStateMessage(wParam, lParam, bHandled);
        case WM_START_WIFI_CONNECTION: OnWifiConnectionStart(); return 0;
        case ASYNC_UM_SECOND_INSTANCE: OnSecondInstance(); return 0;
        case ASYNC_UM_CONNECTING_DIALOG: ShowConnectingDialog(wParam == CONNECTING_DIALOG_SHOW); return 0;
        case ASYNC_UM_CONNECTION_CONTROLS: OnConnectionControls(wParam); return 0;
        default: bHandled = FALSE; return 0;
    }
}

void KestoPhoneHelperWnd::OnSecondInstance() {
    if (hooks_.processSecondInstance) hooks_.processSecondInstance();
}

void KestoPhoneHelperWnd::PostWindowMessage(uint32_t message, int32_t wParam, intptr_t lParam) {
    if (message != WM_ADB_DEVICE_EVENT) {
        PostToSelf(message, wParam, lParam);
    } else if (wParam == connection::ADB_DEVICE_CLIENT_INSTALL_FAILED) {
        RelayInstallFailure(static_cast<int>(lParam));
    } else {
        const RelayedEvent relayed = RelayedDeviceEvent(wParam);
        PostToSelf(relayed.message, relayed.wParam, relayed.keepsLParam ? lParam : 0);
    }
}

void KestoPhoneHelperWnd::PostWindowMessage(uint32_t message, int32_t wParam, connection::WindowPayload payload) {
    if (message != WM_ADB_DEVICE_EVENT) {
        PostToUiWindow(postTarget_, message, wParam, std::move(payload));
    } else if (wParam != connection::ADB_DEVICE_CLIENT_INSTALL_FAILED) {  // a record there carries no result code
        const RelayedEvent relayed = RelayedDeviceEvent(wParam);
        PostToUiWindow(postTarget_, relayed.message, relayed.wParam,
                       relayed.keepsLParam ? std::move(payload) : connection::WindowPayload{});
    }
}

void KestoPhoneHelperWnd::RelayInstallFailure(int code) {
    if (code == 0) return;
    const std::wstring_view text = code > 0 && code < connection::kInstallResultCount
                                       ? connection::InstallResultMessage(code)
                                       : connection::kInstallResultMessages[connection::kInstallResultCount - 1];
    KLOG_ERROR("failed to install client APK : %s", UnicodeToAnsi(text).c_str());
    PostToSelf(ASYNC_UM_CONNECTING_DIALOG, CONNECTING_DIALOG_CLOSE);
    PostToSelf(code == 5 ? ASYNC_UM_PHONE_NO_SPACE : ASYNC_UM_PHONE_CONNECTION_PROBLEM, 0);
}

}  // namespace kesto::shell
