#pragma once
// One message as a row of the SMS list: check box and the contact's picture in the first column,
// the contact's name (or the number) over the message's first line in the second, the day in the
// third. The row points at a record of the SMS cache and never frees it.

#include <ctime>
#include <string>
#include <vector>

#include "pages/sms/contact_memo.h"
#include "shell/controls/multi_select_list_item.h"

namespace kesto::phonedata {
class ContactsManager;
struct SmsInfo;
}  // namespace kesto::phonedata

namespace kesto::pages {

class SmsListItemUI : public shell::MultiSelectListItemUI {
public:
    static constexpr int kRowHeight = 68;

    // `contacts` answers the name lookups (null: the process-wide contacts manager). The row's box
    // is built when the row first comes into sight: a list of thousands builds a few.
    explicit SmsListItemUI(phonedata::ContactsManager* contacts = nullptr) : m_contacts(contacts) { BuildContentInSight(); }

    DUI_DECLARE_CONTROL(SmsListItemUI, shell::MultiSelectListItemUI, L"SmsListItemUI", L"SmsListItemUI")

    phonedata::SmsInfo* GetSmsInfo() const { return m_sms; }
    // Set before the row joins its list.
    void SetSmsInfo(phonedata::SmsInfo* sms) { m_sms = sms; }
    // The contact's name shown for the number (ANSI); empty while no contact was found.
    const std::string& GetDisplayName() const { return m_displayName; }
    // Takes the contact of the number into the row (every paint does it first).
    void LookUpContact();

    // Looks the contact up, then paints the row, its picture and its texts.
    void DoPaint(DuiLib::HDC hDC, const DuiLib::RECT& rcPaint) override;
    bool PaintIcon(DuiLib::HDC hDC, const DuiLib::RECT& rcItem) override;
    std::wstring GetDefaultIconPath() const override;
    void DrawItemText(DuiLib::HDC hDC, const DuiLib::RECT& rcItem) override;

    // One text of the row as DrawItemText draws it (markup: the kit's markup text).
    struct PaintedText {
        DuiLib::RECT rc;
        std::wstring text;
        DuiLib::DWORD color;
        int font;
        bool markup;
    };
    // The row's texts for a row rectangle; none without a record or an owner list.
    virtual std::vector<PaintedText> ItemTexts(const DuiLib::RECT& rcItem) const;

    // The "today" the day texts are measured from (tests fix it; 0: the wall clock).
    static void SetToday(std::time_t today) { s_today = today; }

protected:
    // Where the texts go, from the owner's columns and text padding.
    struct Layout {
        DuiLib::RECT name;
        DuiLib::RECT snippet;
        DuiLib::RECT date;
    };
    Layout TextLayout(const DuiLib::RECT& rcItem, const DuiLib::TListInfoUI& info) const;
    static constexpr DuiLib::UINT kLineStyle = DuiLib::DT_SINGLELINE | DuiLib::DT_END_ELLIPSIS;
    static constexpr DuiLib::DWORD kReadColor = 0xFF666666;  // read snippets and the date
    static constexpr DuiLib::DWORD kUnreadColor = 0xFF000000;
    // The name, or the number when no contact was found (wide).
    std::wstring NameText() const;
    // Pixels between the first column's left and the picture.
    virtual int IconOffset() const { return 30; }
    static std::time_t Today();

    phonedata::ContactsManager* m_contacts;
    phonedata::SmsInfo* m_sms = nullptr;
    std::string m_displayName;
    ContactMemo m_memo;

private:
    static inline std::time_t s_today = 0;
};

}  // namespace kesto::pages
