// The new-group dialog.
#include "pages/contacts/customize_group_dialog.h"

#include "connection/bus/window_message_ids.h"
#include "foundation/text/text_convert.h"
#include "phonedata/contacts/contacts_manager.h"
#include "shell/app/post_helpers.h"

namespace kesto::pages {

namespace {
// lParam of 18340 for an empty name.
constexpr intptr_t kEmptyGroupName = 2;
}  // namespace

// Text goes to the manager only when it is not empty, and closing is left to OnCancel, so OK and
// cancel share one closing message.
void CustomizeGroupDialog::OnOk() {
    if (closed_) return;  // a second press before the window went
    const std::wstring text = FieldText();
    if (text.empty()) {
        kesto::shell::PostToMainWindow(WM_CONTACTS_EVENT, CONTACT_GROUP_FAILED, kEmptyGroupName);
        return;
    }
    name_ = text;
    kesto::phonedata::ContactsManager* contacts = contacts_ ? contacts_ : kesto::phonedata::ContactsManager::GetInstance();
    contacts->AddGroup(kesto::UnicodeToAnsi(name_));
    // closed_ must still be false here, or OnCancel would return at its guard and the dialog would
    // stay open.
    OnCancel();
}

void CustomizeGroupDialog::OnCancel() {
    if (closed_) return;
    // Set before Close, so a later call finds it and posts nothing more.
    closed_ = true;
    kesto::shell::PostToMainWindow(WM_CONTACTS_EVENT, CONTACT_GROUP_DIALOG_CLOSED, 0);
    Close(1);
}

}  // namespace kesto::pages
