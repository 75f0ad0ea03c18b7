/*
 * Builds one row of the sending list from its skin, fills in who the message goes to, and later
 * swaps the row's gif for a success or failure mark. The constructor only stores the record and
 * the contacts pointer; Init creates the controls. SetStatus looks them up by name, so a status
 * set before Init reaches the record but no control.
 */
#include "pages/sms/sms_sending_item.h"

#include <cwchar>

#include "foundation/log.h"
#include "foundation/text/text_convert.h"
#include "pages/sms/sms_types.h"
#include "phonedata/cache/sms_info.h"
#include "phonedata/contacts/contacts_manager.h"
#include "shell/controls/wrap_button.h"

namespace kesto::pages {

using namespace DuiLib;

SmsSendingItemUI::SmsSendingItemUI(std::unique_ptr<phonedata::SmsInfo> sms, phonedata::ContactsManager* contacts)
    : m_sms(std::move(sms)), m_contacts(contacts) {}

SmsSendingItemUI::~SmsSendingItemUI() = default;

CControlUI* SmsSendingItemUI::CreateControl(LPCTSTR pstrClass) {
    if (pstrClass && std::wcscmp(pstrClass, L"WrapButton") == 0) return new shell::WrapButton();
    return nullptr;
}

CControlUI* SmsSendingItemUI::Part(const wchar_t* name) const { return const_cast<SmsSendingItemUI*>(this)->FindSubControl(name); }

void SmsSendingItemUI::Init() {
    CListContainerElementUI::Init();
    // A second Init keeps the controls already there, so the row is filled only once.
    if (GetCount() > 0) return;
    CDialogBuilder builder;
    CControlUI* content = builder.Create(L"SmsSendingListItem.xml", L"xml", this, nullptr, nullptr);
    if (!content || !Add(content)) {
        RemoveAll();
        return;
    }
    // The row is as high as the skin's item with its padding: a fixed height of 40 with 5 above
    // and 5 below gives 50.
    if (CControlUI* item = Part(L"sending_list_item")) {
        const RECT padding = item->GetPadding();
        SetFixedHeight(item->GetFixedHeight() + padding.top + padding.bottom);
    }
    if (!m_sms) return;
    // The number is shown as it is; the name is the contact's when the number has one.
    const std::wstring number = kesto::AnsiToUnicode(m_sms->address);
    std::wstring name = number;
    if (m_contacts) {
        const phonedata::CContact contact = m_contacts->FindContactByNumber(m_sms->address);
        // An id of -1 is taken as no match, which leaves the number standing in for the name.
        if (contact.GetId() != -1) name = kesto::AnsiToUnicode(contact.Name());
    }
    if (CControlUI* label = Part(L"receipt_name")) label->SetText(name.c_str());
    if (CControlUI* label = Part(L"receipt_number")) label->SetText(number.c_str());
}

void SmsSendingItemUI::SetStatus(int status) {
    if (status != kSent && status != kFailed) {
        KLOG_DEBUG("SmsSendingItemUI:SetStatus(), unknown status.");
        return;
    }
    const bool sent = status == kSent;
    // The status numbers are not the record's type numbers: kSent (1) is stored as kSmsSent (2)
    // and kFailed (2) as kSmsFailed (5).
    if (m_sms) m_sms->type = sent ? kSmsSent : kSmsFailed;
    if (CControlUI* gif = Part(L"status_image_gif")) gif->SetVisible(false);
    if (CControlUI* image = Part(L"status_image")) {
        image->SetVisible(true);
        image->SetBkImage(sent ? L"icon_sms_send_success.png" : L"icon_sms_send_failed.png");
    }
    if (CControlUI* text = Part(L"status_text")) text->SetText(sent ? L"发送成功" : L"发送失败");
}

}  // namespace kesto::pages
