#pragma once
// The new-group dialog of the contacts page: one name of at most 32 UTF-16 units. OK with an
// empty name tells the page (18340, lParam 2) and stays open; a name goes to the contacts
// manager, whose worker asks the phone and reports 18339 or 18340/1 to the page later. Every way
// out tells the page once that the dialog closed (18355).
//
//     PopupDialogImplBase::ShowPopup(pageWindow, new CustomizeGroupDialog(), true);

#include "pages/contacts/one_field_dialog.h"

#include <string>

namespace kesto::phonedata {
class ContactsManager;
}

namespace kesto::pages {

class CustomizeGroupDialog : public OneFieldDialog {
public:
    static constexpr int kMaxNameLength = 32;

    // The manager that creates the group (null: the process-wide one).
    explicit CustomizeGroupDialog(kesto::phonedata::ContactsManager* contacts = nullptr)
        : OneFieldDialog(kMaxNameLength), contacts_(contacts) {}

    DuiLib::LPCTSTR GetWindowClassName() const override { return L"CustomizeGroupDialog"; }

protected:
    DuiLib::CDuiString GetSkinFile() override { return L"CustomizeGroupDialog.xml"; }
    void OnOk() override;
    void OnCancel() override;

private:
    kesto::phonedata::ContactsManager* contacts_;
    std::wstring name_;
    bool closed_ = false;
};

}  // namespace kesto::pages
