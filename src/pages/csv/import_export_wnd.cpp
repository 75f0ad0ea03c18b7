/*
 * Lets the user choose between the selected items and all of them, together with the target path,
 * and posts the result to the main window. InitWindow looks up the controls, the window-init
 * notice then fills in captions and the default path, and clicks lead to ChoosePath, Export or
 * closing. The path label is the only place where the chosen path is kept, so Export reads it back
 * from there. Any mode other than kContacts is handled as SMS.
 */
#include "pages/csv/import_export_wnd.h"

#include <filesystem>
#include <memory>

#include "connection/bus/window_message_ids.h"
#include "pages/csv/export_target.h"
#include "platform/desktop/desktop_services.h"
#include "platform/os/encoding.h"
#include "shell/app/post_helpers.h"
#include "shell/controls/popup_dialog.h"

namespace kesto::pages {

using namespace DuiLib;

namespace {

// The texts of one mode.
struct ModeTexts {
    const wchar_t* title;     // null: the skin's
    const wchar_t* question;  // null: the skin's
    const wchar_t* selected;  // nothing selected
    const wchar_t* unit;      // after a count
    const wchar_t* all;
};

constexpr ModeTexts kSmsTexts{nullptr, nullptr, L"当前选中的短信", L"条", L"全部短信"};
constexpr ModeTexts kContactsTexts{L"导出联系人", L"请选择要导出的联系人", L"当前选中的联系人", L"个", L"全部联系人"};

// The caption 全部短信 with count 12 and unit 条 gives 全部短信（12条）.
std::wstring Counted(const wchar_t* caption, int32_t count, const wchar_t* unit) {
    return std::wstring(caption) + L"（" + std::to_wstring(count) + unit + L"）";
}

bool FileExists(const std::wstring& path) {
    std::error_code error;
    // The error_code overload reports failure without throwing; a path that cannot be examined
    // reads as not existing.
    return std::filesystem::exists(kesto::platform::FsPath(path), error);
}

bool ConfirmOverwrite(HWND owner) {
    // Starts at 1, so a popup that never writes an answer counts as a refusal; only 0 allows the
    // overwrite.
    int answer = 1;
    kesto::shell::PopupDialogImplBase::ShowPopup(
        owner, new kesto::shell::PopupDialog(&answer, L"存在相同名称的文件，是否覆盖？", kesto::shell::PopupDialog::kQuestion),
        true);
    return answer == 0;
}

}  // namespace

void ImportExportWnd::InitWindow() {
    title_ = m_PaintManager.FindControl(L"label_wnd_title");
    question_ = m_PaintManager.FindControl(L"label_select_type");
    // The _sms names serve both modes; ShowChoices only swaps the texts. A control the skin lacks
    // stays null, hence the tests before use.
    selectedOption_ = m_PaintManager.FindControlAs<COptionUI>(L"radio_selecting_sms");
    allOption_ = m_PaintManager.FindControlAs<COptionUI>(L"radio_all_sms");
    selectedCaption_ = m_PaintManager.FindControl(L"text_selecting_sms");
    allCaption_ = m_PaintManager.FindControl(L"text_all_sms");
    path_ = m_PaintManager.FindControl(L"text_export_path");
}

void ImportExportWnd::Notify(TNotifyUI& msg) {
    WindowImplBase::Notify(msg);
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
        m_PaintManager.SetBackgroundTransparent(false);  // the popup base made it transparent after InitWindow
        ShowChoices();
        const ExportKind kind = mode_ == kContacts ? ExportKind::kContacts : ExportKind::kSms;
        ShowPath(DefaultExportPath(kind, kesto::platform::Desktop().DesktopFolder(), kesto::platform::WallClockNow()));
    } else if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender) {
        OnControlClick(msg.pSender->GetName());
    }
}

void ImportExportWnd::ShowChoices() {
    const ModeTexts& texts = mode_ == kContacts ? kContactsTexts : kSmsTexts;
    if (title_ && texts.title) title_->SetText(texts.title);
    if (question_ && texts.question) question_->SetText(texts.question);
    if (allOption_) allOption_->Selected(true);
    // With 3 of 20 items selected, the selected option is preset. With 0, both options are
    // disabled while "all" stays chosen, and Export then reads that.
    const bool anySelected = selectedCount_ >= 1;
    if (selectedCaption_)
        selectedCaption_->SetText(anySelected ? Counted(texts.selected, selectedCount_, texts.unit).c_str() : texts.selected);
    if (allCaption_) allCaption_->SetText(Counted(texts.all, allCount_, texts.unit).c_str());
    if (anySelected) {
        if (selectedOption_) selectedOption_->Selected(true);
        if (allOption_) allOption_->Selected(false);
    } else {
        if (selectedOption_) selectedOption_->SetEnabled(false);
        if (allOption_) allOption_->SetEnabled(false);
    }
}

void ImportExportWnd::ShowPath(const std::wstring& path) {
    if (!path_) return;
    path_->SetText(path.c_str());
    path_->SetToolTip(path.c_str());
}

void ImportExportWnd::OnControlClick(const CDuiString& name) {
    if (name == L"radio_selecting_sms") {
        // The pair is kept exclusive by hand: a click on one option clears the other.
        if (allOption_) allOption_->Selected(false);
    } else if (name == L"radio_all_sms") {
        if (selectedOption_) selectedOption_->Selected(false);
    } else if (name == L"button_select_path") {
        ChoosePath();
    } else if (name == L"button_do_export") {
        Export();
    } else if (name == L"button_cancel") {
        Close(1);
    }
}

void ImportExportWnd::ChoosePath() {
    kesto::platform::SaveFileRequest request;
    request.defaultName = ExportFileStem(mode_ == kContacts ? ExportKind::kContacts : ExportKind::kSms,
                                         kesto::platform::WallClockNow());
    request.defaultExtension = L"csv";
    request.filters = L"(*.csv)|*.csv|All Files (*.*)|*.*||";
    // This covers files chosen in the dialog; the default path never passes through it, so Export
    // makes its own check.
    request.askOverwrite = true;
    // A dialog that returns no path leaves the shown one as it is.
    if (const auto chosen = kesto::platform::Desktop().SaveFile(GetHWND(), request)) ShowPath(*chosen);
}

// An existing file is replaced only when the user agrees; otherwise the window stays open.
void ImportExportWnd::Export() {
    const std::wstring path = path_ ? std::wstring(path_->GetText()) : std::wstring();
    if (FileExists(path) && !ConfirmOverwrite(GetHWND())) return;
    // If the skin has no such option, the export covers all items.
    const bool all = !allOption_ || allOption_->IsSelected();
    // The path travels as an owned string, moved into exactly one of the two messages, so it does
    // not depend on this window staying open.
    auto target = std::make_unique<std::wstring>(path);
    if (mode_ == kContacts) {
        kesto::shell::PostToMainWindow(kesto::WM_CONTACTS_EVENT,
                                       all ? kesto::CONTACTS_EXPORT_ALL : kesto::CONTACTS_EXPORT_SELECTED, std::move(target));
    } else {
        kesto::shell::PostToMainWindow(kesto::WM_SMS_EVENT,
                                       all ? kesto::ASYNC_UM_SMS_EXPORT_ALL : kesto::ASYNC_UM_SMS_EXPORT_SELECTED,
                                       std::move(target));
    }
    // The cancel button closes with the same code, so the close result does not tell whether an
    // export was requested; only the posted message does.
    Close(1);
}

}  // namespace kesto::pages
