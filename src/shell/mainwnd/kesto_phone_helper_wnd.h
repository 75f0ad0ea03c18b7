#pragma once
// The program's one top-level window, built from "main.xml": the title band with the five page
// tabs and the phone connection display, the page tabs below it, and the receiving end of the
// program's message bus. It turns the USB device manager's and the phone link's events into the
// connection display, starts the workers that bring the link up, reconnect it or tear it down, and
// takes the Wi-Fi pairing endpoint's result and the phone's pushed messages.
//
// The object is made with new; its window deletes it when it is gone (OnFinalMessage). The entry
// point builds it and shows it with CreateMainWindow:
//
//     auto* window = new KestoPhoneHelperWnd(MakeProgramMainWindowServices(), hooks);
//     AppContext::GetInstance()->SetMainWindow(window);
//     if (!window->CreateMainWindow()) { /* failed: the window object is gone */ }
//
// Workers never touch controls: they post the control changes back (ASYNC_UM_CONNECTION_CONTROLS).

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "connection/socket/device_messages.h"
#include "connection/wifi/kesto_http_server.h"
#include "foundation/records/download_task_info.h"
#include "platform/ui/UIlib.h"
#include "shell/app/app_context.h"
#include "shell/controls/float_wnd.h"
#include "shell/dragdrop/ole_drop_target_ex.h"
#include "shell/mainwnd/main_window_hooks.h"
#include "shell/mainwnd/main_window_relay.h"
#include "shell/mainwnd/main_window_services.h"

namespace kesto::shell {

class ConnectingDialog;

class KestoPhoneHelperWnd : public DuiLib::WindowImplBase,
                            public IStatusListener,
                            public IDownloadTaskStatusHandler,
                            public DuiLib::ReceiverImpl<int, DuiLib::ContextMenuParam>,
                            public connection::IDeviceMessagesListener,
                            public connection::IWindowsMessageHandler,
                            public connection::IWifiServerLocationRequestHandlerCallback,
                            public IMainWindowQueries {
public:
    static constexpr int kWidth = 962;
    static constexpr int kHeight = 632;

    // Registers with the managers and makes the Wi-Fi pairing endpoint (started at "windowinit").
    KestoPhoneHelperWnd(std::shared_ptr<IMainWindowServices> services, MainWindowHooks hooks = {});
    // Unregisters from the managers and waits for the kept reconnect thread.
    ~KestoPhoneHelperWnd() override;

    // Creates the window titled "Kesto手机助手" (962 x 632, centred, resizable, not maximised by
    // the window manager, with the program's icon) and shows it. On failure the object is deleted
    // and 0 returned.
    DuiLib::HWND CreateMainWindow();

    DuiLib::LPCTSTR GetWindowClassName() const override { return L"KestoPhoneHelperWnd"; }
    DuiLib::UINT GetClassStyle() const override { return DuiLib::CS_DBLCLKS; }
    void OnFinalMessage(DuiLib::HWND hWnd) override;
    void InitWindow() override;
    DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR pstrClass) override;
    DuiLib::LRESULT OnClose(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam, DuiLib::BOOL& bHandled) override;
    DuiLib::LRESULT OnDestroy(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam, DuiLib::BOOL& bHandled) override;
    DuiLib::LRESULT OnNcHitTest(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam, DuiLib::BOOL& bHandled) override;
    DuiLib::LRESULT OnSysCommand(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam, DuiLib::BOOL& bHandled) override;
    // Once shaped, the window keeps its shape at every size (maximised, restored, resized).
    DuiLib::LRESULT OnSize(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam, DuiLib::BOOL& bHandled) override;
    DuiLib::LRESULT HandleCustomMessage(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam, DuiLib::BOOL& bHandled) override;
    DuiLib::LRESULT MessageHandler(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam, bool& bHandled) override;

    // Selects the page at `index` of "MainContentPanelTabs" unless it is the current one.
    void SelectMainTab(int index);
    // The download manager dialog's window when it exists and is visible, else 0.
    DuiLib::HWND GetVisibleDownloadDialog() const;

    // The connection display.
    void SetConnectionStatusText(const std::wstring& text);
    void ResetConnectionUI(const std::wstring& reason);
    void ShowConnectingDialog(bool show);
    void SetConnectingText(const std::wstring& text);
    // Reconnects the first phone by USB, or asks for the USB connection wizard without one. One
    // runs at a time; a second call while one runs returns at once.
    void reconnect2Phone();

    // IStatusListener: the menu window is gone.
    void ResetStatus() override;
    // IDeviceMessagesListener (a link thread).
    void OnDeviceMessage(const connection::DeviceMessage& message) override;
    // IWindowsMessageHandler (any thread): what the relay does; the managers are given the relay.
    void PostWindowMessage(uint32_t message, int32_t wParam, intptr_t lParam) override;
    void PostWindowMessage(uint32_t message, int32_t wParam, connection::WindowPayload payload) override;
    // IWifiServerLocationRequestHandlerCallback (the pairing endpoint's threads).
    void OnServerLocation(std::string host, int32_t port) override;
    void OnServerLocationFailed() override;
    // IMainWindowQueries
    bool IsDownloadManagerDialogVisible() const override { return GetVisibleDownloadDialog() != 0; }
    void ClearNoticeFlag() override { appNoticeOpen_ = false; }

    // The context-menu receiver: the connection menu's "disconnect" and the songs' menu items.
    bool Receive(DuiLib::ContextMenuParam param) override;

    // IDownloadTaskStatusHandler (the download manager's threads): posts only.
    void OnTaskCreated(const DownloadTaskInfo& task) override;
    void OnTaskWaiting(const DownloadTaskInfo& task) override;
    void OnTaskStarted(const DownloadTaskInfo& task) override;
    void OnTaskProgress(const DownloadTaskInfo& task) override;
    void OnTaskSize(const DownloadTaskInfo&) override {}
    void OnTaskSucceeded(const DownloadTaskInfo& task) override;
    void OnTaskFailed(const DownloadTaskInfo& task) override;
    void OnTaskStatusChanged(const DownloadTaskInfo& task) override;
    void OnTaskCanceled(const DownloadTaskInfo& task) override;
    void OnUpdateAppIcon(const DownloadTaskInfo&) override {}

    // The title band's download display.
    // Picks the next downloading task (the first with `restart`) and posts it to be shown.
    void RefreshDownloadingText(bool restart);
    // Shows a task in "btnDownloadTasks" (null hides it).
    void ShowDownloadProgress(const DownloadTaskInfo* task);
    void UpdateDownloadCountBadge();
    // Opens the download manager dialog modally (show) unless it is open, or closes it.
    void ToggleDownloadDialog(bool show);
    // Hands the open download dialog the window's connection notification.
    void NotifyDownloadDialog(DuiLib::LPCTSTR type);
    void ShowDownloadManager(bool show) { ToggleDownloadDialog(show); }

protected:
    DuiLib::CDuiString GetSkinFolder() override { return L"skins\\green\\"; }
    DuiLib::CDuiString GetSkinFile() override { return L"main.xml"; }

private:
    void FindControls();
    void OnWindowInit(DuiLib::TNotifyUI& msg);
    // User commands.
    void OnClick(DuiLib::TNotifyUI& msg) override;
    void OnSelectChanged(DuiLib::TNotifyUI& msg);
    void OnGifEvent(DuiLib::TNotifyUI& msg);
    // A control's focus notices; the window's own focus messages keep the base's handlers.
    using DuiLib::WindowImplBase::OnKillFocus;
    using DuiLib::WindowImplBase::OnSetFocus;
    void OnKillFocus(DuiLib::TNotifyUI& msg);
    void OnSetFocus(DuiLib::TNotifyUI& msg);
    void OnStatusLabelClick();
    void ToggleMainMenu(DuiLib::CControlUI* button);
    void ToggleUserInfo(DuiLib::CControlUI* button);
    void CloseMainMenu();
    void CloseUserInfo();
    void OpenConnectionMenu();
    void HideDisconnectItem();
    void SwitchSkin();
    void ShowSignIn();
    void OpenCloudDialog(bool backup);
    void OnMainMenuCommand(DuiLib::WPARAM command);
    // The bus's notices and dialogs.
    bool OnNoticeMessage(DuiLib::UINT uMsg);
    void OnUpdateOffered();
    void OnUpdateDownloaded();
    void ShowMessagePopup(const wchar_t* text);
    void AskIgnoringTheAnswer(const wchar_t* text);
    void ShowAppNotice();
    void OnFileManagerEvent(DuiLib::WPARAM code, DuiLib::BOOL& handled);
    void OnAccountState(DuiLib::WPARAM code, DuiLib::LPARAM lParam);
    void OnDownloadStatus(DuiLib::WPARAM code, DuiLib::LPARAM lParam);
    void ShowSignedInUser(const std::string& shown);
    void ShowSignedOut();
    void SelectLaunchItem(int item);
    // The download display's tick on the kit's clock.
    void ArmDownloadTick();
    void PlayDownloadAnimation();
    bool OnDownloadTimer(DuiLib::WPARAM timer);
    bool OnCloseRetryTimer(DuiLib::WPARAM timer);
    // Input the window takes while a modal dialog disables it: the mouse on its close button.
    bool TakesInputWhileDisabled(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam);
    void OnDownloadTick();
    void PostShownTask(const DownloadTaskInfo& task);
    void ShapeMainWindow();
    void OnUserConnected(DuiLib::TNotifyUI& msg);
    void OnUserDisconnected(DuiLib::TNotifyUI& msg);
    void SwapMaximiseButtons(bool maximised);

    // The connection display.
    DuiLib::LRESULT OnDeviceStateMessage(DuiLib::WPARAM code, DuiLib::LPARAM lParam, DuiLib::BOOL& bHandled);
    DuiLib::LRESULT OnSocketConnectionMessage(DuiLib::WPARAM code, DuiLib::LPARAM lParam);
    void OnDeviceAttached();
    void OnDeviceReady();
    void OnDeviceRemoved();
    void OnDeviceOffline();
    void OnConnectionError();
    void OnDeviceUnauthorized();
    void OnDeviceError(DuiLib::LPARAM lParam);
    void OnAllChannelsConnected();
    void OnAllChannelsClosed();
    void OnChannelFailed(const std::string* channel);
    void StartSocketsThread();
    void StartReconnectThread(bool onlyIfListed = false);
    void OnConnectionControls(DuiLib::WPARAM change);
    void BeginConnectingUI();
    void CloseConnectingDialog();
    void RunConnectingDialog();
    // The open connecting dialog; null when none is open or its window has gone (it deleted itself).
    ConnectingDialog* LiveConnectingDialog();
    void ShowBothConnectButtons();
    void HideBadges();
    void SetControlVisible(DuiLib::CControlUI* control, bool visible);
    void SetConnectButtonsEnabled(bool enabled);
    void OnWifiConnectionStart();
    void OnDisconnectRequest();

    void OnSecondInstance();
    void PostToSelf(uint32_t message, int32_t wParam, intptr_t lParam = 0);

    static constexpr DuiLib::NotifyEntry<KestoPhoneHelperWnd> kHandlers[] = {
        {DuiLib::DUI_MSGTYPE_WINDOWINIT, L"", &KestoPhoneHelperWnd::OnWindowInit},
        {DuiLib::DUI_MSGTYPE_USER_CONNECTED, L"", &KestoPhoneHelperWnd::OnUserConnected},
        {DuiLib::DUI_MSGTYPE_USER_DISCONNECTED, L"", &KestoPhoneHelperWnd::OnUserDisconnected},
        {DuiLib::DUI_MSGTYPE_SELECTCHANGED, L"", &KestoPhoneHelperWnd::OnSelectChanged},
        {DuiLib::DUI_MSGTYPE_GIFBUTTON, L"", &KestoPhoneHelperWnd::OnGifEvent},
        {DuiLib::DUI_MSGTYPE_KILLFOCUS, L"", &KestoPhoneHelperWnd::OnKillFocus},
        {DuiLib::DUI_MSGTYPE_SETFOCUS, L"", &KestoPhoneHelperWnd::OnSetFocus},
    };

    std::shared_ptr<IMainWindowServices> services_;
    MainWindowHooks hooks_;
    // The window the relay and the workers post to (0 before the window exists and once it is gone).
    std::atomic<DuiLib::HWND> postTarget_{0};
    MainWindowRelay* const relay_ = MainWindowRelay::Make();
    // Cleared when the object goes, for a modal loop still running under it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Turns drags over the window into the drag messages for the pages (registered in InitWindow).
    COleDropTargetEx dropTarget_;

    DuiLib::CControlUI* statusLabel_ = nullptr;
    DuiLib::CControlUI* notificationError_ = nullptr;
    DuiLib::CControlUI* btnConnectPhone_ = nullptr;
    DuiLib::CControlUI* btnWifiConnectPhone_ = nullptr;
    DuiLib::CTabLayoutUI* mainTabs_ = nullptr;
    DuiLib::CControlUI* launchPanel_ = nullptr;
    DuiLib::CControlUI* downloadTasks_ = nullptr;
    DuiLib::CControlUI* downloadManagerButton_ = nullptr;
    DuiLib::CControlUI* downloadCount_ = nullptr;
    DuiLib::CControlUI* downloadAnimation_ = nullptr;
    DuiLib::CControlUI* versionLabel_ = nullptr;
    DuiLib::CControlUI* upgradeCount_ = nullptr;
    DuiLib::CControlUI* unreadSms_ = nullptr;

    bool phoneAttached_ = false;
    std::shared_ptr<std::atomic<bool>> socketsStarting_ = std::make_shared<std::atomic<bool>>(false);
    std::wstring connectingText_;
    ConnectingDialog* connectingDialog_ = nullptr;
    DuiLib::HWND connectingDialogWnd_ = 0;
    FloatWnd* menuWindow_ = nullptr;
    DuiLib::CWindowWnd* userInfoWindow_ = nullptr;
    DuiLib::HWND userInfoWnd_ = 0;
    // The download manager dialog while its modal loop runs.
    DuiLib::CWindowWnd* downloadDialog_ = nullptr;
    // The task shown in the title band: its id is read by the download threads, so both sit
    // behind the mutex.
    mutable std::mutex shownTaskMutex_;
    std::string shownTaskId_;
    DownloadTaskInfo shownTask_;
    bool downloadTickArmed_ = false;
    std::atomic<bool> downloadAnimationRequested_{false};
    bool messagePopupOpen_ = false;
    std::atomic<bool> appNoticeOpen_{false};
    std::shared_ptr<std::mutex> reconnectLock_ = std::make_shared<std::mutex>();
    std::thread reconnectThread_;
};

}  // namespace kesto::shell
