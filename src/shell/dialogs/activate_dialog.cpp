/*
 * Sends the user to the passport site from the login_passport button and leaves other
 * notifications to NoticeDialog. The address comes from the cloud settings and is passed on only
 * when it parses as https with a host; otherwise it is empty, and OpenPassportSite logs an error
 * and opens nothing.
 */
#include "shell/dialogs/activate_dialog.h"

#include "cloud/settings/cloud_settings.h"
#include "connection/bus/window_message_ids.h"
#include "foundation/log.h"
#include "platform/desktop/desktop_services.h"
#include "shell/app/post_helpers.h"

#include <Poco/Exception.h>
#include <Poco/URI.h>

namespace kesto::shell {

namespace {
constexpr const wchar_t* kActivateButtons[] = {L"closebtn"};
}  // namespace

std::span<const wchar_t* const> ActivateDialog::ClosingButtons() const { return kActivateButtons; }

std::wstring ActivateDialog::PassportAddress() {
    const std::string host = kesto::cloud::GetCloudSettings().passportWebHost;
    // Poco throws on text it cannot parse; the exception is dropped and the empty result below
    // stands for it.
    try {
        const Poco::URI uri(host);
        if (uri.getScheme() == "https" && !uri.getHost().empty()) return DuiLib::Utf8ToWide(uri.toString());
    } catch (const Poco::Exception&) {
    }
    return {};
}

void ActivateDialog::Notify(DuiLib::TNotifyUI& msg) {
    if (msg.sType == DuiLib::DUI_MSGTYPE_CLICK && msg.pSender && msg.pSender->GetName() == L"login_passport") {
        OpenPassportSite();
        // Closing and posting happen whether or not a site was opened.
        Close(1);
        PostToMainWindow(kesto::ASYNC_UM_SHOW_ERROR_DIALOG, 0, 0);
        return;
    }
    NoticeDialog::Notify(msg);
}

void ActivateDialog::OpenPassportSite() {
    const std::wstring address = PassportAddress();
    if (address.empty()) {
        KLOG_ERROR("the passport site is not an https address; nothing is opened");
        return;
    }
    kesto::platform::Desktop().Open(address);
}

}  // namespace kesto::shell
