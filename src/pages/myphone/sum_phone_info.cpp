// The summary page's phone information: the request, the storage lines, the phone's name and
// properties, the battery icon and the details window.

#include <memory>

#include "connection/bus/window_message_ids.h"
#include "connection/socket/device_connection_manager.h"
#include "connection/socket/device_messages.h"
#include "connection/socket/request_command.h"
#include "foundation/log.h"
#include "foundation/text/text_convert.h"
#include "pages/myphone/my_phone_services.h"
#include "pages/myphone/my_phone_sum_ui.h"
#include "pages/myphone/phone_info_float_wnd.h"
#include "pages/myphone/phone_info_texts.h"
#include "shell/app/post_helpers.h"

namespace kesto::pages {

using namespace DuiLib;

namespace {

// Subtracted from the left edge of the phoneAbout control when OpenPhoneDetails places the window.
constexpr int kDetailsLeftShift = 7;

// Without a value the line is hidden and its text and bar keep their old contents, which the next
// value overwrites. With used "2G" and total "8G" the text becomes the title followed by "2G/8G".
// Each control may be null and is then skipped.
void ShowStorageLine(CControlUI* line, CControlUI* text, CProgressUI* progress, const wchar_t* title,
                     const std::optional<StorageUsage>& usage) {
    if (line) line->SetVisible(usage.has_value());
    if (!usage) return;
    if (text) text->SetText((title + usage->used + L"/" + usage->total).c_str());
    if (progress) progress->SetValue(usage->percent);
}

}  // namespace

void MyPhoneSumUI::RequestPhoneInfo() {
    KLOG_DEBUG("start to request phone information...");
    connection::CCapGetPhoneInfoCommand request;
    connection::DeviceConnectionManager::getInstance().ExecuteCommand(&request, connection::kDefaultChannel);
}

// The message carries its own copy, so the caller's response may go away as soon as this returns.
// The controls are changed only later, when the main window's dispatch reaches OnPhoneProperties.
void MyPhoneSumUI::UpdatePhoneInfo(const connection::PhoneInfoResponse& response) {
    shell::PostToMainWindow(ASYNC_UM_PHONE_PROPERTIES, 0, std::make_unique<connection::PhoneInfoResponse>(response));
}

// The payload has the same type as in UpdatePhoneInfo; the message id alone decides that
// OnPhoneStorage reads the storage part of it.
void MyPhoneSumUI::UpdateStorageInfo(const connection::PhoneInfoResponse& response) {
    shell::PostToMainWindow(ASYNC_UM_PHONE_STORAGE, 0, std::make_unique<connection::PhoneInfoResponse>(response));
}

void MyPhoneSumUI::OnPhoneStorage(WPARAM, LPARAM lParam) {
    if (std::unique_ptr<connection::PhoneInfoResponse> response = TakePayload<connection::PhoneInfoResponse>(lParam))
        ShowStorage(*response);
}

void MyPhoneSumUI::ShowStorage(const connection::PhoneInfoResponse& response) {
    const std::optional<StorageUsage> phone = DescribeStorage(response.externalStorage);
    ShowStorageLine(m_controls.phoneMem, m_controls.phoneMemText, m_controls.phoneMemProgress, L"手机内存: ", phone);
    // This control repeats the used amount of the phone's memory and is emptied when that is
    // unknown, whereas the storage line above is hidden in that case.
    if (CControlUI* count = FindInWindow(L"ShotCutFilesCount")) count->SetText(phone ? phone->used.c_str() : L"");
    ShowStorageLine(m_controls.sdCard, m_controls.sdCardText, m_controls.sdCardProgress, L"SD卡: ",
                    DescribeStorage(response.sdStorage));
}

void MyPhoneSumUI::OnPhoneProperties(WPARAM, LPARAM lParam) {
    if (std::unique_ptr<connection::PhoneInfoResponse> response = TakePayload<connection::PhoneInfoResponse>(lParam))
        ShowPhoneProperties(response->properties);
}

void MyPhoneSumUI::ShowPhoneProperties(const connection::PhoneProperties& properties) {
    // Kept for OpenPhoneDetails, which hands these properties to the window it creates. It is
    // stored before any test below, so even a reply without a model updates it.
    m_phoneProperties = properties;
    IMyPhoneServices& services = MyPhoneServices();
    // While a current device exists, further property messages skip this block, so the device is
    // not created again and the three syncs are not restarted with every reply.
    if (!services.HasCurrentDevice()) {
        services.CreateCurrentDevice(AnsiToUnicode(properties.serialNo), AnsiToUnicode(properties.phoneModel));
        for (const char* sync : {"contacts", "sms", "applications"}) services.StartSync(sync);
    }
    // An empty model leaves the names shown earlier in place and reports nothing.
    if (!properties.phoneModel.empty()) {
        const std::wstring model = AnsiToUnicode(properties.phoneModel);
        if (m_controls.phoneName) m_controls.phoneName->SetText(model.c_str());
        if (CControlUI* status = FindInWindow(L"TextPhoneModel")) status->SetText(model.c_str());
        services.ReportPhone(properties);
    }
    if (m_controls.phoneAbout) {
        // DuiLib's SetVisible returns early when the state does not change, so going through false
        // makes the control update its layout even if it was already visible.
        m_controls.phoneAbout->SetVisible(false);
        m_controls.phoneAbout->SetVisible(true);
        m_controls.phoneAbout->SetEnabled(true);
    }
}

void MyPhoneSumUI::OnBattery(WPARAM, LPARAM lParam) {
    const std::unique_ptr<connection::DeviceMessage> message = TakePayload<connection::DeviceMessage>(lParam);
    // A missing payload and a header that yields no icon both end as null here, and the picture
    // and visibility from the previous message then stay.
    const wchar_t* icon = message ? BatteryIcon(message->header) : nullptr;
    if (!icon || !m_controls.charge) return;
    m_controls.charge->SetBkImage(icon);
    m_controls.charge->SetVisible(true);
}

void MyPhoneSumUI::OpenPhoneDetails() {
    // A set m_phoneInfoWnd means that a details window is open, so repeated clicks do not create a
    // second one.
    if (m_phoneInfoWnd || !m_controls.phoneAbout) return;
    RECT window{};
    GetWindowRect(MainWindow(), &window);
    const RECT& about = m_controls.phoneAbout->GetPos();
    // The control's position counts from the main window and is shifted to screen coordinates.
    // With the window at left 200 and top 100, and the control at left 50 and bottom 80, the place
    // starts at 243, 180 and reaches to the main window's right and bottom edges.
    const RECT place{window.left + about.left - kDetailsLeftShift, window.top + about.bottom, window.right, window.bottom};
    m_phoneInfoWnd = new PhoneInfoFloatWnd(place, m_phoneProperties);
    m_phoneInfoWnd->SetCloseListener(this);
}

void MyPhoneSumUI::ClosePhoneDetails() {
    // The member is cleared before closing, so a nested call finds null and does nothing. The
    // listener is detached before Close, which keeps the closing window from calling back into the
    // page.
    if (PhoneInfoFloatWnd* details = std::exchange(m_phoneInfoWnd, nullptr)) {
        details->SetCloseListener(nullptr);
        details->Close(1);
    }
}

}  // namespace kesto::pages
