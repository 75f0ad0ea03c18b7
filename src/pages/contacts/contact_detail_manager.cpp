/*
 * Turns a cached contact into the contents of a detail panel. ShowContact looks the contact up by
 * id and, when it is valid, passes it to Fill, which sets the head's controls, drops the previous
 * contact's rows and appends new ones through AddRow. SetContainer has to come first, since it
 * finds the controls and the container that Fill writes to; while they are null, Fill skips them.
 * Names, labels and data come as ANSI text and are converted to wide text just before they reach a
 * control.
 */
#include "pages/contacts/contact_detail_manager.h"

#include "foundation/text/text_convert.h"
#include "phonedata/contacts/contacts_manager.h"

#include <filesystem>

namespace kesto::pages {

using namespace DuiLib;
using kesto::phonedata::CContact;
using kesto::phonedata::TokenList;

namespace {
constexpr DWORD kBlack = 0xFF000000;
constexpr DWORD kGrey = 0xFF666666;

// One kind of item of a contact and the label its rows take when an item has none.
struct ItemKind {
    // A pointer to the getter lets one loop in Fill handle e-mails, chat accounts, addresses and
    // organisations alike.
    const TokenList& (CContact::*items)() const;
    const wchar_t* fallback;  // null: the phone-type label of the item's type
};

std::string PhoneLabel(const kesto::phonedata::Token& token) {
    if (!token.label.empty()) return token.label;
    std::string label;
    kesto::phonedata::PhoneTypeToLabel(token.type, label);
    return label;
}
}  // namespace

// Clear looks up id -1 in the contacts manager, so that manager must outlive this object.
ContactDetailManager::~ContactDetailManager() {
    Clear();
    m_container = nullptr;
    m_photoButton = m_nameLabel = nullptr;
    m_groupsLabel = nullptr;
}

void ContactDetailManager::SetContainer(CContainerUI* container) {
    ShowContact(-1);
    m_container = container;
    if (!container) return;
    m_nameLabel = container->FindSubControl(L"name_label");
    m_photoButton = container->FindSubControl(L"button_photo");
    m_groupsLabel = ControlAs<CLabelUI>(container->FindSubControl(L"groups_label"), L"groups_label");
}

void ContactDetailManager::ShowContact(int32_t id) {
    // Recorded before the lookup, so GetContactId returns the requested id even when the contact
    // is not cached.
    m_contactId = id;
    const CContact contact = m_contacts.GetContact(id);
    if (contact.IsValid()) Fill(contact);
}

void ContactDetailManager::Fill(const CContact& contact) {
    m_contactId = contact.GetId();
    if (m_nameLabel) m_nameLabel->SetText(AnsiToUnicode(contact.Name()).c_str());
    if (m_photoButton) {
        const std::wstring photo = contact.GetPhoto().GetPath();
        const bool usable = contact.GetPhoto().IsValid() && !photo.empty();
        const std::wstring image = usable ? L"file='" + photo + L"'" : std::wstring(L"unknown_contact.png");
        m_photoButton->SetBkImage(image.c_str());
    }
    FillGroups(contact);
    // Old rows go before new ones are appended; otherwise two contacts would mix in the panel.
    RemoveRows();
    if (!m_container) return;
    // Only number rows show the send-SMS button; a row that could not be built is passed over.
    for (const auto& number : contact.GetNumbers())
        if (CContainerUI* row = AddRow(PhoneLabel(*number), number->data))
            if (CControlUI* send = row->FindSubControl(L"contact_detail_send_sms")) send->SetVisible(true);
    const ItemKind kinds[] = {{&CContact::GetEmails, L"电子邮件"},
                              {&CContact::GetIms, L"聊天"},
                              {&CContact::GetAddresses, L"地址"},
                              {&CContact::GetOrganizations, L"公司"}};
    for (const ItemKind& kind : kinds)
        for (const auto& item : (contact.*kind.items)())
            AddRow(item->label.empty() ? UnicodeToAnsi(kind.fallback) : item->label, item->data);
    if (!contact.GetNote().empty()) AddNoteRow(contact.GetNote());
}

void ContactDetailManager::FillGroups(const CContact& contact) {
    if (!m_groupsLabel) return;
    std::wstring joined;
    for (const auto& membership : contact.GetGroups()) {
        if (membership.groupName.empty()) continue;
        if (!joined.empty()) joined += L",";
        joined += AnsiToUnicode(membership.groupName);
    }
    // Also reached when every group lacks a name, since those are skipped above.
    if (joined.empty()) joined = L"未分组";
    m_groupsLabel->SetTextColor(kGrey);
    m_groupsLabel->SetText(joined.c_str());
    m_groupsLabel->SetToolTip(joined.c_str());
}

// Child 0 is the panel's head and stays: removing index 1 repeatedly shifts the later rows down
// until one child is left.
void ContactDetailManager::RemoveRows() {
    if (!m_container) return;
    while (m_container->GetCount() >= 2) m_container->RemoveAt(1);
}

// Needs a bound container; Fill returns early without one.
CContainerUI* ContactDetailManager::AddRow(const std::string& label, const std::string& data) {
    CDialogBuilder builder;
    CControlUI* built = builder.Create(kRowSkin, L"xml", nullptr, m_container->GetManager(), nullptr);
    auto* row = built ? static_cast<CContainerUI*>(built->GetInterface(L"Container")) : nullptr;
    if (!row) {
        // The root is no container, so nothing has taken the built control and it is freed here;
        // deleting null does nothing.
        delete built;
        return nullptr;
    }
    if (!m_container->AddAt(row, m_container->GetCount())) return nullptr;
    const std::wstring value = AnsiToUnicode(data);
    if (auto* labelControl = ControlAs<CLabelUI>(row->FindSubControl(L"label"), L"label")) {
        labelControl->SetText(AnsiToUnicode(label).c_str());
        labelControl->SetTextColor(kBlack);
    }
    if (auto* dataLabel = ControlAs<CLabelUI>(row->FindSubControl(L"data"), L"data")) {
        dataLabel->SetText(value.c_str());
        dataLabel->SetToolTip(value.c_str());
        dataLabel->SetFont(0);
        dataLabel->SetTextColor(kGrey);
    }
    return row;
}

void ContactDetailManager::AddNoteRow(const std::string& note) {
    CContainerUI* row = AddRow(UnicodeToAnsi(L"备注"), note);
    if (!row) return;
    row->SetFixedHeight(kNoteRowHeight);
    row->SetMaxHeight(kNoteRowHeight);
    // The rich edit shows the note instead of the data label that AddRow filled.
    if (CControlUI* data = row->FindSubControl(L"data")) data->SetVisible(false);
    if (auto* rich = ControlAs<CRichEditUI>(row->FindSubControl(L"rich"), L"rich")) {
        const std::wstring text = AnsiToUnicode(note);
        rich->SetVisible(true);
        rich->SetText(text.c_str());
        rich->SetToolTip(text.c_str());
        rich->SetFont(0);
        rich->SetTextColor(kGrey);
    }
}

}  // namespace kesto::pages
