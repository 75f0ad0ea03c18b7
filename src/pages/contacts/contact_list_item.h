#pragma once
// One contact as a row of the contacts page's list: a check box, an optional letter header, the
// photo and three text columns (name, numbers, e-mails), drawn by the row itself from copies of
// the contact's texts, so painting never reads the contacts manager.

#include <cstdint>
#include <string>
#include <vector>

#include "shell/controls/multi_select_list_item.h"

namespace kesto::phonedata {
class CContact;
class ContactsManager;
}  // namespace kesto::phonedata

namespace kesto::pages {

class ContactsListItemUI : public kesto::shell::MultiSelectListItemUI {
public:
    static constexpr int kRowHeight = 68;
    static constexpr int kHeaderRowHeight = 98;
    static constexpr int kPhotoSide = 50;
    static constexpr int kPhotoLeft = 30;     // from the left of column 0
    static constexpr int kPhotoTop = 9;       // from the row's top
    static constexpr int kPhotoHeaderShift = 30;

    DUI_DECLARE_CONTROL(ContactsListItemUI, kesto::shell::MultiSelectListItemUI, L"ContactsListItemUI",
                        L"ContactsListItemUI")

    // Reads the contact from the manager and copies what the row shows; an id that is not cached
    // leaves the copies empty.
    void SetContactId(int32_t id, kesto::phonedata::ContactsManager& manager);
    // The same from a contact in hand.
    void SetContact(int32_t id, const kesto::phonedata::CContact& contact);
    int32_t GetContactId() const { return m_contactId; }
    void SetSortLetter(char letter) { m_sortLetter = letter; }
    char GetSortLetter() const { return m_sortLetter; }
    void SetSortKey(std::string key) { m_sortKey = std::move(key); }
    const std::string& GetSortKey() const { return m_sortKey; }
    const std::string& GetContactName() const { return m_name; }
    const std::vector<std::string>& GetNumbers() const { return m_numbers; }
    const std::vector<std::string>& GetEmails() const { return m_emails; }

    std::wstring GetDefaultIconPath() const override;
    bool PaintIcon(DuiLib::HDC hDC, const DuiLib::RECT& rcItem) override;
    void DrawItemText(DuiLib::HDC hDC, const DuiLib::RECT& rcItem) override;

protected:
    // The list's drawing information; null while the row has no owning list.
    const DuiLib::TListInfoUI* ListInfo() const;
    // Column i's text rectangle: below the header line, inside the list's text padding.
    DuiLib::RECT ColumnTextRect(const DuiLib::TListInfoUI& info, int column, const DuiLib::RECT& rcItem) const;

private:
    int32_t m_contactId = -1;
    char m_sortLetter = 0;
    std::string m_sortKey;
    std::string m_name;
    std::vector<std::string> m_numbers;
    std::vector<std::string> m_emails;
};

}  // namespace kesto::pages
