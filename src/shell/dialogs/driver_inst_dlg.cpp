/*
 * Messages posted by the DriverDownloader's workers drive this dialog, so its controls change only
 * in window handlers and never from a worker. MessageHandler turns each message into one step: the
 * query leads to StartDownload, or straight to StartInstall when a package is already on disk, and
 * the install result ends the run. A failure at any stage goes through ShowRetry, and the retry
 * button leads back to StartQuery with the same downloader.
 */
#include "shell/dialogs/driver_inst_dlg.h"

#include "connection/bus/window_messages.h"
#include "platform/os/encoding.h"
#include "shell/app/post_helpers.h"
#include "shell/dialogs/driver_downloader.h"

namespace kesto::shell {

using namespace DuiLib;

namespace {

DriverInstDlg* g_current = nullptr;  // touched on the UI thread only

// Room for the install failure text, the longest message this dialog shows.
constexpr int kInstallFailureTextHeight = 38;

// Returns null for a reason outside 0 to 2, and the caller then leaves the status text as it was.
const wchar_t* QueryFailureText(WPARAM reason) {
    switch (reason) {
    case 0: return L"获取驱动信息失败，请检查网络!";
    case 1: return L"服务器返回信息错误!";
    case 2: return L"没有适合该手机的驱动程序可以下载，请自行安装驱动!";
    default: return nullptr;
    }
}

using platform::Utf8;

}  // namespace

DriverInstDlg::DriverInstDlg(std::wstring productId, std::wstring vendorId)
    : productId_(std::move(productId)), vendorId_(std::move(vendorId)) {
    // The newcomer asks the open dialog to close, then takes its place as the current one.
    if (g_current) g_current->Close(1);
    g_current = this;
}

DriverInstDlg::~DriverInstDlg() {
    if (downloader_) downloader_->Stop();
    // A replaced dialog can be destroyed after its successor has registered, so it clears the
    // pointer only when it is still its own.
    if (g_current == this) g_current = nullptr;
}

DriverInstDlg* DriverInstDlg::GetCurrent() { return g_current; }

UINT DriverInstDlg::Run(HWND parent) {
    constexpr DWORD kStyle = WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU;
    if (!Create(parent, L"DriverInstDlg", kStyle, 0, 0, 0, 0, 0)) return 0;  // the dialog is gone with its window
    CenterWindow();
    // Made only after Create because the downloader posts to this window's handle. Its constructor
    // takes the vendor ID first, while StartQuery and this dialog's constructor take the product
    // ID first.
    downloader_ = std::make_shared<DriverDownloader>(GetHWND(), vendorId_, productId_);
    // The query may start before the modal loop runs: its answer is a posted message, which waits
    // in the queue until ShowModal fetches it.
    StartQuery();
    return ShowModal();
}

void DriverInstDlg::InitWindow() {
    statusText_ = m_PaintManager.FindControl(L"status_text");
    progressArea_ = m_PaintManager.FindControl(L"progress_area");
    progressNum_ = m_PaintManager.FindControl(L"progress_num");
    progressBar_ = m_PaintManager.FindControlAs<CProgressUI>(L"progress_bar");
    resetButton_ = m_PaintManager.FindControlAs<CButtonUI>(L"resetbtn");
    errorIcon_ = m_PaintManager.FindControl(L"error_icon");
    if (resetButton_) resetButton_->SetVisible(false);
}

void DriverInstDlg::StartQuery() {
    if (downloader_) downloader_->StartQuery(Utf8(productId_), Utf8(vendorId_));
}

void DriverInstDlg::Notify(TNotifyUI& msg) {
    if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
    // The retry button is known by pointer, not by name. When the skin lacks it, the pointer is
    // null and cannot match, as a null sender was turned away above.
    if (msg.pSender->GetName() == L"closebtn") Close(0);
    else if (msg.pSender == resetButton_) Retry();
}

LRESULT DriverInstDlg::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
    bHandled = true;
    switch (uMsg) {
    case WM_DRIVER_QUERY_FAILED: ShowQueryFailure(wParam); break;
    case WM_DRIVER_DOWNLOAD_START: StartDownload(); break;
    case WM_DRIVER_DOWNLOAD_PROGRESS: ShowProgress(wParam); break;
    case WM_DRIVER_DOWNLOAD_FAILED: ShowDownloadFailure(); break;
    case WM_DRIVER_FILE_READY: StartInstall(); break;
    case WM_DRIVER_INSTALL_RESULT: ShowInstallResult(wParam); break;
    default: return KestoBasePopupDialog::MessageHandler(uMsg, wParam, lParam, bHandled);
    }
    return 0;
}

void DriverInstDlg::ShowRetry(const wchar_t* buttonText) {
    if (progressArea_) progressArea_->SetVisible(false);
    if (errorIcon_) errorIcon_->SetVisible(true);
    if (resetButton_) {
        resetButton_->SetText(buttonText);
        resetButton_->SetVisible(true);
    }
}

void DriverInstDlg::ShowQueryFailure(WPARAM reason) {
    // An unknown reason still gets the retry button and the report below, only without a new text.
    if (const wchar_t* text = QueryFailureText(reason); text && statusText_) statusText_->SetText(text);
    ShowRetry(L"重新下载");
    connection::ReportErrorToServer(101, "failed to query driver");
}

void DriverInstDlg::StartDownload() {
    if (progressBar_) progressBar_->SetValue(0);
    if (statusText_) statusText_->SetText(L"正在下载手机驱动，请稍候...");
    if (downloader_) downloader_->getUpdateFile();
}

void DriverInstDlg::ShowProgress(WPARAM percent) {
    // WPARAM is unsigned, so a negative percentage would arrive as a huge number and be dropped
    // here too; 100 still passes.
    if (percent > 100) return;
    if (progressNum_) progressNum_->SetText((std::to_wstring(percent) + L"%").c_str());
    if (progressBar_) progressBar_->SetValue(static_cast<int>(percent));
}

void DriverInstDlg::ShowDownloadFailure() {
    if (statusText_)
        statusText_->SetText(L"{b}驱动下载失败：{/b} 网络不给力，请检查网线插口， 或者稍后再尝试连接手机。");
    ShowRetry(L"重新下载");
    connection::ReportErrorToServer(101, "failed to download driver");
}

void DriverInstDlg::StartInstall() {
    // A package found on disk gets here without any progress message, so the bar is filled here.
    if (progressBar_) progressBar_->SetValue(100);
    if (statusText_) statusText_->SetText(L"正在安装驱动，请稍候...");
    if (downloader_) downloader_->InstallDriver();
}

// 1 installed; 0 (no installer ran) and 2 (the installer reported failure) both leave the dialog
// open with the failure text and a retry button.
void DriverInstDlg::ShowInstallResult(WPARAM result) {
    if (result == 1) {
        PostToMainWindow(WM_DRIVER_INSTALLED, 0, 0);
        Close(1);
        return;
    }
    // Any other result changes nothing on screen, and the dialog stays open.
    if (result != 0 && result != 2) return;
    if (statusText_) {
        statusText_->SetFixedHeight(kInstallFailureTextHeight);
        statusText_->SetText(L"{b}驱动安装失败：{/b} 已下载驱动因异常情况使安装失败了，"
                             L"建议您先退出程序，登录到手机厂家的官方网站下载对应的手机驱动程序并安装。");
    }
    ShowRetry(L"重试");
}

// Undoes what ShowRetry did to the controls, then starts from the query whichever step failed, so
// the package is chosen afresh even after a failed install.
void DriverInstDlg::Retry() {
    if (resetButton_) resetButton_->SetVisible(false);
    if (errorIcon_) errorIcon_->SetVisible(false);
    if (progressBar_) progressBar_->SetValue(0);
    if (progressArea_) progressArea_->SetVisible(true);
    StartQuery();
}

}  // namespace kesto::shell
