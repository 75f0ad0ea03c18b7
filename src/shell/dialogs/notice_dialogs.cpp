/*
 * Supplies the button names that NoticeDialog::Notify compares with a clicked control, and the one
 * hook that does more than close.
 */
#include "shell/dialogs/notice_dialogs.h"

#include "shell/app/app_context.h"

namespace kesto::shell {

namespace {
// The spans returned below only point at these arrays, so they need static storage.
constexpr const wchar_t* kNotifyButtons[] = {L"closebtn", L"ok"};
constexpr const wchar_t* kErrorButtons[] = {L"closebtn", L"confirm"};
constexpr const wchar_t* kOneKeyTipButtons[] = {L"btnIKnow", L"btnClose"};
constexpr const wchar_t* kAppNoticeButtons[] = {L"closebtn", L"okBtn"};
}  // namespace

std::span<const wchar_t* const> NotifyDialog::ClosingButtons() const { return kNotifyButtons; }
std::span<const wchar_t* const> ErrorDialog::ClosingButtons() const { return kErrorButtons; }
std::span<const wchar_t* const> OneKeyInstallTipDialog::ClosingButtons() const { return kOneKeyTipButtons; }
std::span<const wchar_t* const> CAppNoticeDlg::ClosingButtons() const { return kAppNoticeButtons; }

void CAppNoticeDlg::OnClosedByButton() {
    // Looked up at the click, not at construction; if the context has no main window either,
    // nothing is cleared.
    IMainWindowQueries* mainWindow = mainWindow_ ? mainWindow_ : AppContext::GetInstance()->GetMainWindow();
    if (mainWindow) mainWindow->ClearNoticeFlag();
}

}  // namespace kesto::shell
