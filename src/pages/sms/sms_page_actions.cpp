// What the SMS page's buttons do: refresh, delete (selected rows or one bubble), reply, resend,
// CSV export and import, and the end of a restore.
#include <algorithm>
#include <cwchar>
#include <filesystem>

#include "connection/socket/device_connection_manager.h"
#include "foundation/log.h"
#include "foundation/text/text_convert.h"
#include "pages/sms/compose_sms_ui.h"
#include "pages/sms/my_phone_sms_ui.h"
#include "pages/sms/run_long_poster.h"
#include "pages/sms/sms_list_item.h"
#include "phonedata/sms/sms_db_manager.h"
#include "platform/desktop/desktop_services.h"
#include "platform/os/encoding.h"
#include "platform/ui/ui_edit_core.h"
#include "shell/controls/multi_select_list.h"
#include "shell/controls/popup_dialog.h"

namespace kesto::pages {

using namespace DuiLib;

namespace {
constexpr const wchar_t* kMenuButtons[] = {L"new_sms", L"backup_sms", L"restore_sms", L"refresh_sms"};
}  // namespace

// The dialog gets the address of answer, so the popup has to be modal: the value is read as soon
// as ShowPopup returns. It starts as 1 and DeleteSelectedSms takes only 0 for a yes, so a dialog
// that writes nothing counts as a no.
int MyPhoneSmsUI::ShowNotice(const wchar_t* text, bool question) {
    int answer = 1;
    shell::PopupDialogImplBase::ShowPopup(
        Window(), new shell::PopupDialog(&answer, text, question ? shell::PopupDialog::kQuestion : shell::PopupDialog::kNotice),
        true);
    return answer;
}

void MyPhoneSmsUI::Refresh() {
    if (m_ui.empty) m_ui.empty->SetVisible(false);
    SendPageNote(DUI_MSGTYPE_SMS_START_WAITING);
    // Rows and bubbles point at cached records, so both lists are emptied before a new list is
    // requested. The thread control keeps its user data, so OpenNumber() still returns the last
    // number.
    m_ui.list->RemoveAll();
    if (m_ui.thread) m_ui.thread->RemoveAll();
    Sms().RequestSmsList();
}

void MyPhoneSmsUI::DeleteSelectedSms(TNotifyUI&) {
    if (m_ui.list->GetSelectedCount() == 0) return;
    if (ShowNotice(L"是否确认删除选中的短信？", true) != 0) return;
    SetEnabled({L"new_sms", L"backup_sms", L"restore_sms", L"refresh_sms", L"delete_sms"}, false);
    std::vector<int> selection = m_ui.list->GetSelection();
    std::sort(selection.begin(), selection.end());
    // Removing from the back of the sorted positions never shifts a row still to go: a selection
    // of 5, 1, 3 leaves as 5, 3, 1.
    for (auto it = selection.rbegin(); it != selection.rend(); ++it) m_ui.list->RemoveAt(*it);
    // Outside search mode row i shows cached record i, so the row positions serve as cache indexes
    // too. Search mode hides delete_sms, since its rows are only the hits.
    Sms().DeleteByIndexes(std::vector<int32_t>(selection.begin(), selection.end()));
    SyncSelectAll();
    SetEnabled({L"delete_sms"}, false);
    ShowThread(OpenNumber(), false);
    SendPageNote(DUI_MSGTYPE_SMS_START_WAITING);
}

void MyPhoneSmsUI::OnDeleteFinished() {
    SendPageNote(DUI_MSGTYPE_SMS_STOP_WAITING);
    // delete_sms is not among these names: it follows the selection, and the selected rows went
    // with the deletion.
    for (const wchar_t* name : kMenuButtons) SetEnabled({name}, true);
    if (m_ui.empty && Sms().IsEmpty()) m_ui.empty->SetVisible(true);
}

void MyPhoneSmsUI::OnDeleteOneClick(TNotifyUI& msg) {
    const std::wstring id = msg.pSender->GetUserData();
    if (!id.empty()) DeleteOneSms(static_cast<int32_t>(std::wcstol(id.c_str(), nullptr, 10)));
}

void MyPhoneSmsUI::DeleteOneSms(int32_t id) {
    const std::vector<std::string> content = phonedata::IdBatchesJson({id});
    KLOG_DEBUG("%s", content.front().c_str());
    // front() needs at least one batch, which is why the list of ids passed above must not be
    // empty.
    const phonedata::CSmsDeleteCommand command("json", content.front());
    if (!m_services.link->ExecuteCommand(&command, "default")) return;  // the link is down: nothing removed
    phonedata::SmsDBManager& sms = Sms();
    const int32_t index = sms.IndexOf(id);
    if (index < 0) return;
    // The address is copied while the record is still in the cache, because ShowThread needs it
    // after RemoveAt.
    const std::wstring address = kesto::AnsiToUnicode(sms.GetAt(index)->address);
    if (!m_searchMode) {
        m_ui.list->RemoveAt(index);
    } else {
        // Search rows are hits, so their positions say nothing about the cache index and the row
        // is found by id. Going backwards keeps a removal from shifting rows still to be checked.
        for (int i = m_ui.list->GetCount() - 1; i >= 0; --i) {
            auto* row = static_cast<SmsListItemUI*>(m_ui.list->GetItemAt(i)->GetInterface(SmsListItemUI::kInterfaceName));
            if (row && row->GetSmsInfo() && row->GetSmsInfo()->id == id) m_ui.list->RemoveAt(i);
        }
    }
    // The record goes after its rows, because the loop above reads the id through the row's
    // pointer to it.
    sms.RemoveAt(index);
    SyncSelectAll();
    SetEnabled({L"delete_sms"}, m_ui.list->GetSelectedCount() > 0);
    ShowThread(address, false);
    if (m_ui.empty) m_ui.empty->SetVisible(sms.IsEmpty());
}

// ---- sending ----

void MyPhoneSmsUI::SendSms(const std::wstring& number, const std::wstring& text) {
    // The request waits for the phone's answer: it runs on a worker; the sender posts the answer
    // and the sent statuses to the main window.
    std::erase_if(m_sends, [](std::future<void>& send) {
        // A zero wait only polls. Destroying a std::async future whose task still runs would block
        // this thread until the task ends, so unfinished ones stay in m_sends.
        return send.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    phonedata::SmsDBManager* sms = &Sms();
    connection::IWindowsMessageHandler* poster = RunLongPoster(Window());
    // The strings are captured by copy, as the caller's may be gone before the worker reads them.
    // The cache and the poster are captured as pointers and have to outlive the task.
    m_sends.push_back(std::async(std::launch::async, [sms, poster, number, text] { sms->SendSms(poster, number, text); }));
}

void MyPhoneSmsUI::Reply(TNotifyUI&) {
    const std::wstring number = OpenNumber();
    const std::wstring text = m_ui.replyEdit ? std::wstring(m_ui.replyEdit->GetText()) : L"";
    if (number.empty() || text.empty()) return;
    SendSms(number, text);
    // The box is cleared only once the text has been handed to SendSms, which keeps its own copy;
    // an early return above leaves the typed text in place.
    m_ui.replyEdit->SetText(L"");
    if (m_ui.wordCount) m_ui.wordCount->SetText(L"已输入0个字符，共0条短信。");
}

void MyPhoneSmsUI::NewSms(TNotifyUI&) {
    shell::PopupDialogImplBase::ShowPopup(Window(), new ComposeSmsUI(L"", m_services), true);
}

// The sender's user data holds the text to send again, and the number is that of the open
// conversation.
void MyPhoneSmsUI::Resend(TNotifyUI& msg) { SendSms(OpenNumber(), std::wstring(msg.pSender->GetUserData())); }

void MyPhoneSmsUI::OnReplyTextChanged(TNotifyUI&) {
    if (!m_ui.wordCount) return;
    const int length = Utf16Length(std::wstring(m_ui.replyEdit->GetText()));
    wchar_t text[96];
    // Adding 69 before dividing rounds up to whole messages of 70 units: 0 gives 0, 70 gives 1 and
    // 71 gives 2.
    std::swprintf(text, std::size(text), L"已输入%d个字符，共%d条短信。", length, (length + 69) / 70);
    m_ui.wordCount->SetText(text);
}

// ---- CSV export and import ----

void MyPhoneSmsUI::OpenExportWindow(TNotifyUI&) {
    if (const auto& open = GetSmsCsvWindows().openExport) open(Window(), Sms().GetCount(), m_ui.list->GetSelectedCount());
}

void MyPhoneSmsUI::ExportSms(const std::wstring& path, bool selectedOnly) {
    KLOG_DEBUG("Start backtup sms.");
    SendPageNote(DUI_MSGTYPE_SMS_START_WAITING);
    SetEnabled({L"backup_sms", L"restore_sms", L"refresh_sms"}, false);
    std::vector<phonedata::SmsInfo*> records;
    if (selectedOnly) {
        std::vector<int> selection = m_ui.list->GetSelection();
        std::sort(selection.begin(), selection.end());
        for (int index : selection) {
            // Selected row positions are used as cache indexes. An index without a record gives
            // null and is left out of the export.
            if (phonedata::SmsInfo* record = Sms().GetAt(index)) {
                KLOG_DEBUG("OUT PUT %d", record->id);
                records.push_back(record);
            }
        }
    } else {
        records = Sms().Snapshot();
    }
    // This text stays only if exportSms throws; a normal return replaces it with the success or
    // failure text. The catch also makes sure that the waiting state ends and the buttons come
    // back.
    const wchar_t* notice = L"目标文件已被打开, 请关闭后再试。";
    try {
        const bool written = m_services.exportSms(path, records);
        KLOG_DEBUG("Stop backtup sms.");
        notice = written ? L"导出短信成功！" : L"导出短信失败！";
    } catch (...) {
        KLOG_DEBUG("the SMS export failed with an exception");
    }
    SendPageNote(DUI_MSGTYPE_SMS_STOP_WAITING);
    SetEnabled({L"backup_sms", L"restore_sms", L"refresh_sms"}, true);
    ShowNotice(notice, false);
}

void MyPhoneSmsUI::ImportSms(TNotifyUI&) {
    platform::OpenFileRequest request;
    request.folder = CPaintManagerUI::GetInstancePath();
    request.filters = L"(*.csv)|*.csv|All Files (*.*)|*.*||";
    const std::vector<std::wstring> chosen = platform::Desktop().OpenFiles(Window(), request);
    if (chosen.empty()) return;
    KLOG_DEBUG("Start restore sms.");
    std::error_code error;
    // The overload with an error code does not throw: a path that cannot be checked yields false
    // and ends in the same notice as a missing file.
    if (!std::filesystem::exists(platform::FsPath(chosen.front()), error)) {
        ShowNotice(L"导入文件不存在，请重试", false);
        return;
    }
    if (const auto& open = GetSmsCsvWindows().openImport) open(Window(), chosen.front());
}

void MyPhoneSmsUI::OnImportFailed(int code) {
    static constexpr const wchar_t* kNotices[] = {L"文件内容有错误，导入短信失败", L"文件已被打开, 请关闭后再试。",
                                                  L"导入短信失败, 请关闭后再试。"};
    // Codes 1 to 3 pick entries 0 to 2; other codes show nothing.
    if (code >= 1 && code <= 3) ShowNotice(kNotices[code - 1], false);
}

void MyPhoneSmsUI::OnRestoreEnded() {
    const phonedata::CSmsRestoreCommand stop("stop", " ");
    // The result is not looked at, so the list is requested again even when the link is down.
    m_services.link->ExecuteCommand(&stop, "default");
    Refresh();
}

}  // namespace kesto::pages
