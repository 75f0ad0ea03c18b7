#pragma once
// One message of the open conversation as a chat bubble (skin "SmsThreadListItem.xml"): received
// messages on the left in a white bubble, sent ones on the right in a green one, each with a
// delete button shown while the mouse is over the bubble; a failed message also offers "resend".
// The bubble points at a record of the SMS cache and never frees it.

#include "platform/ui/UIlib.h"

namespace kesto::phonedata {
struct SmsInfo;
}

namespace kesto::pages {

class StaticTextUI;

class SmsThreadListItemUI : public DuiLib::CListContainerElementUI, public DuiLib::IDialogBuilderCallback {
public:
    static constexpr const wchar_t* kSkinFile = L"SmsThreadListItem.xml";
    // The room a bubble's text is measured in.
    static constexpr DuiLib::SIZE kContentRoom{253, 300};

    DUI_DECLARE_CONTROL(SmsThreadListItemUI, DuiLib::CListContainerElementUI, L"SmsThreadListItemUI", L"SmsThreadListItemUI")

    phonedata::SmsInfo* GetSmsInfo() const { return m_sms; }
    void SetSmsInfo(phonedata::SmsInfo* sms) { m_sms = sms; }

    // Builds the skin (again: the new tree replaces the old) and fills it from the record.
    void Init() override;
    // The delete button follows the mouse: shown while the bubble is enabled and hot.
    void DoEvent(DuiLib::TEventUI& event) override;
    bool Select(bool bSelect = true) override;
    void DrawItemText(DuiLib::HDC, const DuiLib::RECT&) override {}
    DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR pstrClass) override;

    // Shows or hides the bubble's delete button (left for sent messages, right for received).
    void ShowDeleteButton(bool show);
    // The control of the skin named `name` (null before Init or when missing).
    DuiLib::CControlUI* Part(const wchar_t* name) const;

private:
    bool Build();
    void FillReceived();
    void FillSent();
    DuiLib::CControlUI* DeleteButton() const;
    void SetShown(std::initializer_list<const wchar_t*> names, bool shown);

    phonedata::SmsInfo* m_sms = nullptr;
    StaticTextUI* m_content = nullptr;
};

}  // namespace kesto::pages
