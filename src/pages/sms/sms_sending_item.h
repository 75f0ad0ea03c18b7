#pragma once
// One message of the sending window (skin "SmsSendingListItem.xml"): the recipient's name (the
// contact's, else the number) and number, and whether the phone sent it. The row owns its record.

#include <memory>

#include "platform/ui/UIlib.h"

namespace kesto::phonedata {
class ContactsManager;
struct SmsInfo;
}  // namespace kesto::phonedata

namespace kesto::pages {

class SmsSendingItemUI : public DuiLib::CListContainerElementUI, public DuiLib::IDialogBuilderCallback {
public:
    static constexpr int kSent = 1;
    static constexpr int kFailed = 2;

    SmsSendingItemUI(std::unique_ptr<phonedata::SmsInfo> sms, phonedata::ContactsManager* contacts);
    ~SmsSendingItemUI() override;

    DUI_DECLARE_CONTROL(SmsSendingItemUI, DuiLib::CListContainerElementUI, L"SmsSendingItemUI", L"SmsSendingItemUI")

    phonedata::SmsInfo* GetSmsInfo() const { return m_sms.get(); }
    void Init() override;
    DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR pstrClass) override;
    // kSent or kFailed; anything else is only logged.
    void SetStatus(int status);

private:
    DuiLib::CControlUI* Part(const wchar_t* name) const;

    std::unique_ptr<phonedata::SmsInfo> m_sms;
    phonedata::ContactsManager* m_contacts;
};

}  // namespace kesto::pages
