/*
 * Loads an app's comments into a list and submits a new one, with all network work on workers that
 * hold copies of what they need and post back to the window. InitWindow looks up the controls and
 * starts the first fetch; an accepted submit starts another, so the list picks up the new comment.
 * The edit box holds either typed text or the hint, and hintShown_ tells which: the text and focus
 * handlers keep it up to date, and StartSubmit relies on it. Controls missing from the skin stay
 * null and are skipped.
 */
#include "shell/dialogs/comment_dialog.h"

#include <memory>
#include <thread>

#include "cloud/passport/login.h"
#include "connection/bus/window_message_ids.h"
#include "connection/driver/cloud_driver_manager.h"
#include "foundation/text/text_convert.h"
#include "shell/app/ui_poster.h"
#include "shell/controls/multi_check_box.h"
#include "shell/dialogs/comment_list_item.h"
#include "shell/dialogs/passport_workers.h"

namespace kesto::shell {

using namespace DuiLib;

namespace {

constexpr const wchar_t* kHint = L"亲，吐槽200字以内哦!";
constexpr DWORD kTypedColor = 0xFF000000;
constexpr DWORD kHintColor = 0xFFD4D4D4;

// Cuts blanks at both ends, including U+3000, the full-width space of Chinese input, and converts
// the rest to UTF-8. Text made of blanks alone gives an empty string, which StartSubmit does not
// send.
std::string Trimmed(const std::wstring& text) {
    const size_t first = text.find_first_not_of(L" \t\r\n\u3000");
    if (first == std::wstring::npos) return {};
    const size_t last = text.find_last_not_of(L" \t\r\n\u3000");
    return UnicodeToUtf8(text.substr(first, last - first + 1));
}

}  // namespace

CommentDialog::CommentDialog() : CommentDialog(connection::AssistantServerAddress(), cloud::CLogin::GetInstance().GetAccount()) {}

// A comment on the highlighted app has nothing to do with the phone: its going leaves the dialog open.
CommentDialog::CommentDialog(std::string server, std::string account) : server_(std::move(server)), account_(std::move(account)) {
    SetCloseWithOthers(false);
}

CControlUI* CommentDialog::CreateControl(LPCTSTR pstrClass) {
    // A null class name is read as an empty one, since a string view must not be built from null.
    if (std::wstring_view(pstrClass ? pstrClass : L"") == L"MultiCheckBox") return new CMultiCheckBoxUI();
    return nullptr;
}

void CommentDialog::InitWindow() {
    edit_ = m_PaintManager.FindControlAs<CRichEditUI>(L"edit");
    submit_ = m_PaintManager.FindControl(L"tucao");
    state_ = m_PaintManager.FindControl(L"State");
    length_ = m_PaintManager.FindControl(L"InLen");
    if (submit_) submit_->SetEnabled(false);
    if (edit_) edit_->SetLimitText(kMaxChars);
    FetchComments();
}

void CommentDialog::FetchComments() {
    // The worker gets copies and the window handle, not the dialog, which may be gone before the
    // reply comes. A failed request posts nothing, so the list stays as it is.
    StartPassportWorker([server = server_, appId = app_.appId, window = m_hWnd] {
        if (auto reply = FetchCommentList(server, appId))
            PostToUiWindow(window, ASYNC_UM_COMMENT_LIST_LOADED, 0, std::make_unique<std::string>(std::move(*reply)));
    });
}

LRESULT CommentDialog::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (uMsg == ASYNC_UM_COMMENT_LIST_LOADED) {
        // The message owns the reply text, so it has to be taken over here even if it turns out to
        // be unreadable.
        if (const auto reply = TakePayload<std::string>(lParam)) LoadComments(*reply);
        bHandled = TRUE;
        return 0;
    }
    if (uMsg == ASYNC_UM_COMMENT_SUBMITTED) {
        OnSubmitted(lParam == 1);
        bHandled = TRUE;
        return 0;
    }
    return KestoBasePopupDialog::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

void CommentDialog::LoadComments(const std::string& reply) {
    std::optional<std::vector<CommentRecord>> comments = ParseCommentList(reply);
    // An unreadable reply leaves the earlier comments in place, while a valid empty one clears the
    // list.
    if (!comments) return;
    comments_ = std::move(*comments);
    auto* list = m_PaintManager.FindControlAs<CListUI>(L"CommentList");
    if (!list) return;
    list->RemoveAll();
    for (const CommentRecord& comment : comments_) {
        auto* item = new CommentListItemUI();
        item->SetVisible(false);
        item->SetFixedHeight(0);
        item->SetFloat(false);
        item->SetMinHeight(40);
        item->SetMaxHeight(300);
        item->SetVisible(true);
        list->Add(item);
        // Must follow Add: the item builds its child controls in Init, which runs when it joins
        // the list, and before that SetComment has nothing to fill.
        item->SetComment(comment);
    }
    list->EnableScrollBar(true, true);
}

void CommentDialog::OnTextChanged() {
    if (!edit_) return;
    const std::wstring text = edit_->GetText();
    if (length_) length_->SetText((L"已输入" + std::to_wstring(text.size()) + L"个字符。").c_str());
    // Setting the hint from code changes the text too. Without the focus test the hint would count
    // as typed text and enable the submit button.
    if (m_PaintManager.GetFocus() != edit_) return;
    const bool typed = !text.empty();
    if (typed) edit_->SetTextColor(kTypedColor);
    if (submit_) submit_->SetEnabled(typed);
    // Deleting all the text brings the hint state back, so the hint reappears once the focus moves
    // elsewhere.
    hintShown_ = !typed;
}

void CommentDialog::OnFocusChanged() {
    // Typed text is left alone here; otherwise each return of the focus would erase it.
    if (!edit_ || !hintShown_) return;
    if (m_PaintManager.GetFocus() == edit_) {
        edit_->SetText(L"");
    } else {
        edit_->SetText(kHint);
        edit_->SetTextColor(kHintColor);
    }
}

void CommentDialog::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_SETFOCUS) {
        OnFocusChanged();
    } else if (msg.sType == DUI_MSGTYPE_TEXTCHANGED && msg.pSender == edit_) {
        OnTextChanged();
    } else if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender) {
        const std::wstring name = msg.pSender->GetName();
        if (name == L"tucao") StartSubmit();
        else if (name == L"close") Close(1);
    }
}

void CommentDialog::StartSubmit() {
    // While the hint state holds, the box has no text of the user's, so the hint itself can never
    // be submitted.
    if (hintShown_ || !edit_) return;
    const std::string comment = Trimmed(edit_->GetText());
    if (comment.empty()) return;
    // Disabled until the answer comes, so a second click does not send the same comment twice.
    if (submit_) submit_->SetEnabled(false);
    if (state_) state_->SetText(L"正在提交......");
    StartPassportWorker([server = server_, appId = app_.appId, account = account_, comment, window = m_hWnd] {
        PostToUiWindow(window, ASYNC_UM_COMMENT_SUBMITTED, 0, intptr_t{SubmitComment(server, appId, account, comment) ? 1 : 0});
    });
}

void CommentDialog::OnSubmitted(bool accepted) {
    if (!accepted) {
        if (state_) state_->SetText(L"吐槽失败，请稍后重试！");
        // The text stays in the box after a refusal, so the user can submit it again unchanged.
        if (submit_) submit_->SetEnabled(true);
        return;
    }
    if (edit_) {
        edit_->SetText(L"");
        edit_->SetFocus();
    }
    OnTextChanged();
    // Set here as well because OnTextChanged returns before updating the flag when the edit box
    // did not get the focus.
    hintShown_ = true;
    if (state_) state_->SetText(L"吐槽成功。");
    FetchComments();
}

}  // namespace kesto::shell
