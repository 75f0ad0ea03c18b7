/*
 * Holds the bodies of the workers that start, restore and drop the phone connection. They reach
 * the channels and devices through the services object and report to the window by posts. The two
 * paths that find a phone to connect by USB end in PostBeginConnecting, which hides the error
 * mark, closes the wizards and shows the connecting dialog, in that order.
 */
#include "shell/mainwnd/connection_workers.h"

#include "foundation/log.h"
#include "shell/app/ui_poster.h"

namespace kesto::shell {

void PostConnectingRequests(DuiLib::HWND window) {
    PostToUiWindow(window, ASYNC_UM_CLOSE_WIZARDS, 0, intptr_t{0});
    PostToUiWindow(window, ASYNC_UM_CONNECTING_DIALOG, CONNECTING_DIALOG_SHOW, intptr_t{0});
}

void PostBeginConnecting(DuiLib::HWND window) {
    PostToUiWindow(window, ASYNC_UM_CONNECTION_CONTROLS, CONNECTION_CONTROLS_HIDE_ERROR, intptr_t{0});
    PostConnectingRequests(window);
}

void RunSocketStart(IMainWindowServices& services, std::atomic<bool>& starting) {
    KLOG_DEBUG("begin to start the sockets......");
    // Only a USB connection goes back to the default address; for other types the configured
    // address stays.
    if (services.ConnectionType() == connection::kConnectionTypeUsb) {
        KLOG_DEBUG("reset the socket configuration to default...");
        services.ResetToDefaultAddress();
    }
    // Channels that are all up are dropped first, so the start below begins from closed ones.
    if (services.AllChannelsConnected()) {
        KLOG_DEBUG("found all channels is OK when sockets will start! will disconnect its!");
        services.DisconnectAll();
    }
    services.StartAllConnections();
    // Cleared last, so the flag covers the reset and the disconnect as well as the start call.
    starting = false;
}

void RunReconnect(IMainWindowServices& services, DuiLib::HWND window, const std::optional<std::string>& channel) {
    // A named channel is reconnected alone, without the trying status or a restart of the phone's
    // service.
    if (channel) {
        services.ReconnectChannel(*channel);
        return;
    }
    PostToUiWindow(window, ASYNC_UM_CONNECTION_CONTROLS, CONNECTION_CONTROLS_TRYING, intptr_t{0});
    if (connection::AdbDevicePtr device = services.FirstDevice()) {
        services.StartClientServer(device);
        services.ReconnectAll();
    }
}

void RunReconnectPhone(IMainWindowServices& services, std::mutex& lock, DuiLib::HWND window, bool onlyIfListed) {
    // Taken without waiting and held until return, so a second request during a slow adb query is
    // dropped, not queued.
    std::unique_lock<std::mutex> held(lock, std::try_to_lock);
    if (!held.owns_lock()) {
        KLOG_DEBUG("KestoPhoneHelperWnd:: reconnect2Phone try lock");
        return;
    }
    const connection::AdbDevicePtr device = services.FirstDevice();
    // Adb is asked only if the caller wants the check and a device is known. With the check on and
    // no device, the offline wizard is requested, not the connect wizard below.
    if (onlyIfListed && !(device && services.AdbListsPhone())) {
        KLOG_DEBUG("the user says the phone is connected, but adb lists none");
        PostToUiWindow(window, ASYNC_UM_SHOW_OFFLINE_WIZARD, 0, intptr_t{0});
        return;
    }
    if (device) {
        services.SetConnectionType(connection::kConnectionTypeUsb);
        services.HandleUsbIn(device);
        PostBeginConnecting(window);
    } else {
        PostToUiWindow(window, ASYNC_UM_SHOW_CONNECT_WIZARD, 0, intptr_t{0});
    }
}

void RunUserDisconnect(IMainWindowServices& services, DuiLib::HWND window) {
    KLOG_DEBUG("^^^^^The user disconnect the device!");
    // Fetched before the removal, because the search for a pending phone below needs to know which
    // one was dropped.
    const connection::AdbDevicePtr first = services.FirstDevice();
    services.RemoveFirstDevice();
    services.DisconnectAll();
    // With no other phone waiting, the worker ends here and posts nothing.
    if (connection::AdbDevicePtr pending = services.FindPendingDevice(first)) {
        services.HandleUsbIn(pending);
        PostBeginConnecting(window);
    }
}

}  // namespace kesto::shell
