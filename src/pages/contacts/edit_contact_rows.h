#pragma once
// The repeating rows of the contact editor. Five kinds (numbers, e-mail addresses, instant-
// messaging accounts, postal addresses, organisations) each have a primary row in the dialog's
// skin, never removed, and further rows built from a layout file of their own; all rows sit in
// one scroll area, a kind's rows one after the other. A row is a container whose direct children
// include the label combo box "combo" and the value "data"; an added row also holds "del".

#include "phonedata/contacts/contact.h"
#include "platform/ui/UIlib.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kesto::pages {

enum class RowKind { kNumber, kEmail, kIm, kAddress, kOrg };
inline constexpr size_t kRowKinds = 5;
inline constexpr std::array<RowKind, kRowKinds> kAllRowKinds{RowKind::kNumber, RowKind::kEmail, RowKind::kIm,
                                                             RowKind::kAddress, RowKind::kOrg};

struct RowKindInfo {
    const wchar_t* primaryRow;  // the row's name in the dialog's skin
    const wchar_t* addButton;
    const wchar_t* layoutFile;  // the skin of an added row
};
const RowKindInfo& KindInfo(RowKind kind);
// The kind whose add button has this name.
std::optional<RowKind> KindOfAddButton(std::wstring_view name);

// The contact's items of a kind, in the editor's order of kinds.
const kesto::phonedata::TokenList& ItemsOf(const kesto::phonedata::CContact& contact, RowKind kind);

// The contact's item a row was filled from. While the row's label stays the one it was shown
// with, a save sends the item's own type, label and primary flag back unchanged (the phone's
// reply to an add or edit carries no labels for typed numbers, so a label alone cannot tell).
struct RowOrigin {
    int32_t type = 0;
    std::string label;
    bool primary = false;
    std::wstring shownLabel;  // the combo box's text after the row was filled
};

struct RowRecord {
    DuiLib::CContainerUI* row;  // belongs to the scroll area
    bool primary;               // the kind's row of the dialog's own skin (never removed)
    std::optional<RowOrigin> origin = std::nullopt;  // none: a row the user added or left as built
};

// The row's direct child "combo" or "data" (null when missing).
DuiLib::CComboUI* RowCombo(DuiLib::CContainerUI* row);
DuiLib::CControlUI* RowData(DuiLib::CContainerUI* row);

// The editor's rows by kind, in the order they were listed.
class ContactRowLists {
public:
    void Append(RowKind kind, DuiLib::CContainerUI* row, bool primary) { lists_[Index(kind)].push_back({row, primary}); }
    const std::vector<RowRecord>& Of(RowKind kind) const { return lists_[Index(kind)]; }
    // One more than the highest position in `area` of any row of the kind, so that a new row
    // follows the last one of its kind (0 when none of them is in the area).
    int NextRowIndex(RowKind kind, DuiLib::CContainerUI& area) const;
    // Drops the record of an added row; false for a primary row and for a row not listed.
    bool Remove(const DuiLib::CControlUI* row);
    // Records the item the row was filled from (nothing when the row is not listed).
    void SetOrigin(const DuiLib::CControlUI* row, RowOrigin origin);
    // Whether the combo box is the label of one of the rows.
    bool HasCombo(const DuiLib::CComboUI* combo) const;

private:
    static size_t Index(RowKind kind) { return static_cast<size_t>(kind); }
    std::array<std::vector<RowRecord>, kRowKinds> lists_;
};

// The label a row shows for an item: its own label, else the label of its type for the kind
// (empty when the type has none). ANSI text.
std::string ShownLabel(RowKind kind, const kesto::phonedata::Token& item);
// The phone's type code of a label the user chose for a row of the kind; 0 for any other text
// (a label the user typed). Numbers: PhoneTypeFromLabel; e-mail addresses 住宅 1, 单位 2,
// 其他 3, 手机 4; accounts and postal addresses 住宅 1, 单位 2, 其他 3; organisations 单位 1,
// 其他 2 (the phone's own numbering of each kind).
int32_t TypeOfLabel(RowKind kind, std::string_view label);

// The rows of a kind as the contact's items: rows whose value is empty are skipped (values are
// not trimmed). A row whose label is still the one it was filled with sends its item's own type,
// label and primary flag; any other row takes the type of its label (TypeOfLabel) and keeps the
// label only for type 0 (a label the user typed), and is primary only when its item was. Texts
// are converted to ANSI.
kesto::phonedata::TokenList ReadRowItems(RowKind kind, const std::vector<RowRecord>& rows);

}  // namespace kesto::pages
