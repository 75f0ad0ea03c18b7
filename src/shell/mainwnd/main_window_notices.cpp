// The bus messages the main window answers with a dialog or a change of the sign-in area: the
// self-update's offers and failures, the companion app's install failures, the app notice, the
// file manager's failures and the account state.

#include <memory>
#include <string>

#include "cloud/passport/passport_messages.h"
#include "foundation/log.h"
#include "foundation/text/text_convert.h"
#include "shell/controls/popup_dialog.h"
#include "shell/dialogs/kesto_update_dlg.h"
#include "shell/dialogs/notice_dialogs.h"
#include "shell/dialogs/update_force_dlg.h"
#include "shell/mainwnd/kesto_phone_helper_wnd.h"

namespace kesto::shell {

using namespace DuiLib;

namespace {

constexpr const wchar_t* kOptionalUpgrade = L"1001";
constexpr const wchar_t* kForcedUpgrade = L"1002";

// The texts of the file manager's failures (2774), by code.
const wchar_t* FileManagerFailureText(WPARAM code) {
    switch (code) {
        case FILE_NEW_FOLDER_FAILED: return L"创建过程中出现错误，请重试";
        case FILE_PASTE_FAILED: return L"粘贴过程中出现错误，请重试";
        case FILE_DELETE_FAILED: return L"删除过程中出现错误，请重试";
        default: return nullptr;
    }
}

// The record of an owned payload of the message in dispatch, left in its envelope for the pages.
template <class T>
const T* PeekPayload(LPARAM lParam) {
    bus::Payload* payload = bus::FindCurrentPayload(lParam);
    return payload && payload->Type() == typeid(T) ? static_cast<const T*>(payload->Get()) : nullptr;
}

}  // namespace

bool KestoPhoneHelperWnd::OnNoticeMessage(UINT uMsg) {
    switch (uMsg) {
        case WM_UPDATE_CHECK_RESULT: OnUpdateOffered(); return true;
        case WM_UPDATE_DOWNLOAD_FAILED: AskIgnoringTheAnswer(L"下载升级文件失败，请检查网络！"); return true;
        case WM_UPDATE_DOWNLOADED: OnUpdateDownloaded(); return true;
        case WM_UPDATE_INSTALL_FAILED: AskIgnoringTheAnswer(L"启动升级文件失败，请重试！"); return true;
        case ASYNC_UM_APP_SHOW_NOTICE: ShowAppNotice(); return true;
        case ASYNC_UM_PHONE_NO_SPACE:
            ShowMessagePopup(L"亲！您的手机已经没有空间让我们建立沟通的桥梁了，请腾出点空间再试吧。");
            return true;
        case ASYNC_UM_PHONE_CONNECTION_PROBLEM: ShowMessagePopup(L"亲！手机连接出了点问题，请重新插拔手机进行连接吧！"); return true;
        default: return false;
    }
}

void KestoPhoneHelperWnd::OnUpdateOffered() {
    const std::wstring type = services_->UpgradeType();
    UpdateDialogBase* dialog = nullptr;
    if (type == kOptionalUpgrade) dialog = new CKestoUpdateDlg();
    else if (type == kForcedUpgrade) dialog = new CUpdateForceDlg();
    if (!dialog) return;
    dialog->SetCloseWithOthers(false);
    PopupDialogImplBase::ShowPopup(m_hWnd, dialog, true);
}

void KestoPhoneHelperWnd::OnUpdateDownloaded() {
    const std::wstring type = services_->UpgradeType();
    if (type == kForcedUpgrade) {
        services_->RunInstaller();
    } else if (type == kOptionalUpgrade) {
        int answer = 1;
        const std::shared_ptr<bool> alive = alive_;
        PopupDialogImplBase::ShowPopup(m_hWnd, new PopupDialog(&answer, L"升级文件下载成功，现在安装？", PopupDialog::kQuestion), true);
        if (*alive && answer == 0) services_->RunInstaller();
    } else {
        KLOG_DEBUG("KestoPhoneHelperWnd::other upgrade type...");
    }
}

void KestoPhoneHelperWnd::AskIgnoringTheAnswer(const wchar_t* text) {
    int answer = 1;
    PopupDialogImplBase::ShowPopup(m_hWnd, new PopupDialog(&answer, text, PopupDialog::kQuestion), true);
}

// One message box at a time, on the UI thread; a second message while one is open shows nothing.
// The box tells why the phone's link went down, so the disconnection closing the other popups
// leaves it open (a refused install can be told before the link has finished closing).
void KestoPhoneHelperWnd::ShowMessagePopup(const wchar_t* text) {
    if (messagePopupOpen_) return;
    messagePopupOpen_ = true;
    int answer = 1;
    const std::shared_ptr<bool> alive = alive_;
    auto* box = new PopupDialog(&answer, text, PopupDialog::kNotice);
    box->SetCloseWithOthers(false);
    PopupDialogImplBase::ShowPopup(m_hWnd, box, true);
    if (*alive) messagePopupOpen_ = false;
}

void KestoPhoneHelperWnd::ShowAppNotice() {
    if (appNoticeOpen_.exchange(true)) return;
    const std::shared_ptr<bool> alive = alive_;
    PopupDialogImplBase::ShowPopup(m_hWnd, new CAppNoticeDlg(this), true);
    if (*alive) appNoticeOpen_ = false;
}

void KestoPhoneHelperWnd::OnFileManagerEvent(WPARAM code, BOOL& handled) {
    const wchar_t* text = FileManagerFailureText(code);
    if (!text) {
        handled = FALSE;  // the summary page relays it to an open file manager
        return;
    }
    int answer = 1;
    PopupDialogImplBase::ShowPopup(m_hWnd, new PopupDialog(&answer, text, PopupDialog::kNotice), true);
}

void KestoPhoneHelperWnd::OnAccountState(WPARAM code, LPARAM lParam) {
    if (!m_PaintManager.FindControl(L"user_info")) return;
    if (code == ACCOUNT_SIGNED_OUT) {
        ShowSignedOut();
        return;
    }
    const auto* response = PeekPayload<cloud::UserInfoResponse>(lParam);
    const cloud::UserInfo user = response && response->userInfo ? *response->userInfo : cloud::UserInfo{};
    if (!user.MobileNumber.empty()) ShowSignedInUser(user.MobileNumber);
    else if (!user.EmailAddress.empty()) ShowSignedInUser(user.EmailAddress);
    else if (user.PassID.empty()) {
        SelectLaunchItem(0);
        CloseUserInfo();
    }
}

void KestoPhoneHelperWnd::SelectLaunchItem(int item) {
    if (auto* panel = dynamic_cast<CTabLayoutUI*>(launchPanel_)) panel->SelectItem(item);
}

void KestoPhoneHelperWnd::ShowSignedOut() {
    SelectLaunchItem(0);
    m_PaintManager.FindControl(L"user_info")->SetText(L"");
}

void KestoPhoneHelperWnd::ShowSignedInUser(const std::string& shown) {
    SelectLaunchItem(1);
    const CDuiString escaped = CRenderEngine::EscapeMarkup(Utf8ToUnicode(shown).c_str());
    m_PaintManager.FindControl(L"user_info")->SetText((L"{b}{u}" + std::wstring(escaped) + L"{/u}{/b}").c_str());
}

void KestoPhoneHelperWnd::OnDownloadStatus(WPARAM code, LPARAM lParam) {
    if (code == DOWNLOAD_STATUS_REFRESH) {
        UpdateDownloadCountBadge();
    } else if (code == DOWNLOAD_STATUS_SHOW) {
        const std::unique_ptr<DownloadTaskInfo> task = TakePayload<DownloadTaskInfo>(lParam);
        ShowDownloadProgress(task.get());
    }
}

}  // namespace kesto::shell
