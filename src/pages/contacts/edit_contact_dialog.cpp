// The contact editing dialog: the form, its rows, the photo and group choices, and the save.
#include "pages/contacts/edit_contact_dialog.h"

#include "connection/adb/adb_device.h"
#include "connection/bus/window_message_ids.h"
#include "foundation/folders/app_folders.h"
#include "foundation/log.h"
#include "foundation/text/text_convert.h"
#include "pages/contacts/combo_label.h"
#include "pages/contacts/contact_photo_edit_dialog.h"
#include "pages/contacts/customize_label_dialog.h"
#include "pages/contacts/edit_contact_groups.h"
#include "phonedata/contacts/contacts_manager.h"
#include "shell/app/post_helpers.h"
#include "shell/controls/group_menu_element.h"
#include "shell/controls/group_menu_ui.h"
#include "shell/controls/group_menu_wnd.h"
#include "shell/controls/popup_dialog.h"

#include <algorithm>

namespace kesto::pages {

using DuiLib::CContainerUI;
using DuiLib::CControlUI;
using kesto::phonedata::CContact;

namespace {

constexpr const wchar_t* kTitleNew = L"新建联系人";
constexpr const wchar_t* kTitleEdit = L"编辑联系人";
constexpr const wchar_t* kEmptyName = L"名字长度不能为空";
constexpr const wchar_t* kNotSaved = L"手机连接已断开，联系人没有保存！";
constexpr const wchar_t* kGroupMenuSkin = L"NewContactDialog_group_menu.xml";
constexpr const wchar_t* kCustomItem = L"custom";
constexpr const wchar_t* kNoGroup = L"选择分组";

std::wstring Wide(const std::string& ansi) { return kesto::AnsiToUnicode(ansi); }

// A null control reads as empty text, so callers can pass on a control the skin did not provide
// without testing it first.
std::wstring ControlText(const CControlUI* control) {
    return control ? std::wstring(control->GetText()) : std::wstring();
}

}  // namespace

EditContactDialog::EditContactDialog(DuiLib::HWND parent, int mode, kesto::phonedata::ContactsManager* contacts)
    : parent_(parent), mode_(mode), contacts_(contacts) {}

EditContactDialog::~EditContactDialog() = default;

// A manager given to the constructor wins over the process-wide one; all access to contacts and
// groups goes through here, so one dialog never mixes two managers.
kesto::phonedata::ContactsManager& EditContactDialog::Contacts() const {
    return contacts_ ? *contacts_ : *kesto::phonedata::ContactsManager::GetInstance();
}

// Looked up afresh on each call rather than kept, so callers notice when the contact has left the
// manager's cache while the dialog was open.
CContact EditContactDialog::CachedContact() const {
    return mode_ == kNew ? CContact() : Contacts().GetContact(contactId_);
}

// With a parent the object is gone once ShowPopup returns, so nothing after that call may touch a
// member; the notice therefore uses the local copy of the parent.
void EditContactDialog::Show() {
    open_ = true;  // before the window exists: InitWindow may close it
    const DuiLib::HWND parent = parent_;  // a modal dialog is deleted when ShowPopup returns
    // Closed by the phone's going: whatever was typed is lost, and the user is told so.
    if (ShowPopup(parent, this, parent != 0)) kesto::shell::PopupDialog::TellLeftUndone(parent, kNotSaved);
}

// Has to run before Show, because InitWindow puts the chosen group's name on the button. In edit
// mode it only clears the selection; InitWindow then fills it from the stored memberships.
void EditContactDialog::StartInGroup(int32_t groupId) {
    selectedGroups_.clear();
    if (mode_ == kNew && ListedInGroupMenu(groupId)) selectedGroups_.push_back(groupId);
}

// open_ is set by Show, so a call before that, or a second one after closing, does nothing.
void EditContactDialog::CloseIfOpen() {
    if (open_) Close(1);
    open_ = false;
}

// A pointer may be null after this when the skin has no such control, which is why the other
// methods test them before use.
void EditContactDialog::FindControls() {
    scrollArea_ = m_PaintManager.FindControlAs<CContainerUI>(L"scroll_area");
    photoButton_ = m_PaintManager.FindControlAs<DuiLib::CButtonUI>(L"photo_button");
    nameEdit_ = m_PaintManager.FindControl(L"name_edit");
    groupButton_ = m_PaintManager.FindControlAs<DuiLib::CButtonUI>(L"group_button");
    noteEdit_ = m_PaintManager.FindControl(L"note_edit");
    titleLabel_ = m_PaintManager.FindControlAs<DuiLib::CLabelUI>(L"title_label");
}

// The order matters: controls are found first, then the skin's own rows are registered as primary
// rows, and only then is the contact loaded, since LoadContact finds the primary rows through
// rows_.
void EditContactDialog::InitWindow() {
    FindControls();
    // With no user groups there is nothing to choose, so the menu cannot be opened.
    if (groupButton_ && Contacts().GetUserGroups().empty()) groupButton_->SetEnabled(false);
    for (RowKind kind : kAllRowKinds) {
        auto* row = scrollArea_ ? DuiLib::ControlAs<CContainerUI>(scrollArea_->FindSubControl(KindInfo(kind).primaryRow),
                                                                  KindInfo(kind).primaryRow)
                                : nullptr;
        if (!row) continue;
        rows_.Append(kind, row, true);
        DuiLib::CComboUI* combo = RowCombo(row);
        if (combo && combo->GetCurSel() < 0) SetComboLabel(combo, {});  // the first label, as in an added row
    }
    const wchar_t* title = mode_ != kNew ? kTitleEdit : kTitleNew;
    if (titleLabel_) titleLabel_->SetText(title);
    SetWindowManagerCaption(title);  // the skin's caption is the new contact's
    if (mode_ == kNew) {
        ShowSelectedGroups();
        return;
    }
    // The contact may have left the cache before the window came up. The dialog then closes
    // instead of showing an empty form that looks like an edit.
    const CContact contact = CachedContact();
    if (!contact.IsValid()) {
        CloseIfOpen();
        return;
    }
    LoadContact(contact);
    // Starts the selection from the stored memberships, so a save without opening the group menu
    // works from the groups the contact already has. Groups the menu does not list are taken in
    // too; ShowSelectedGroups leaves them out of the text.
    for (const int32_t id : GroupIds(Contacts()))
        if (Contacts().IsContactInGroup(contactId_, id)) selectedGroups_.push_back(id);
    ShowSelectedGroups();
}

// The group button names the groups a save would send (joined by ","), or asks for a choice.
void EditContactDialog::ShowSelectedGroups() {
    // Unlisted and nameless groups are skipped. Groups named A and B give "A,B" on the button and
    // in the tooltip; with no name left, the button shows the prompt and the tooltip is empty.
    if (!groupButton_) return;
    std::wstring names;
    for (const int32_t id : selectedGroups_) {
        if (!ListedInGroupMenu(id)) continue;
        const std::wstring name = Wide(Contacts().GetGroupName(id));
        if (name.empty()) continue;
        if (!names.empty()) names += L",";
        names += name;
    }
    groupButton_->SetText(names.empty() ? kNoGroup : names.c_str());
    groupButton_->SetToolTip(names.c_str());
}

// The first item of each kind fills the primary row from the skin, and each further item gets a
// row of its own. With three phone numbers, the first goes through FillPrimaryRow and the other
// two through AddRow.
void EditContactDialog::LoadContact(const CContact& contact) {
    contactId_ = contact.GetId();
    if (nameEdit_) nameEdit_->SetText(Wide(contact.GetName()).c_str());
    const kesto::phonedata::CPhoto photo = contact.GetPhoto();
    if (photo.IsValid()) photo_.SetExisting(photo.GetPath());
    if (photoButton_) photoButton_->SetBkImage(photo_.ButtonImage().c_str());
    for (RowKind kind : kAllRowKinds) {
        bool first = true;
        for (const auto& item : ItemsOf(contact, kind)) {
            // The row shows the item's label, or its type's when it has none (the phone's reply
            // to an add or edit leaves typed numbers without labels), and keeps the item itself.
            const std::wstring label = Wide(ShownLabel(kind, *item));
            CContainerUI* row = nullptr;
            if (first) {
                FillPrimaryRow(kind, label, Wide(item->data));
                const auto& records = rows_.Of(kind);
                // FillPrimaryRow returns no row, so the primary one is looked up again here to
                // attach the item's origin to it.
                const auto primary = std::find_if(records.begin(), records.end(), [](const RowRecord& r) { return r.primary; });
                if (primary != records.end()) row = primary->row;
            } else {
                row = AddRow(kind, label, Wide(item->data));
            }
            const DuiLib::CComboUI* combo = RowCombo(row);
            // The combo box text is read back after the label was set, so the origin holds what
            // the row really shows next to the item's own type, label and primary flag.
            if (row) rows_.SetOrigin(row, RowOrigin{item->type, item->label, item->primary, ControlText(combo)});
            first = false;
        }
    }
    if (noteEdit_) noteEdit_->SetText(Wide(contact.GetNote()).c_str());
}

void EditContactDialog::FillPrimaryRow(RowKind kind, const std::wstring& label, const std::wstring& data) {
    for (const RowRecord& record : rows_.Of(kind)) {
        if (!record.primary) continue;
        SetComboLabel(RowCombo(record.row), label);
        if (CControlUI* value = RowData(record.row)) value->SetText(data.c_str());
    }
}

// Builds a row from the kind's layout file and returns null, with nothing registered, when there
// is no scroll area or the layout does not give a container.
CContainerUI* EditContactDialog::AddRow(RowKind kind, const std::wstring& label, const std::wstring& data) {
    if (!scrollArea_) return nullptr;
    DuiLib::CDialogBuilder builder;
    auto* row = DuiLib::ControlAs<CContainerUI>(builder.Create(KindInfo(kind).layoutFile, L"xml", this, &m_PaintManager),
                                                KindInfo(kind).layoutFile);
    if (!row) return nullptr;
    SetComboLabel(RowCombo(row), label);
    if (CControlUI* value = RowData(row)) value->SetText(data.c_str());
    // The index is worked out before Append, while rows_ still describes only the rows that are
    // already in the scroll area.
    scrollArea_->AddAt(row, NextRowIndex(kind));
    rows_.Append(kind, row, false);
    scrollArea_->Invalidate();
    return row;
}

int EditContactDialog::NextRowIndex(RowKind kind) const { return scrollArea_ ? rows_.NextRowIndex(kind, *scrollArea_) : 0; }

void EditContactDialog::RemoveRow(CControlUI* row) {
    // The record goes first and the control second, so rows_ keeps no pointer to a removed
    // control. If rows_ does not remove the row, the control stays as well.
    if (!row || !scrollArea_ || !rows_.Remove(row)) return;
    scrollArea_->Remove(row);
}

void EditContactDialog::Notify(DuiLib::TNotifyUI& msg) {
    if (!msg.pSender) return;
    if (msg.sType == DuiLib::DUI_MSGTYPE_CLICK) HandleClick(msg.pSender);
    else if (msg.sType == DuiLib::DUI_MSGTYPE_ITEMSELECT) HandleItemSelect(msg.pSender);
}

void EditContactDialog::HandleClick(CControlUI* sender) {
    const std::wstring name = sender->GetName();
    // Add buttons are recognised by name through KindOfAddButton; such a row starts with an empty
    // value and the first label. The "del" button must be a direct child of its row, because its
    // parent is what gets removed.
    if (const auto kind = KindOfAddButton(name)) AddRow(*kind, {}, {});
    else if (name == L"del") RemoveRow(sender->GetParent());
    else if (name == L"save_button") SaveAndClose();
    else if (name == L"group_button") ShowGroupMenu();
    else if (name == L"close_button" || name == L"cancel_button") CloseIfOpen();
    else if (name == L"photo_button") OpenPhotoEditor();
}

void EditContactDialog::HandleItemSelect(CControlUI* sender) {
    if (sender->GetName() != L"combo") return;
    auto* combo = DuiLib::ControlAs<DuiLib::CComboUI>(sender, L"combo");
    // GetCurSel is negative when nothing is selected, and then no item is fetched.
    CControlUI* item = combo && combo->GetCurSel() >= 0 ? combo->GetItemAt(combo->GetCurSel()) : nullptr;
    if (!item || item->GetName() != kCustomItem) return;
    KLOG_DEBUG("custom button has been selected ");
    // Posted rather than opened here, so the selection handler returns before the modal label
    // dialog starts. The message carries a bare pointer, which OpenLabelDialog checks on arrival.
    kesto::shell::PostToWindow(static_cast<kesto::shell::WindowHandle>(m_hWnd), ASYNC_UM_CUSTOM_LABEL_REQUEST, 0,
                               reinterpret_cast<intptr_t>(combo));
}

DuiLib::LRESULT EditContactDialog::MessageHandler(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                                                  bool& bHandled) {
    if (uMsg == ASYNC_UM_CONTACT_PHOTO_EDITED) {
        bHandled = true;
        // Takes over the string the photo dialog sent and frees it on leaving this block; a null
        // payload changes nothing.
        const std::unique_ptr<std::wstring> path = DuiLib::TakePayload<std::wstring>(lParam);
        if (path) OnPhotoEdited(*path);
        return 0;
    }
    if (uMsg == ASYNC_UM_CUSTOM_LABEL_REQUEST) {
        bHandled = true;
        OpenLabelDialog(reinterpret_cast<DuiLib::CComboUI*>(lParam));
        return 0;
    }
    return KestoBasePopupDialog::MessageHandler(uMsg, wParam, lParam, bHandled);
}

void EditContactDialog::OnPhotoEdited(const std::wstring& path) {
    photo_.SetEdited(path);
    if (photoButton_) photoButton_->SetBkImage(photo_.ButtonImage().c_str());
}

// The pointer comes from a posted message and may be stale, so nothing here uses it before
// HasCombo has found it among the rows.
void EditContactDialog::OpenLabelDialog(DuiLib::CComboUI* combo) {
    // The row may have gone between the choice and this message: only a live row's combo box.
    if (!rows_.HasCombo(combo)) return;
    ShowPopup(m_hWnd, new CustomizeLabelContactItemDialog(m_hWnd, combo), true);
}

CControlUI* EditContactDialog::CreateControl(DuiLib::LPCTSTR pstrClass) {
    KLOG_DEBUG("EditContactDialog::CreateControl");
    // Building a wstring from a null pointer is undefined, so a null class name becomes an empty
    // one and falls through to the null result.
    const std::wstring name = pstrClass ? pstrClass : L"";
    if (name == L"GroupMenu") return new DuiLib::CGroupMenuUI();
    if (name == L"GroupMenuElement") return new DuiLib::CGroupMenuElementUI();
    return nullptr;
}

void EditContactDialog::OpenPhotoEditor() {
    const CContact contact = CachedContact();
    // A new contact has no cached entry, so validity is asked only when editing; a contact that
    // has gone closes the dialog.
    if (mode_ != kNew && !contact.IsValid()) {
        CloseIfOpen();
        return;
    }
    const std::wstring folder =
        GetDeviceContactPhotoFolder(kesto::connection::AdbDeviceList::getInstance().getCurrentSerial());
    const std::wstring initial = photo_.InitialPicture(contact.GetPhoto().IsValid(), folder);
    ShowPopup(m_hWnd, new ContactPhotoEditDialog(m_hWnd, initial), true);
}

void EditContactDialog::ShowGroupMenu() {
    if (!groupButton_) return;
    // GetPos is relative to the window while the menu is placed on the screen, so the button's
    // lower left corner is converted. With the client area at (300, 200), a corner at (20, 60)
    // becomes (320, 260).
    const DuiLib::RECT pos = groupButton_->GetPos();
    DuiLib::POINT corner{pos.left, pos.bottom};
    DuiLib::ClientToScreen(m_hWnd, &corner);
    // The menu gets this dialog as its callback: OnGroupMenuCreated fills it and OnGroupMenuClose
    // reads the choice back.
    auto* menu = new DuiLib::CGroupMenuWnd(this, m_hWnd);
    menu->Init(L"xml", nullptr, kGroupMenuSkin, corner.x, corner.y);
}

// A selection made in the dialog replaces the stored memberships rather than adding to them. If
// the contact is stored in groups 3 and 5 and 7 is selected, only 7 is checked; with nothing
// selected, 3 and 5 are.
bool EditContactDialog::IsGroupChecked(int32_t groupId, bool contactCached) {
    const bool selected = std::find(selectedGroups_.begin(), selectedGroups_.end(), groupId) != selectedGroups_.end();
    if (mode_ == kNew) return selected;
    if (!contactCached) return false;
    // Nothing selected (the menu never closed, or closed with nothing checked): the stored memberships.
    return selected || (selectedGroups_.empty() && Contacts().IsContactInGroup(contactId_, groupId));
}

void EditContactDialog::OnGroupMenuCreated(CControlUI* root) {
    auto* menu = root ? static_cast<DuiLib::CGroupMenuUI*>(root->GetInterface(DuiLib::CGroupMenuUI::kInterfaceName)) : nullptr;
    if (!menu) return;
    // Looked up once before the loop and passed on, so the contact is not fetched again for each
    // group.
    const bool cached = mode_ != kNew && CachedContact().IsValid();
    for (const int32_t id : GroupIds(Contacts())) {
        if (!ListedInGroupMenu(id)) continue;
        auto* entry = new DuiLib::CGroupMenuElementUI();
        entry->SetText(Wide(Contacts().GetGroupName(id)).c_str());
        // Widening through the signed intptr_t keeps the sign, so an id of -1 would come back as
        // -1 when OnGroupMenuClose casts the tag back.
        entry->SetTag(static_cast<std::uintptr_t>(static_cast<intptr_t>(id)));
        entry->SetChecked(IsGroupChecked(id, cached));
        menu->Add(entry);
    }
}

// Rebuilds the selection from the checked entries alone, so a group the menu does not list drops
// out of it. A root that is not a group menu leaves the selection as it was.
void EditContactDialog::OnGroupMenuClose(CControlUI* root) {
    auto* menu = root ? static_cast<DuiLib::CGroupMenuUI*>(root->GetInterface(DuiLib::CGroupMenuUI::kInterfaceName)) : nullptr;
    if (!menu) return;
    selectedGroups_.clear();
    for (int i = 0; i < menu->GetCount(); ++i) {
        // The cast is unchecked, so the menu may hold nothing but CGroupMenuElementUI items.
        auto* entry = static_cast<DuiLib::CGroupMenuElementUI*>(menu->GetItemAt(i));
        const auto tag = static_cast<intptr_t>(entry->GetTag());
        if (entry->IsChecked() && tag >= 0) selectedGroups_.push_back(static_cast<int32_t>(tag));
    }
    ShowSelectedGroups();
}

// Returns false without sending anything when the name is empty, which the user is told, or when
// the edited contact has left the cache, which passes without a notice.
bool EditContactDialog::Save() {
    const std::string name = kesto::UnicodeToAnsi(ControlText(nameEdit_));
    if (name.empty()) {
        ShowNotice(kEmptyName);
        return false;
    }
    const std::vector<uint8_t> photo = photo_.Bytes();
    if (mode_ != kNew && !CachedContact().IsValid()) return false;
    // An empty selection is sent as an empty list, without going through GroupsToSend.
    const std::vector<int32_t> groups = selectedGroups_.empty() ? std::vector<int32_t>()
                                                                : GroupsToSend(GroupIds(Contacts()), selectedGroups_);
    std::array<kesto::phonedata::TokenList, kRowKinds> items;
    // Each list is stored under its RowKind value, and the call below passes them by position, so
    // the order of RowKind has to match the order of SaveContact's list parameters.
    for (RowKind kind : kAllRowKinds) items[static_cast<size_t>(kind)] = ReadRowItems(kind, rows_.Of(kind));
    const std::string note = kesto::UnicodeToAnsi(ControlText(noteEdit_));
    const bool add = mode_ == kNew;
    // A new contact has no id yet and goes out with -1. Without photo bytes the pointer is null
    // and the size 0.
    Contacts().SaveContact(add ? "add" : "edit", add ? -1 : contactId_, name, photo.empty() ? nullptr : photo.data(),
                           photo.size(), note, groups, items[0], items[1], items[2], items[3], items[4]);
    return true;
}

void EditContactDialog::SaveAndClose() {
    // After a failed save the dialog stays open, so the user keeps what was typed and can correct
    // it.
    if (Save()) CloseIfOpen();
}

void EditContactDialog::ShowNotice(const wchar_t* text) {
    // The dialog is given the address of this local, which is sound because a modal ShowPopup
    // returns only after the dialog has closed. The answer itself is not read, as a notice asks
    // nothing.
    int answer = 1;
    ShowPopup(m_hWnd, new kesto::shell::PopupDialog(&answer, text, kesto::shell::PopupDialog::kNotice), true);
}

}  // namespace kesto::pages
