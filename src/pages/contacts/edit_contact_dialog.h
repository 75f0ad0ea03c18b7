#pragma once
// The dialog in which the user creates a contact on the phone (mode 0) or edits one (mode 1):
// name, photo, groups, any number of phone numbers, e-mail addresses, instant-messaging accounts,
// postal addresses and organisations, and a note. Saving hands the contact to the contacts
// manager, which sends an "add" or an "edit" to the phone; the dialog closes without waiting,
// and the phone's answer reaches the contacts page through the manager.
//
// Messages to its own window: 18354 (the photo dialog's result, an owned std::wstring) and 18356
// (a row's combo box chose "custom": open the custom label dialog for it).
//
//     auto* dialog = new EditContactDialog(pageWindow, EditContactDialog::kEdit);
//     dialog->SetContactId(rawId);
//     dialog->Show();  // with a parent: returns when the dialog has closed and is deleted

#include "pages/contacts/edit_contact_photo.h"
#include "pages/contacts/edit_contact_rows.h"
#include "shell/controls/group_menu_callback.h"
#include "shell/controls/kesto_base_popup_dialog.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kesto::phonedata {
class ContactsManager;
}

namespace kesto::pages {

class EditContactDialog : public kesto::shell::KestoBasePopupDialog, public DuiLib::IGroupMenuCallBack {
public:
    enum Mode { kNew = 0, kEdit = 1 };

    // `contacts`: the manager the contact comes from and goes to (null: the process-wide one).
    EditContactDialog(DuiLib::HWND parent, int mode, kesto::phonedata::ContactsManager* contacts = nullptr);
    ~EditContactDialog() override;

    void SetContactId(int32_t id) { contactId_ = id; }
    // A new contact starts in this group (the group the page shows); a group the group menu does not
    // list (ungrouped, say) chooses none.
    void StartInGroup(int32_t groupId);
    // Shows the dialog: modal over the parent when there is one, else on its own.
    void Show();
    void CloseIfOpen();

    DuiLib::LPCTSTR GetWindowClassName() const override { return L"EditContactDialog"; }
    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::LRESULT MessageHandler(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam, bool& bHandled) override;
    DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR pstrClass) override;
    void OnGroupMenuCreated(DuiLib::CControlUI* root) override;
    void OnGroupMenuClose(DuiLib::CControlUI* root) override;

    void LoadContact(const kesto::phonedata::CContact& contact);
    void FillPrimaryRow(RowKind kind, const std::wstring& label, const std::wstring& data);
    DuiLib::CContainerUI* AddRow(RowKind kind, const std::wstring& label, const std::wstring& data);
    int NextRowIndex(RowKind kind) const;
    void RemoveRow(DuiLib::CControlUI* row);
    void OpenPhotoEditor();
    void ShowGroupMenu();
    // True when the contact was handed to the manager.
    bool Save();
    void SaveAndClose();

    // Read by tests.
    const std::vector<RowRecord>& Rows(RowKind kind) const { return rows_.Of(kind); }
    const std::vector<int32_t>& SelectedGroups() const { return selectedGroups_; }
    const EditContactPhoto& Photo() const { return photo_; }

protected:
    DuiLib::CDuiString GetSkinFile() override { return L"NewContactDialog.xml"; }

private:
    kesto::phonedata::ContactsManager& Contacts() const;
    // The cached contact being edited (an invalid contact in mode 0 or when it is gone).
    kesto::phonedata::CContact CachedContact() const;
    void FindControls();
    void HandleClick(DuiLib::CControlUI* sender);
    void HandleItemSelect(DuiLib::CControlUI* sender);
    void OnPhotoEdited(const std::wstring& path);
    void OpenLabelDialog(DuiLib::CComboUI* combo);
    bool IsGroupChecked(int32_t groupId, bool contactCached);
    void ShowSelectedGroups();
    void ShowNotice(const wchar_t* text);

    DuiLib::HWND parent_;
    int mode_;
    kesto::phonedata::ContactsManager* contacts_;
    int32_t contactId_ = -1;
    bool open_ = false;
    DuiLib::CContainerUI* scrollArea_ = nullptr;
    DuiLib::CButtonUI* photoButton_ = nullptr;
    DuiLib::CControlUI* nameEdit_ = nullptr;
    DuiLib::CButtonUI* groupButton_ = nullptr;
    DuiLib::CControlUI* noteEdit_ = nullptr;
    DuiLib::CLabelUI* titleLabel_ = nullptr;
    ContactRowLists rows_;
    std::vector<int32_t> selectedGroups_;
    EditContactPhoto photo_;
};

}  // namespace kesto::pages
