#pragma once
// What the contact editor tests share: the simulated phone on loopback with a contacts manager
// over it, the production skins, a temporary home with a current phone, the UI kit's window
// poster (so the editor's own messages reach it), and helpers to open the editor, press its
// buttons and read what the phone was asked to save.

#include "../../connection/link_fixture.h"
#include "foundation/json/elements.h"
#include "pages/contacts/edit_contact_dialog.h"
#include "phonedata/contacts/contacts_manager.h"
#include "phonesim/contacts/contacts_phone.h"
#include "shell/app/ui_poster.h"
#include "support/temp_dirs.h"

#include <memory>
#include <string>

namespace kesto::test {

class EditContactTest : public LinkTest {
protected:
    static constexpr const wchar_t* kSerial = L"EDIT0001";

    void SetUp() override;
    void TearDown() override;
    // Real windows (gui tests) keep the backend their environment chose.
    virtual bool Headless() const { return true; }

    // Fills the manager's cache from the phone.
    void Sync() { contacts->SyncVersions(); }
    // Opens the editor without a parent window: it shows on its own and deletes itself when closed.
    // `startGroup`: the group a new contact starts in (none when negative).
    kesto::pages::EditContactDialog* OpenEditor(int mode, int32_t contactId = -1, int32_t startGroup = -1);
    DuiLib::CControlUI* Control(const wchar_t* name) const;
    void Click(DuiLib::CControlUI* control) const;
    void Click(const wchar_t* name) const { Click(Control(name)); }
    bool EditorOpen() const { return DuiLib::IsWindow(window_); }
    // The content of the phone's last add or edit request (an empty object when there was none).
    json::Object LastSave() const;
    size_t Saves() const { return phone.Traffic().saves.size(); }
    // Waits until the phone has had `count` add or edit requests (the editor does not wait).
    bool WaitForSaves(size_t count) const {
        return Eventually([&] { return Saves() >= count; });
    }

    TempHome home;  // first: the database and the photos go below it
    kesto::phonesim::ContactsPhone phone;
    RecordingBus page;  // the contacts page's messages from the manager
    kesto::shell::UiWindowPoster poster;
    std::unique_ptr<kesto::phonedata::ContactsManager> contacts;
    DuiLib::HWND window_ = 0;
};

}  // namespace kesto::test
