// The main window's end of the message bus: its two handlers (the pre-message filter
// MessageHandler, then HandleCustomMessage; what neither takes goes on to the pages' filters) and
// the relay through which the managers post to it.

#include <memory>
#include <string>

#include "connection/usb/adb_connection.h"
#include "foundation/log.h"
#include "foundation/text/text_convert.h"
#include "platform/usb/hotplug_monitor.h"
#include "shell/app/ui_poster.h"
#include "shell/controls/popup_dialog.h"
#include "shell/controls/popup_dialog_impl_base.h"
#include "shell/dialogs/notice_dialogs.h"
#include "shell/mainwnd/companion_update.h"
#include "shell/mainwnd/device_payloads.h"
#include "shell/mainwnd/install_failure.h"
#include "shell/mainwnd/kesto_phone_helper_wnd.h"
#include "shell/dialogs/wizard_connect_usb_dialog.h"

namespace kesto::shell {

using namespace DuiLib;

void KestoPhoneHelperWnd::PostToSelf(uint32_t message, int32_t wParam, intptr_t lParam) {
    // Reads the atomic postTarget_ rather than m_hWnd, since workers may call this; the target is
    // 0 until InitWindow sets it and again from OnFinalMessage on.
    PostToUiWindow(postTarget_, message, wParam, lParam);
}

// A case that ends in break is marked handled below and goes no further. A case that returns 0
// leaves bHandled as it stands, so the message still travels on to HandleCustomMessage and the
// pages. A new case has to pick the right way out.
LRESULT KestoPhoneHelperWnd::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
    switch (uMsg) {
        case WM_RECONNECT_PHONE: StartReconnectThread(wParam == kReconnectIfListed); break;
        case WM_DEVICE_BREAK: OnDisconnectRequest(); break;
        // A driver was installed (by the device manager or the driver dialog): the phone that
        // waits for it goes on once its device node is usable.
        case WM_WAIT_DRIVER_READY:
            // The lambda holds its own shared_ptr to the services and not `this`, so the wait may
            // outlast the window object.
            services_->RunDetached([services = services_] { services->WaitDriverReady(); });
            break;
        case WM_SHOW_DRIVER_DIALOG:
            if (hooks_.showDriverDialog) hooks_.showDriverDialog(TakeDeviceFromLParam(lParam));
            break;
        // Seen here first, then passed on to the pages.
        case WM_APP_DOWNLOAD_EVENT:
            if (wParam == DOWNLOAD_TICK) OnDownloadTick();
            // Handled here, this one code stops short of HandleCustomMessage and so is not
            // forwarded to the download dialog, unlike the tick above.
            if (wParam == DOWNLOADED_MUSIC_PUSH_TOLD_BY_MAIN) {
                bHandled = true;
                PopupDialog::TellLeftUndone(m_hWnd, L"导入音乐成功！");
            }
            return 0;
        case WM_DOWNLOAD_TASK_STATUS: OnDownloadStatus(wParam, lParam); return 0;
        case WM_ACCOUNT_STATE: OnAccountState(wParam, lParam); return 0;
        case ASYNC_UM_SHOW_ERROR_DIALOG: PopupDialogImplBase::ShowPopup(m_hWnd, new ErrorDialog(), true); return 0;
        default:
            // For the remaining messages OnNoticeMessage decides by its result whether they go on.
            bHandled = OnNoticeMessage(uMsg);
            return 0;
    }
    bHandled = true;
    return 0;
}

// Starts from "handled", the opposite of MessageHandler: a case that wants the pages to hear the
// message must clear bHandled itself.
LRESULT KestoPhoneHelperWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    bHandled = TRUE;
    switch (uMsg) {
        case WM_DEVICECHANGE: {
            const auto change = TakePayload<platform::usb::DeviceChange>(lParam);
            // The pointer passed on points into the payload held by `change`, so it is good only
            // for this call; it is null when there is no payload or the payload carries no
            // broadcast.
            services_->OnDeviceChange(static_cast<uint32_t>(wParam), change && change->broadcast ? &*change->broadcast : nullptr);
            return 0;
        }
        case WM_SOCKET_CONNECTION_EVENT: return OnSocketConnectionMessage(wParam, lParam);
        case WM_ADB_DEVICE_EVENT: return OnDeviceStateMessage(wParam, lParam, bHandled);
        case WM_CLIENT_APP_UPDATE:
            // The window handle is read now, on this thread, and captured by value with the
            // services, so the worker needs no access to this object. Other codes are swallowed
            // without action.
            if (wParam == CLIENT_APP_UPDATE_START)
                services_->RunDetached([services = services_, window = HWND(postTarget_)] { UpdateClientApplication(*services, window); });
            return 0;
        case WM_START_WIFI_CONNECTION: OnWifiConnectionStart(); return 0;
        case WM_FILE_MANAGER_EVENT: OnFileManagerEvent(wParam, bHandled); return 0;
        case WM_APP_DOWNLOAD_EVENT:
        case ASYNC_UM_APP_LIST_LOADED:
            // The visible dialog gets a posted message of its own, with the same parameters,
            // before the pages see the original.
            if (const HWND dialog = GetVisibleDownloadDialog()) DuiLib::PostMessage(dialog, uMsg, wParam, lParam);
            bHandled = FALSE;  // the pages of the window hear them as well
            return 0;
        // The second handler is asked only if the first does not know the timer; an id that
        // neither knows stays unhandled for others.
        case WM_TIMER: bHandled = OnDownloadTimer(wParam) || OnCloseRetryTimer(wParam); return 0;
        case ASYNC_UM_SECOND_INSTANCE: OnSecondInstance(); return 0;
        case ASYNC_UM_MAIN_MENU_COMMAND: OnMainMenuCommand(wParam); return 0;
        case ASYNC_UM_CONNECTING_DIALOG: ShowConnectingDialog(wParam == CONNECTING_DIALOG_SHOW); return 0;
        case ASYNC_UM_CONNECTION_CONTROLS: OnConnectionControls(wParam); return 0;
        default: bHandled = FALSE; return 0;
    }
}

void KestoPhoneHelperWnd::OnSecondInstance() {
    if (hooks_.processSecondInstance) hooks_.processSecondInstance();
}

void KestoPhoneHelperWnd::PostWindowMessage(uint32_t message, int32_t wParam, intptr_t lParam) {
    relay_->PostWindowMessage(message, wParam, lParam);
}

void KestoPhoneHelperWnd::PostWindowMessage(uint32_t message, int32_t wParam, connection::WindowPayload payload) {
    // The payload is moved, so ownership passes to the relay and nothing may use it here
    // afterwards.
    relay_->PostWindowMessage(message, wParam, std::move(payload));
}

}  // namespace kesto::shell
