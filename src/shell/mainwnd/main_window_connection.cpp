// The main window's view of the phone connection: the title band's status text, connect buttons,
// error mark and badges, the connecting dialog, the pages' "connected"/"disconnected"
// notifications, and the workers that start, reconnect and end the link.

#include <memory>
#include <optional>
#include <string>

#include "connection/usb/adb_connection.h"
#include "foundation/log.h"
#include "platform/os/threads.h"
#include "shell/app/ui_poster.h"
#include "shell/mainwnd/companion_update.h"
#include "shell/mainwnd/connection_workers.h"
#include "shell/mainwnd/device_payloads.h"
#include "shell/mainwnd/kesto_phone_helper_wnd.h"
#include "shell/dialogs/connecting_dialog.h"
#include "shell/dialogs/wizard_connect_usb_dialog.h"

namespace kesto::shell {

using namespace DuiLib;
using connection::AdbDevicePtr;

namespace {

// Shown by the status label and, after a removal or disconnect, by the USB connect button as well,
// so both read the same while no phone is linked.
constexpr const wchar_t* kReconnect = L"重新连接";
// ResetConnectionUI compares its reason with this text, so pass the constant itself: a retyped
// string that differs by one character would send the pages a "disconnected" notification.
constexpr const wchar_t* kReasonUnauthorised = L"设备异常，需用户授权";
constexpr const char* kSyncSources[] = {"contacts", "sms", "applications"};

// What a device error's cause resets the title band with (none for other causes).
const wchar_t* DeviceErrorReason(int cause) {
    // Cause 2, for example, gives the text about the phone program, while a cause outside 1 to 3
    // gives nullptr, on which OnDeviceError leaves out the reset.
    switch (cause) {
        case 1: return L"安装驱动失败";
        case 2: return L"安装手机程序失败，请尝试重新连接手机";
        case 3: return L"无法启动手机端服务，请尝试重新连接手机";
        default: return nullptr;
    }
}

}  // namespace

// ----- the title band -----

void KestoPhoneHelperWnd::SetControlVisible(CControlUI* control, bool visible) {
    // A null control is skipped, so callers can pass the result of a failed lookup or cast without
    // a check of their own.
    if (control) control->SetVisible(visible);
}

void KestoPhoneHelperWnd::SetConnectButtonsEnabled(bool enabled) {
    if (btnConnectPhone_) btnConnectPhone_->SetEnabled(enabled);
    if (btnWifiConnectPhone_) btnWifiConnectPhone_->SetEnabled(enabled);
}

void KestoPhoneHelperWnd::ShowBothConnectButtons() {
    SetControlVisible(btnConnectPhone_, true);
    SetControlVisible(btnWifiConnectPhone_, true);
}

void KestoPhoneHelperWnd::HideBadges() {
    SetControlVisible(upgradeCount_, false);
    SetControlVisible(unreadSms_, false);
}

void KestoPhoneHelperWnd::SetConnectionStatusText(const std::wstring& text) {
    // Empty text keeps the current caption. Without a label the method also returns before the
    // buttons are touched.
    if (text.empty() || !statusLabel_) return;
    statusLabel_->SetText(text.c_str());
    // Only the "trying" text locks the buttons, and no other text unlocks them. That is left to
    // ResetConnectionUI, OnDeviceRemoved and OnUserDisconnected, so a path that gives up an
    // attempt has to go through one of these.
    if (text == kStatusTrying) SetConnectButtonsEnabled(false);
}

// The label gets the reconnect caption whatever the reason is; the reason only decides whether the
// pages are told that the phone is gone.
void KestoPhoneHelperWnd::ResetConnectionUI(const std::wstring& reason) {
    HideBadges();
    if (statusLabel_) statusLabel_->SetText(kReconnect);
    if (reason != kReasonUnauthorised && statusLabel_) m_PaintManager.SendNotify(statusLabel_, DUI_MSGTYPE_USER_DISCONNECTED);
    SetConnectButtonsEnabled(true);
}

void KestoPhoneHelperWnd::BeginConnectingUI() {
    SetControlVisible(notificationError_, false);
    PostConnectingRequests(m_hWnd);
}

void KestoPhoneHelperWnd::OnConnectionControls(WPARAM change) {
    // Both this status and the hidden error mark can be asked for by message; any other value of
    // change does nothing.
    if (change == CONNECTION_CONTROLS_TRYING) SetConnectionStatusText(kStatusTrying);
    else if (change == CONNECTION_CONTROLS_HIDE_ERROR) SetControlVisible(notificationError_, false);
}

// ----- the connecting dialog -----

void KestoPhoneHelperWnd::CloseConnectingDialog() { PostToSelf(ASYNC_UM_CONNECTING_DIALOG, CONNECTING_DIALOG_CLOSE); }

// Use this instead of reading connectingDialog_ directly. The dialog deletes itself with its
// window, so the stored pointer can dangle; the window handle is tested because the object itself
// may no longer be touched. Pointer and handle are set and cleared as a pair.
ConnectingDialog* KestoPhoneHelperWnd::LiveConnectingDialog() {
    if (connectingDialog_ && !IsWindow(connectingDialogWnd_)) {  // it went with its window
        connectingDialog_ = nullptr;
        connectingDialogWnd_ = 0;
    }
    return connectingDialog_;
}

void KestoPhoneHelperWnd::SetConnectingText(const std::wstring& text) {
    // The text is kept even when no dialog is open, because RunConnectingDialog hands it to the
    // next one it creates.
    connectingText_ = text;
    if (ConnectingDialog* dialog = LiveConnectingDialog()) dialog->SetText(connectingText_);
}

// With show true, this returns only after the dialog has closed, unless one is already open or all
// channels are connected. Put work that must happen meanwhile before the call or in a posted
// message.
void KestoPhoneHelperWnd::ShowConnectingDialog(bool show) {
    if (show && LiveConnectingDialog()) return;
    // A live dialog gets this far only when show is false, so this is the closing branch. The
    // fields are cleared at once, and RunConnectingDialog, still waiting in its modal loop, then
    // finds no record of its own to clear.
    if (ConnectingDialog* dialog = LiveConnectingDialog()) {
        dialog->Close(1);
        connectingDialog_ = nullptr;
        connectingDialogWnd_ = 0;
    }
    if (!show || services_->AllChannelsConnected()) return;
    KLOG_DEBUG("will show the connecting dialog......");
    // Posted ahead of the modal loop, which dispatches it while the connecting dialog is up.
    PostToSelf(ASYNC_UM_CLOSE_CONNECT_WIZARD, 0);
    RunConnectingDialog();
}

void KestoPhoneHelperWnd::RunConnectingDialog() {
    auto* dialog = new ConnectingDialog(connectingText_);
    const HWND dialogWnd = dialog->Create(m_hWnd, L"ConnectingDialog", WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE);
    if (!dialogWnd) return;  // the dialog deleted itself
    // Recorded before ShowModal, since messages handled inside its loop reach the dialog through
    // these fields, to change its text or close it.
    connectingDialog_ = dialog;
    connectingDialogWnd_ = dialogWnd;
    dialog->CenterWindow();
    // A local copy of the shared flag survives this object. Reading alive_ itself after the modal
    // loop would touch a destroyed window object if the main window had gone in the meantime.
    const std::shared_ptr<bool> alive = alive_;
    dialog->ShowModal();  // the dialog deletes itself when its window goes
    if (!*alive) return;  // this window went while the dialog was open
    // The handle is compared, not the dialog pointer followed, because the dialog is already
    // deleted here. After ShowConnectingDialog(false) the field is 0 and nothing is left to clear.
    if (connectingDialogWnd_ == dialogWnd) {
        connectingDialog_ = nullptr;
        connectingDialogWnd_ = 0;
    }
    KLOG_DEBUG("the connecting dialog has been close!");
}

// ----- device states (2525) -----

LRESULT KestoPhoneHelperWnd::OnDeviceStateMessage(WPARAM code, LPARAM lParam, BOOL& bHandled) {
    switch (code) {
        case connection::ADB_DEVICE_ATTACHED: OnDeviceAttached(); break;
        case connection::ADB_DEVICE_READY: OnDeviceReady(); break;
        case connection::ADB_DEVICE_REMOVED: OnDeviceRemoved(); break;
        case connection::ADB_DEVICE_INSTALLING_CLIENT: SetConnectionStatusText(kStatusTrying); break;
        // These states change nothing in the window but still count as handled, unlike unknown
        // codes, which clear bHandled and so stay open to other handlers.
        case connection::ADB_DEVICE_NAME_CHANGED:
        case connection::ADB_DEVICE_FIND_DRIVER:
        case connection::ADB_DEVICE_INSTALL_DRIVER:
        case connection::ADB_DEVICE_CHECK_DONE:
        case connection::ADB_DEVICE_CHECK_CLIENT:
        case connection::ADB_DEVICE_LOAD_DRIVER: break;
        case connection::ADB_DEVICE_OFFLINE: OnDeviceOffline(); break;
        case connection::ADB_DEVICE_CONNECTION_ERROR: OnConnectionError(); break;
        case connection::ADB_DEVICE_UNAUTHORIZED: OnDeviceUnauthorized(); break;
        case connection::ADB_DEVICE_ERROR: OnDeviceError(lParam); break;
        default: bHandled = FALSE; break;
    }
    return 0;
}

void KestoPhoneHelperWnd::OnDeviceAttached() {
    // Set even when no device is listed yet: from here on SOCKET_CHANNEL_RECONNECT is acted on for
    // a USB phone.
    phoneAttached_ = true;
    const AdbDevicePtr device = services_->FirstDevice();
    if (!device) return;
    BeginConnectingUI();
    services_->ResumeAdbConnections();
    // The worker holds its own copies of the services and device pointers and not this, so it does
    // not depend on the window object's lifetime.
    services_->RunDetached([services = services_, device] { services->HandleUsbIn(device); });
    services_->LoadDeviceShell(device);
    SetConnectionStatusText(L"发现设备");
    KLOG_DEBUG("receive the usb event ADB_DEVICE_ATTACHED");
}

void KestoPhoneHelperWnd::OnDeviceReady() {
    KLOG_DEBUG("received the ADB_DEVICE_READY message......");
    // With all channels up the label already carries the phone's name, which the "trying" text
    // would overwrite and whose buttons it would lock.
    if (!services_->AllChannelsConnected()) SetConnectionStatusText(kStatusTrying);
    StartSocketsThread();
}

void KestoPhoneHelperWnd::OnDeviceRemoved() {
    KLOG_DEBUG("start to disconnect device when receive device removed message....");
    phoneAttached_ = false;
    KLOG_DEBUG("start to release SMS DB operatore resources....");
    services_->ReleaseSmsDbOperator();
    KLOG_DEBUG("releasing SMS DB operator resources is end.");
    KLOG_DEBUG("start to release database resources....");
    services_->ReleaseDatabase();
    KLOG_DEBUG("releasing database resources is end.");
    // Together with phoneAttached_ being false, this makes later SOCKET_CHANNEL_RECONNECT messages
    // do nothing until a phone is attached or a Wi-Fi address arrives.
    services_->SetConnectionType(connection::kConnectionTypeNone);
    services_->SetSwitchingToUsb(false);
    if (btnConnectPhone_) {
        KLOG_DEBUG("start to reset UI......");
        if (statusLabel_) statusLabel_->SetText(kReconnect);
        btnConnectPhone_->SetText(kReconnect);
        btnConnectPhone_->SetVisible(true);
        btnConnectPhone_->SetEnabled(true);
        KLOG_DEBUG("resetting UI is end.");
    }
    if (btnWifiConnectPhone_) {
        btnWifiConnectPhone_->SetVisible(true);
        btnWifiConnectPhone_->SetEnabled(true);
    }
    KLOG_DEBUG("start to cancel sync manager......");
    ResetConnectionUI(L"尚未连接手机");
    services_->StopAllSync();
    KLOG_DEBUG("canceling sync manager is end.");
    // This only posts the request, so the dialog is still open when the call returns and closes
    // once the message is handled.
    CloseConnectingDialog();
    KLOG_DEBUG("receive the usb event ADB_DEVICE_REMOVED");
    PostToSelf(ASYNC_UM_CLOSE_WIZARDS, 0);
}

void KestoPhoneHelperWnd::OnDeviceOffline() {
    ResetConnectionUI(L"设备异常，状态Offline");
    CloseConnectingDialog();
    ShowBothConnectButtons();
    HideBadges();
    PostToSelf(ASYNC_UM_SHOW_OFFLINE_WIZARD, 0);
}

// The device manager gave the phone up (it is not found): besides the reset title band, the
// summary page's USB connection wizard says that the connection failed and tells the user to
// connect the phone.
void KestoPhoneHelperWnd::OnConnectionError() {
    CloseConnectingDialog();
    SetControlVisible(btnConnectPhone_, false);
    ResetConnectionUI(kConnectionErrorText);
    PostToSelf(ASYNC_UM_SHOW_CONNECT_WIZARD, kConnectWizardAfterError);
}

void KestoPhoneHelperWnd::OnDeviceUnauthorized() {
    // The one reset that sends no "disconnected" notification, so what OnUserDisconnected does,
    // such as clearing the connection type, is not set off from here.
    ResetConnectionUI(kReasonUnauthorised);
    CloseConnectingDialog();
    SetControlVisible(btnConnectPhone_, true);
    HideBadges();
    PostToSelf(ASYNC_UM_SHOW_AUTH_WIZARD, 0);
}

void KestoPhoneHelperWnd::OnDeviceError(LPARAM lParam) {
    CloseConnectingDialog();
    const AdbDevicePtr device = TakeDeviceFromLParam(lParam);
    // A null device and an unlisted cause both end in a null reason. The title band then keeps its
    // status text, and only the buttons and badges below are changed.
    if (const wchar_t* reason = device ? DeviceErrorReason(device->GetErrorCause()) : nullptr) ResetConnectionUI(reason);
    ShowBothConnectButtons();
    HideBadges();
}

// ----- the link (2225) -----

LRESULT KestoPhoneHelperWnd::OnSocketConnectionMessage(WPARAM code, LPARAM lParam) {
    // For most codes a null name means the whole link and a set one a single channel.
    // SOCKET_CLIENT_VERSION carries a number in the same lParam, so channel must not be
    // dereferenced in that case.
    const auto* channel = reinterpret_cast<const std::string*>(lParam);  // the link's, not ours
    switch (code) {
        case SOCKET_START_CONNECTIONS: StartSocketsThread(); break;
        case SOCKET_CHANNEL_RECONNECT:
            if (phoneAttached_ || services_->ConnectionType() == connection::kConnectionTypeWifi) {
                // The name is copied because the worker may run after this message has been
                // handled, when the link's string need no longer exist. An empty optional stands
                // for the whole link.
                std::optional<std::string> name = channel ? std::optional<std::string>(*channel) : std::nullopt;
                services_->RunDetached([services = services_, window = m_hWnd, name] { RunReconnect(*services, window, name); });
            }
            break;
        case SOCKET_CON_CLOSE:
            KLOG_DEBUG("begin to process the SOCKET_CON_CLOSE message......");
            if (channel) services_->DisconnectChannel(*channel);
            else services_->DisconnectAll();
            CloseConnectingDialog();
            break;
        case SOCKET_CONNECTED:
            // A single channel coming up is ignored; the window changes only on the message
            // without a name, which reports them all.
            if (!channel) OnAllChannelsConnected();
            break;
        case SOCKET_CONNECT_FAILED: OnChannelFailed(channel); break;
        case SOCKET_ALL_CLOSED:
            if (!channel) OnAllChannelsClosed();
            break;
        case SOCKET_NO_SESSION: KLOG_DEBUG("The main window: all socket server sessions have been closed!"); break;
        case SOCKET_HOST_LOST:
            services_->RunDetached([services = services_, window = m_hWnd] { RunUserDisconnect(*services, window); });
            break;
        case SOCKET_CLIENT_VERSION:
            if (CompanionUpdateState::Instance().OnVersionReport(static_cast<long>(lParam)))
                PostToSelf(WM_CLIENT_APP_UPDATE, CLIENT_APP_UPDATE_START);
            break;
        default: break;
    }
    return 0;
}

void KestoPhoneHelperWnd::StartSocketsThread() {
    // exchange sets the flag and returns its old value in one atomic step, so a ready phone and a
    // SOCKET_START_CONNECTIONS message arriving together start one worker. This method never
    // clears the flag; it is handed to RunSocketStart, and requests are dropped for as long as it
    // stays true.
    if (socketsStarting_->exchange(true)) {
        KLOG_DEBUG("the startintg sockets thread is doing......");
        return;
    }
    KLOG_DEBUG("start the socket connection thread......");
    services_->RunDetached([services = services_, starting = socketsStarting_] { RunSocketStart(*services, *starting); });
}

void KestoPhoneHelperWnd::OnAllChannelsConnected() {
    KLOG_DEBUG("received the message of that the all sockets have been connected successfully!");
    // While a companion update runs, the connection is not announced: no notification, no phone
    // name, no closing of dialogs and no sync. The hook may be unset, hence the first test.
    if (hooks_.isCompanionUpdateRunning && hooks_.isCompanionUpdateRunning()) return;
    // Left set, this flag would make OnAllChannelsClosed treat the next real loss of the link as
    // part of a switch and stay silent.
    services_->SetSwitchingToUsb(false);
    KLOG_DEBUG("the device sockets have been connected! start to modify UI elements status!");
    if (statusLabel_) {
        m_PaintManager.SendNotify(statusLabel_, DUI_MSGTYPE_USER_CONNECTED);
        statusLabel_->SetFloat(false);
        statusLabel_->SetText(services_->FirstDeviceName().c_str());
        statusLabel_->SetVisible(true);
    }
    CloseConnectingDialog();
    // A wizard that asks for the phone (opened by an error or a reconnect that came before) is
    // not left over the connected phone.
    PostToSelf(ASYNC_UM_CLOSE_WIZARDS, 0);
    if (services_->HasCurrentDevice()) {
        for (const char* source : kSyncSources) services_->StartSync(source);
    }
}

void KestoPhoneHelperWnd::OnChannelFailed(const std::string* channel) {
    if (channel) KLOG_DEBUG("the [%s] channel socket failed", channel->c_str());
    else KLOG_DEBUG("the all sockets failed......");
    CloseConnectingDialog();
    // The mark stays until BeginConnectingUI or CONNECTION_CONTROLS_HIDE_ERROR hides it.
    SetControlVisible(notificationError_, true);
}

void KestoPhoneHelperWnd::OnAllChannelsClosed() {
    KLOG_DEBUG("The main window: all sockets have been closed!");
    services_->DisconnectAll();
    // During a switch to USB the old link is expected to close, so the pages are not told and no
    // repair is tried.
    if (services_->IsSwitchingToUsb()) return;
    if (statusLabel_) m_PaintManager.SendNotify(statusLabel_, DUI_MSGTYPE_USER_DISCONNECTED);
    services_->TryFixConnections();
}

// ----- reconnect, disconnect, Wi-Fi pairing, pushed messages -----

void KestoPhoneHelperWnd::StartReconnectThread(bool onlyIfListed) {
    // Assigning to a std::thread that is still joinable calls std::terminate, so the earlier one
    // is let go first.
    if (reconnectThread_.joinable()) reconnectThread_.detach();  // the earlier one runs on, without this object
    // The work captures copies and no this, since a detached thread can outlive the window. The
    // shared lock is the one reconnect2Phone uses too.
    reconnectThread_ = std::thread(platform::CountedWork([services = services_, lock = reconnectLock_,
                                                          window = HWND(postTarget_), onlyIfListed] {
        RunReconnectPhone(*services, *lock, window, onlyIfListed);
    }));
}

// Runs the reconnect on the calling thread and returns only when it is done, unlike
// StartReconnectThread.
void KestoPhoneHelperWnd::reconnect2Phone() { RunReconnectPhone(*services_, *reconnectLock_, postTarget_); }

void KestoPhoneHelperWnd::OnDisconnectRequest() {
    KLOG_DEBUG("begin to process the WM_DEVICE_BREAK message......");
    services_->DisconnectAll();
    services_->RemoveFirstDevice();
}

void KestoPhoneHelperWnd::OnServerLocation(std::string host, int32_t port) {
    KLOG_DEBUG("WIFI server location is success......");
    // Address and type are stored before the message is posted, so they are in place when its
    // handler asks for the sockets to be started.
    services_->SetAddress(host, port);
    services_->SetConnectionType(connection::kConnectionTypeWifi);
    PostToSelf(WM_START_WIFI_CONNECTION, 0);
}

void KestoPhoneHelperWnd::OnServerLocationFailed() { KLOG_ERROR("failed to get server location of WIFI!"); }

void KestoPhoneHelperWnd::OnWifiConnectionStart() {
    KLOG_DEBUG("recevied the WM_START_WIFI_CONNECTION message......");
    PostToSelf(ASYNC_UM_CLOSE_CONNECT_WIZARD, 0);
    // Has to be posted before ShowConnectingDialog, which blocks: the modal loop dispatches it,
    // and the sockets start while the dialog is showing. Posted afterwards, it would wait until
    // the dialog had closed.
    PostToSelf(WM_SOCKET_CONNECTION_EVENT, SOCKET_START_CONNECTIONS);
    ShowConnectingDialog(true);
}

void KestoPhoneHelperWnd::OnDeviceMessage(const connection::DeviceMessage& message) {
    switch (message.type) {
        case 1:
            // The message is only borrowed for this call, so a copy of its own travels to the UI
            // thread.
            PostToUiWindow(postTarget_, ASYNC_UM_BATTERY_INFO, 0, std::make_unique<connection::DeviceMessage>(message));
            break;
        case 2:
            services_->RunDetached([services = services_, window = HWND(postTarget_)] { RunUserDisconnect(*services, window); });
            break;
        case 3:
        case 4:
        case 5: services_->OnPhoneAppAnswer(message.type); break;
        default: break;
    }
}

// ----- the pages' connection notifications -----

void KestoPhoneHelperWnd::OnUserDisconnected(TNotifyUI&) {
    NotifyDownloadDialog(DUI_MSGTYPE_USER_DISCONNECTED);
    if (CControlUI* way = m_PaintManager.FindControl(L"ConnectWayImage")) {
        way->SetBkImage(L"device_connecttype_usb.png");
        way->SetVisible(true);
    }
    services_->SetConnectionType(connection::kConnectionTypeNone);
    services_->SetSwitchingToUsb(false);
    if (CControlUI* type = m_PaintManager.FindControl(L"ConnectType")) {
        type->SetBkImage(L"connect_type_usb.png");
        type->SetVisible(true);
    }
    // Repeated here although ResetConnectionUI sets the same caption, because OnAllChannelsClosed
    // sends this notification without touching the label or the buttons.
    if (statusLabel_) statusLabel_->SetText(kReconnect);
    if (btnConnectPhone_) btnConnectPhone_->SetText(kReconnect);
    ShowBothConnectButtons();
    SetConnectButtonsEnabled(true);
    HideBadges();
    services_->ReloadDownloadTasks("game");
    services_->ReloadDownloadTasks("software");
}

void KestoPhoneHelperWnd::OnUserConnected(TNotifyUI&) {
    NotifyDownloadDialog(DUI_MSGTYPE_USER_CONNECTED);
    if (CControlUI* way = m_PaintManager.FindControl(L"ConnectWayImage")) {
        way->SetBkImage(L"device_connecttype_triangle.png");
        way->SetVisible(true);
    }
    if (CControlUI* type = m_PaintManager.FindControl(L"ConnectType")) {
        // Every type other than Wi-Fi, including none, gets the USB picture.
        const bool wifi = services_->ConnectionType() == connection::kConnectionTypeWifi;
        type->SetBkImage(wifi ? L"connect_type_wifi.png" : L"connect_type_usb.png");
        type->SetVisible(true);
    }
}

}  // namespace kesto::shell
