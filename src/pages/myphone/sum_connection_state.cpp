// What the summary page shows with and without a phone.

#include "pages/myphone/my_phone_services.h"
#include "pages/myphone/my_phone_sum_ui.h"

namespace kesto::pages {

using namespace DuiLib;

void MyPhoneSumUI::ShowDisconnected() {
    // Blocks until the workers have ended, so none of them is still grabbing from the phone or
    // posting while the page is reset.
    m_screenshots.StopAll();
    SumControls& c = m_controls;
    for (CProgressUI* progress : {c.phoneMemProgress, c.sdCardProgress})
        if (progress) progress->SetValue(0);
    if (c.phoneMemText) c.phoneMemText->SetText(L"USB储存器[0MB/0MB]");
    if (c.sdCardText) c.sdCardText->SetText(L"SD卡[0MB/0MB]");
    if (c.screenshot) c.screenshot->SetBkImage(L"default_screen.png");
    for (CControlUI* storage : {c.phoneMem, c.sdCard})
        if (storage) storage->SetVisible(false);
    if (c.phoneName) c.phoneName->SetText(L"手机信息");
    if (c.phoneAbout) c.phoneAbout->SetEnabled(false);
    if (c.gotoAppCenterLayout) c.gotoAppCenterLayout->SetVisible(true);
    ResetPlayButton();
}

void MyPhoneSumUI::ShowConnected() {
    if (m_controls.gotoAppCenterLayout) m_controls.gotoAppCenterLayout->SetVisible(false);
    RequestPhoneInfo();
    const bool wifi = MyPhoneServices().IsWifiConnection();
    // Over Wi-Fi no screen is grabbed: the capture and copy buttons are disabled and a placeholder
    // picture stands in. On another connection a first capture fills the view and both buttons are
    // enabled.
    if (!wifi) CaptureScreen("", false);
    for (CControlUI* button : {static_cast<CControlUI*>(m_controls.captureBtn), static_cast<CControlUI*>(m_controls.copyBtn)})
        if (button) button->SetEnabled(!wifi);
    if (wifi && m_controls.screenshot) m_controls.screenshot->SetBkImage(L"WIFI_default_screen.png");
}

void MyPhoneSumUI::ResetPlayButton() {
    // Only clears the flag and does not wait for the player, which may still finish its frame. It
    // comes before the null test, so play stops even when the skin has no play button.
    m_screenshots.StopPlay();
    if (!m_controls.playBtn) return;
    m_controls.playBtn->SetText(L"播放");
    m_controls.playBtn->SetBkImage(L"btn_screen_play.png");
}

}  // namespace kesto::pages
