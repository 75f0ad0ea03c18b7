// The contact editor's rows: kinds, lookup, placement and the items they save.
#include "pages/contacts/edit_contact_rows.h"

#include "foundation/text/text_convert.h"
#include "pages/contacts/phone_type_from_label.h"

#include <algorithm>

namespace kesto::pages {

using DuiLib::CContainerUI;
using DuiLib::CControlUI;

namespace {

constexpr std::array<RowKindInfo, kRowKinds> kKinds{{
    {L"primary_number", L"add_number_button", L"ContactNumberEditItemLayout.xml"},
    {L"primary_email", L"add_email_button", L"ContactEmailEditItemLayout.xml"},
    {L"primary_im", L"add_im_button", L"ContactImEditItemLayout.xml"},
    {L"primary_address", L"add_address_button", L"ContactAddressEditItemLayout.xml"},
    {L"primary_org", L"add_org_button", L"ContactOrgEditItemLayout.xml"},
}};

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
    for (const RowRecord& record : Of(kind)) last = std::max(last, area.GetItemIndex(record.row));
    return last + 1;
}

bool ContactRowLists::Remove(const CControlUI* row) {
    for (auto& list : lists_) {
        const auto it = std::find_if(list.begin(), list.end(), [&](const RowRecord& r) { return !r.primary && r.row == row; });
        if (it == list.end()) continue;
        list.erase(it);
        return true;
    }
    return false;
}

bool ContactRowLists::HasCombo(const DuiLib::CComboUI* combo) const {
    if (!combo) return false;
    for (const auto& list : lists_)
        for (const RowRecord& record : list)
            if (RowCombo(record.row) == combo) return true;
    return false;
}

kesto::phonedata::TokenList ReadRowItems(RowKind kind, const std::vector<RowRecord>& rows) {
    kesto::phonedata::TokenList items;
    for (const RowRecord& record : rows) {
        const CControlUI* data = RowData(record.row);
        const DuiLib::CComboUI* combo = RowCombo(record.row);
        const std::string value = data ? kesto::UnicodeToAnsi(std::wstring(data->GetText())) : std::string();
        if (value.empty()) continue;
        std::string label = combo ? kesto::UnicodeToAnsi(std::wstring(combo->GetText())) : std::string();
        int32_t type = 0;
        if (kind == RowKind::kNumber) {
            type = PhoneTypeFromLabel(label);
            if (type != 0) label.clear();
        }
        items.push_back(std::make_unique<kesto::phonedata::Token>(type, std::move(label), value, false));
    }
    return items;
}

}  // namespace kesto::pages
