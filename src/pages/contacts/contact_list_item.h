#pragma once
// One contact as a row of the contacts page's list: a check box, an optional letter header, the
// photo and three text columns (name, numbers, e-mails), drawn by the row itself from copies of
// the contact's texts (a row set with SetContactLater copies them when it is first painted or
// read; after that painting never reads the contacts manager). The row's skin (its check box
// and header controls) is built only when the row is first placed in its list's sight: a list of
// 20,000 contacts holds a bare control for each row that was never scrolled to.

#include <cstdint>
#include <string>
#include <vector>

#include "shell/controls/multi_select_list_item.h"

namespace kesto::phonedata {
class CContact;
class ContactsManager;
}  // namespace kesto::phonedata

namespace kesto::pages {

// What a row shows of its contact, copied from the manager when the row's contact is set, or
// when it is first read for a row set with SetContactLater.
struct ContactsRowContent {
    int32_t id = -1;
    char sortLetter = 0;
    std::string sortKey;
    std::string name;
    std::vector<std::string> numbers;
    std::vector<std::string> emails;
    std::wstring photo;  // the photo file; empty for the default picture
    kesto::phonedata::ContactsManager* unread = nullptr;  // the rest is still to be read from it
};

// The contact's photo file when it is there, else empty (the row's default picture).
std::wstring ContactPhotoPath(const kesto::phonedata::CContact& contact);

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
    ContactsListItemUI() { BuildContentInSight(); }

    // Reads the contact from the manager and copies what the row shows; an id that is not cached
    // leaves the copies empty.
    void SetContactId(int32_t id, kesto::phonedata::ContactsManager& manager);
    // The same from a contact in hand.
    void SetContact(int32_t id, const kesto::phonedata::CContact& contact);
    // Shows contact `id` of the manager, read from it the first time the row is painted or asked
    // for what it shows (a contact no longer cached then shows empty texts).
    void SetContactLater(int32_t id, kesto::phonedata::ContactsManager& manager);
    int32_t GetContactId() const { return m_content.id; }
    void SetSortLetter(char letter) { Content().sortLetter = letter; }
    char GetSortLetter() const { return Content().sortLetter; }
    void SetSortKey(std::string key) { Content().sortKey = std::move(key); }
    const std::string& GetSortKey() const { return Content().sortKey; }
    const std::string& GetContactName() const { return Content().name; }
    const std::vector<std::string>& GetNumbers() const { return Content().numbers; }
    const std::vector<std::string>& GetEmails() const { return Content().emails; }
    // The photo file drawn in the row; empty for the default picture.
    void SetPhoto(std::wstring path);
    // Hands what the row shows to another row (this one is left showing nothing, id −1), and
    // takes it back.
    ContactsRowContent TakeContent();
    void SetContent(ContactsRowContent content);

    std::wstring GetDefaultIconPath() const override;
    bool PaintIcon(DuiLib::HDC hDC, const DuiLib::RECT& rcItem) override;
    void DrawItemText(DuiLib::HDC hDC, const DuiLib::RECT& rcItem) override;

protected:
    // The list's drawing information; null while the row has no owning list.
    const DuiLib::TListInfoUI* ListInfo() const;
    // Column i's text rectangle: below the header line, inside the list's text padding.
    DuiLib::RECT ColumnTextRect(const DuiLib::TListInfoUI& info, int column, const DuiLib::RECT& rcItem) const;

private:
    // The content, read from the manager first when it is still unread.
    ContactsRowContent& Content() const;

    mutable ContactsRowContent m_content;
};

}  // namespace kesto::pages
