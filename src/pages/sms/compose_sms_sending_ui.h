#pragma once
// The sending window (skin "ComposeSmsSending.xml"): one text to many numbers, handed to the phone
// in batches of 20 by a worker, with one row per message and its status. The worker shares only
// an SmsBatchState with the window; closing the window (cancel, "完成", the close button,
// CloseAllPopups, a disconnect) cancels it and wakes it, and it ends without touching the window.
// Requests already handed over are not withdrawn.

#include <memory>
#include <string>
#include <vector>

#include "pages/sms/sms_page_services.h"
#include "shell/controls/kesto_base_popup_dialog.h"

namespace kesto::pages {

class SmsBatchState;
class SmsSendingItemUI;

class ComposeSmsSendingUI : public shell::KestoBasePopupDialog {
public:
    ComposeSmsSendingUI(std::vector<std::wstring> numbers, std::wstring text, SmsPageServices services = {});
    ~ComposeSmsSendingUI() override;

    DuiLib::LPCTSTR GetWindowClassName() const override { return L"ComposeSmsSendingUI"; }
    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::LRESULT HandleCustomMessage(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                                        DuiLib::BOOL& bHandled) override;

protected:
    DuiLib::CDuiString GetSkinFile() override { return L"ComposeSmsSending.xml"; }

private:
    void AddRows(std::vector<std::unique_ptr<phonedata::SmsInfo>> records);
    void OnSmsSent(int32_t id, int32_t status);
    void ShowProgress();
    void CancelAndClose();

    std::shared_ptr<SmsBatchState> m_state;
    SmsPageServices m_services;
    int m_results = 0;
    DuiLib::CControlUI* m_progressText = nullptr;
    DuiLib::CProgressUI* m_progress = nullptr;
    DuiLib::CListUI* m_list = nullptr;
    DuiLib::CControlUI* m_cancel = nullptr;
};

}  // namespace kesto::pages
