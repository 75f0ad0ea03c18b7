#pragma once
// The compose window (skin "ComposeSms.xml"): recipients typed as "number;" or
// "\"Name\" <number>;" or picked with the recipient picker, and the text. Send hands the numbers
// and the text to the sending window and closes once that window has closed.
//
// The auto-complete list under the recipient box ("contact_auto_complete") stays hidden: nothing
// in the program fills it.

#include <string>

#include "pages/sms/sms_page_services.h"
#include "shell/controls/kesto_base_popup_dialog.h"

namespace kesto::pages {

class ComposeSmsUI : public shell::KestoBasePopupDialog {
public:
    explicit ComposeSmsUI(std::wstring recipients = {}, SmsPageServices services = {});

    DuiLib::LPCTSTR GetWindowClassName() const override { return L"ComposeSmsUI"; }
    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;

    // The counter line: typed characters (UTF-16 units) and recipients.
    static std::wstring CounterText(int characters, int recipients);

protected:
    DuiLib::CDuiString GetSkinFile() override { return L"ComposeSms.xml"; }

private:
    void Send();
    void PickRecipients();
    void GrowRecipientBox();
    void UpdateCounter();
    void InsertCompletion(DuiLib::CControlUI* row);
    void Notice(const wchar_t* text);

    std::wstring m_initialRecipients;
    SmsPageServices m_services;
    DuiLib::CControlUI* m_area1 = nullptr;
    DuiLib::CRichEditUI* m_receipt = nullptr;
    DuiLib::CControlUI* m_autoComplete = nullptr;
    DuiLib::CControlUI* m_area2 = nullptr;
    DuiLib::CRichEditUI* m_edit = nullptr;
    DuiLib::CControlUI* m_wordCount = nullptr;
};

}  // namespace kesto::pages
