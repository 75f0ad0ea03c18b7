// The summary page's screenshots: capture, play, save, copy to the clipboard, the phone's frame
// and what the workers post back.

#include <ctime>
#include <memory>

#include "connection/adb/adb_device.h"
#include "foundation/folders/app_folders.h"
#include "foundation/log.h"
#include "pages/myphone/my_phone_services.h"
#include "pages/myphone/my_phone_sum_ui.h"
#include "pages/myphone/screenshot_rules.h"
#include "platform/desktop/desktop_services.h"
#include "platform/os/encoding.h"
#include "platform/ui/ui_clipboard.h"

namespace kesto::pages {

using namespace DuiLib;

namespace {

constexpr UINT kScreenshotInfoTimer = 20;
constexpr UINT kScreenshotInfoMs = 3000;

// The phone's screenshot folder (UTF-8, with its trailing separator); empty without a phone.
std::string ScreenshotFolder(const std::string& serial) {
    if (serial.empty()) return {};
    std::string folder = WideToUtf8(GetDeviceScreenshotFolder(serial));
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

void MyPhoneSumUI::CaptureScreen(const std::string& savePath, bool includeShell) {
    const std::string serial = MyPhoneServices().CurrentSerial();
    const std::string folder = ScreenshotFolder(serial);
    if (folder.empty()) return;
    m_screenshots.Capture(CaptureJob{serial, folder + NewScreenshotFileName(), savePath, includeShell, m_shell});
}

void MyPhoneSumUI::StartPlayScreen() {
    const std::string serial = MyPhoneServices().CurrentSerial();
    const std::string folder = ScreenshotFolder(serial);
    if (folder.empty()) return;
    m_screenshots.StartPlay(PlayJob{serial, folder, PlayIntervalFor(WideToUtf8(m_screenshotPath))});
}

void MyPhoneSumUI::OnRefreshClick(TNotifyUI&) { CaptureScreen("", false); }

void MyPhoneSumUI::OnPlayClick(TNotifyUI&) {
    if (m_screenshots.IsPlaying()) {
        ResetPlayButton();
        return;
    }
    if (m_controls.playBtn) {
        m_controls.playBtn->SetText(L"停止");
        m_controls.playBtn->SetBkImage(L"btn_screen_stop.png");
    }
    m_screenshots.MarkPlaying();  // as the button shows, also when no player starts
    StartPlayScreen();
}

void MyPhoneSumUI::OnSaveClick(TNotifyUI&) { SaveScreenshot(); }

void MyPhoneSumUI::SaveScreenshot() {
    platform::SaveFileRequest request;
    request.folder = platform::Desktop().PicturesFolder();
    request.defaultName = NextScreenshotSaveName(std::time(nullptr));
    request.defaultExtension = L"png";
    request.filters = L"PNG(*.png)|*.png||";
    request.askOverwrite = true;
    if (std::optional<std::wstring> chosen = platform::Desktop().SaveFile(0, request))
        CaptureScreen(WideToUtf8(*chosen), m_includeShell);
}

void MyPhoneSumUI::OnCopyClick(TNotifyUI&) { CopyScreenshot(); }

void MyPhoneSumUI::CopyScreenshot() {
    if (m_screenshotPath.empty()) return;
    if (Clipboard().SetImageFile(WideToUtf8(m_screenshotPath))) ShowScreenshotInfo(L"已保存至剪贴板");
}

// A worker joined at a disconnection may have posted just before: what it found is not shown once
// the phone has gone.
void MyPhoneSumUI::OnScreenshotReady(WPARAM, LPARAM lParam) {
    std::unique_ptr<std::wstring> file = TakePayload<std::wstring>(lParam);
    if (file && m_connected) UpdateScreenshot(*file);
}

void MyPhoneSumUI::OnScreenshotNotice(WPARAM, LPARAM lParam) {
    std::unique_ptr<std::wstring> text = TakePayload<std::wstring>(lParam);
    if (text && m_connected) ShowScreenshotInfo(*text);
}

void MyPhoneSumUI::UpdateScreenshot(const std::wstring& file) {
    KLOG_DEBUG("start to update screenshot...");
    m_screenshotPath = file;
    if (m_controls.screenshot) m_controls.screenshot->SetBkImage(m_screenshotPath.c_str());
    KLOG_DEBUG("updating screenshot is end.");
}

void MyPhoneSumUI::ShowScreenshotInfo(const std::wstring& text) {
    if (!m_pManager) return;
    m_pManager->KillTimer(this, kScreenshotInfoTimer);
    if (!m_controls.screenshotInfo) return;
    m_controls.screenshotInfo->SetText(text.c_str());
    m_controls.screenshotInfo->SetVisible(true);
    m_pManager->SetTimer(this, kScreenshotInfoTimer, kScreenshotInfoMs);
}

void MyPhoneSumUI::ApplyPhoneShell(const connection::DeviceShellInfo& shell) {
    if (m_controls.shell) m_controls.shell->SetBkImage(shell.path.c_str());
    const std::string picturePath = CPaintManagerUI::ResolvePath(shell.path.c_str());
    m_shell = PhoneShellFrame{picturePath, shell.x, shell.y};
    const std::shared_ptr<TImageInfo> picture = CRenderEngine::LoadImage(picturePath);
    if (!picture) {
        KLOG_ERROR("load the shellImg failed!");
        return;
    }
    if (m_controls.shell)
        m_controls.shell->SetInset(RECT{shell.x, shell.y, picture->nX - shell.x - shell.width, picture->nY - shell.y - shell.height});
}

}  // namespace kesto::pages
