// The contact editor's rows: kinds, lookup, placement and the items they save.
#include "pages/contacts/edit_contact_rows.h"

#include "foundation/text/text_convert.h"
#include "pages/contacts/phone_type_from_label.h"

#include <algorithm>
#include <span>

namespace kesto::pages {

using DuiLib::CContainerUI;
using DuiLib::CControlUI;

namespace {

// Keeps the editor's rows in one list per kind and converts between rows and contact items.
// ShownLabel gives the text a row displays for an item, SetOrigin stores the item behind the row,
// and ReadRowItems later uses that origin, or TypeOfLabel when the label changed, to build the
// items to save. The records hold plain pointers to rows owned by the scroll area and are
// dereferenced on reading, so a record must not outlive its row. This table is indexed by the enum
// value and must keep the order of RowKind.
constexpr std::array<RowKindInfo, kRowKinds> kKinds{{
    {L"primary_number", L"add_number_button", L"ContactNumberEditItemLayout.xml"},
    {L"primary_email", L"add_email_button", L"ContactEmailEditItemLayout.xml"},
    {L"primary_im", L"add_im_button", L"ContactImEditItemLayout.xml"},
    {L"primary_address", L"add_address_button", L"ContactAddressEditItemLayout.xml"},
    {L"primary_org", L"add_org_button", L"ContactOrgEditItemLayout.xml"},
}};

struct TypeLabel {
    int32_t type;
    const char* label;  // UTF-8
};
constexpr TypeLabel kEmailTypes[] = {{1, "住宅"}, {2, "单位"}, {3, "其他"}, {4, "手机"}};
constexpr TypeLabel kHomeWorkOtherTypes[] = {{1, "住宅"}, {2, "单位"}, {3, "其他"}};
constexpr TypeLabel kOrgTypes[] = {{1, "单位"}, {2, "其他"}};

// Numbers get an empty span: their labels come from PhoneTypeToLabel and PhoneTypeFromLabel
// instead.
std::span<const TypeLabel> TypesOf(RowKind kind) {
    switch (kind) {
    case RowKind::kEmail: return kEmailTypes;
    case RowKind::kIm:
    case RowKind::kAddress: return kHomeWorkOtherTypes;
    case RowKind::kOrg: return kOrgTypes;
    case RowKind::kNumber: break;
    }
    return {};
}

// The tables are UTF-8 but contact labels are ANSI, so a table entry must be converted before it
// is compared or returned.
std::string Ansi(const char* utf8) { return kesto::UnicodeToAnsi(kesto::Utf8ToUnicode(utf8)); }

// The first child with the name wins, and a null row gives null.
CControlUI* DirectChild(CContainerUI* row, const wchar_t* name) {
    if (!row) return nullptr;
    for (int i = 0; i < row->GetCount(); ++i) {
        CControlUI* child = row->GetItemAt(i);
        if (child->GetName() == name) return child;
    }
    return nullptr;
}

}  // namespace

const RowKindInfo& KindInfo(RowKind kind) { return kKinds[static_cast<size_t>(kind)]; }

std::optional<RowKind> KindOfAddButton(std::wstring_view name) {
    for (RowKind kind : kAllRowKinds)
        if (name == KindInfo(kind).addButton) return kind;
    return std::nullopt;
}

const kesto::phonedata::TokenList& ItemsOf(const kesto::phonedata::CContact& contact, RowKind kind) {
    switch (kind) {
    case RowKind::kNumber: return contact.GetNumbers();
    case RowKind::kEmail: return contact.GetEmails();
    case RowKind::kIm: return contact.GetIms();
    case RowKind::kAddress: return contact.GetAddresses();
    case RowKind::kOrg: break;
    }
    return contact.GetOrganizations();
}

DuiLib::CComboUI* RowCombo(CContainerUI* row) {
    return DuiLib::ControlAs<DuiLib::CComboUI>(DirectChild(row, L"combo"), L"combo");
}

CControlUI* RowData(CContainerUI* row) { return DirectChild(row, L"data"); }

int ContactRowLists::NextRowIndex(RowKind kind, CContainerUI& area) const {
    int last = -1;
    // Starting from -1 makes the result 0 when no row is found; rows at 2, 3 and 5 give 6.
    for (const RowRecord& record : Of(kind)) last = std::max(last, area.GetItemIndex(record.row));
    return last + 1;
}

bool ContactRowLists::Remove(const CControlUI* row) {
    for (auto& list : lists_) {
        // The primary flag is part of the match, so a row of the dialog's skin is never found
        // here. Only the record is erased; the control itself is left to the caller.
        const auto it = std::find_if(list.begin(), list.end(), [&](const RowRecord& r) { return !r.primary && r.row == row; });
        if (it == list.end()) continue;
        list.erase(it);
        return true;
    }
    return false;
}

void ContactRowLists::SetOrigin(const CControlUI* row, RowOrigin origin) {
    for (auto& list : lists_)
        for (RowRecord& record : list)
            if (record.row == row) {
                record.origin = std::move(origin);
                return;
            }
}

bool ContactRowLists::HasCombo(const DuiLib::CComboUI* combo) const {
    // RowCombo gives null for a row without a combo box, so a null argument would otherwise match
    // such a row.
    if (!combo) return false;
    for (const auto& list : lists_)
        for (const RowRecord& record : list)
            if (RowCombo(record.row) == combo) return true;
    return false;
}

std::string ShownLabel(RowKind kind, const kesto::phonedata::Token& item) {
    if (!item.label.empty()) return item.label;
    std::string label;
    if (kind == RowKind::kNumber) {
        kesto::phonedata::PhoneTypeToLabel(item.type, label);
        return label;
    }
    for (const TypeLabel& entry : TypesOf(kind))
        if (entry.type == item.type) return Ansi(entry.label);
    return label;
}

// The kind matters because the same word has different codes: 单位 is 2 for an e-mail address but 1
// for an organisation.
int32_t TypeOfLabel(RowKind kind, std::string_view label) {
    if (kind == RowKind::kNumber) return PhoneTypeFromLabel(label);
    if (label.empty()) return 0;
    for (const TypeLabel& entry : TypesOf(kind))
        if (Ansi(entry.label) == label) return entry.type;
    return 0;
}

kesto::phonedata::TokenList ReadRowItems(RowKind kind, const std::vector<RowRecord>& rows) {
    kesto::phonedata::TokenList items;
    for (const RowRecord& record : rows) {
        const CControlUI* data = RowData(record.row);
        const DuiLib::CComboUI* combo = RowCombo(record.row);
        // A row without a data control reads as empty and is skipped like a blank one.
        const std::string value = data ? kesto::UnicodeToAnsi(std::wstring(data->GetText())) : std::string();
        if (value.empty()) continue;
        const std::wstring shown = combo ? std::wstring(combo->GetText()) : std::wstring();
        // Taken from the item and not from record.primary, which only marks the skin's own row.
        // The flag therefore survives a changed label, and a row without an origin is sent as not
        // primary.
        const bool primary = record.origin && record.origin->primary;
        // An unchanged label keeps the item's own pair. A number of type 3 labelled "abc" stays
        // that way, while the lookup below would turn it into type 0.
        if (record.origin && shown == record.origin->shownLabel) {
            items.push_back(std::make_unique<kesto::phonedata::Token>(record.origin->type, record.origin->label, value,
                                                                      primary));
            continue;
        }
        std::string label = kesto::UnicodeToAnsi(shown);
        const int32_t type = TypeOfLabel(kind, label);
        // A known type already implies its label: 手机 in an e-mail row is sent as type 4 with no
        // label, "abc" as type 0 with "abc".
        if (type != 0) label.clear();
        items.push_back(std::make_unique<kesto::phonedata::Token>(type, std::move(label), value, primary));
    }
    return items;
}

}  // namespace kesto::pages
