/*
 * Connects pages to the passport login: it sends them the login state, signs the user out and runs
 * the login dialog. The plain functions do their work on the calling thread, while the Start and
 * Push variants wrap them in a loose thread so that the caller returns at once. State goes out
 * through SendLoginStateToPage, whether asked for or pushed.
 */
#include "webview/login_bridge.h"

#include "cloud/passport/login.h"
#include "connection/bus/window_message_ids.h"
#include "foundation/log.h"
#include "platform/os/threads.h"
#include "platform/web/runtime.h"
#include "shell/app/app_context.h"
#include "shell/app/post_helpers.h"
#include "shell/controls/popup_dialog_impl_base.h"
#include "shell/dialogs/login_dialog.h"
#include "webview/app_store_json.h"
#include "webview/page_messages.h"

namespace kesto::webview {

void SendLoginStateToPage(const CefRefPtr<CefBrowser>& browser, const std::string& name) {
    const kesto::cloud::CLogin& login = kesto::cloud::CLogin::GetInstance();
    // Read once, so that the flag and the user information in one message agree; the cached user
    // is fetched only when someone is signed in.
    const bool loggedIn = login.IsLoggedIn();
    SendTextToPage(browser, name,
                   BuildLoginStateJson(loggedIn, loggedIn ? login.GetCachedUserInfo() : std::nullopt));
}

void ReplyLoginState(const CefRefPtr<CefBrowser>& browser, const CefRefPtr<CefProcessMessage>&,
                     const std::string& name) {
    SendLoginStateToPage(browser, name);
}

bool SignOutCurrentUser() {
    // Zero is success. The main window is told only after that, so a failed sign-out leaves it
    // showing the old state.
    if (kesto::cloud::CLogin::GetInstance().Logout() != 0) {
        KLOG_DEBUG("failed to logout the current user!");
        return false;
    }
    kesto::shell::PostToMainWindow(kesto::WM_ACCOUNT_STATE, kesto::ACCOUNT_SIGNED_OUT, 0);
    return true;
}

bool RunLoginDialogTask(const CefRefPtr<CefBrowser>&, bool switchUser) {
    // The result of the sign-out is not consulted: the dialog opens either way.
    if (switchUser && kesto::cloud::CLogin::GetInstance().IsLoggedIn()) SignOutCurrentUser();
    // Stays -1 unless the dialog stores something else through the pointer it is given. Capturing
    // this local by reference relies on the call below waiting until the dialog is done.
    int result = -1;
    kesto::web::RunOnGtkThreadAndWait([&result] {
        const DuiLib::HWND owner = DuiLib::FindWindow(L"KestoPhoneHelperWnd", kesto::shell::kAppName);
        auto* dialog = new kesto::shell::LoginDialog(&result);
        dialog->SetCloseWithOthers(false);  // a web page's sign-in needs no phone
        kesto::shell::PopupDialogImplBase::ShowPopup(owner, dialog, true);
    });
    return result == 1;
}

void StartLoginDialogTask(const CefRefPtr<CefBrowser>& browser, bool switchUser) {
    // The captures are copies because the caller's references may end before the thread runs; the
    // copied CefRefPtr keeps the browser object alive until then.
    kesto::platform::StartLooseThread([browser, switchUser] { RunLoginDialogTask(browser, switchUser); });
}

void PushLoginStateLater(const CefRefPtr<CefBrowser>& browser, const std::string& name) {
    kesto::platform::StartLooseThread([browser, name] { SendLoginStateToPage(browser, name); });
}

void PushEmptyMessageLater(const CefRefPtr<CefBrowser>& browser, const std::string& name) {
    kesto::platform::StartLooseThread([browser, name] { SendEmptyMessageToPage(browser, name); });
}

void SendDeviceConnectedToPage(const CefRefPtr<CefBrowser>& browser) {
    SendEmptyMessageToPage(browser, "device_on_connected");
}

void SendDeviceDisconnectedToPage(const CefRefPtr<CefBrowser>& browser) {
    SendEmptyMessageToPage(browser, "device_on_disconnected");
}

}  // namespace kesto::webview
