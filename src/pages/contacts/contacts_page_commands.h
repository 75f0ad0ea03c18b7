#pragma once
// What the contacts page's commands do: open the contact editor (new, edit), reload from the
// phone, open the CSV export and import windows and write the export, delete the selected
// contacts on a worker, check or uncheck every row, and open the compose window for a number of
// the detail panel. The program installs one instance for every contacts page
// (DefaultContactsPageServices); tests build their own over their link and sync.
//
// The deletion worker sends the ids through the contacts manager (batches of 20, each waiting for
// the phone's reply, whose rows the page removes as 18334 arrives) and, when the manager has
// returned, posts ASYNC_UM_CONTACTS_DELETE_ENDED to the page: wParam 1 when every batch went out,
// 0 when one could not be sent. Every worker of a page is interrupted and joined by StopDeletion
// (the page's reset and destructor).

#include <atomic>
#include <boost/thread/thread.hpp>
#include <functional>
#include <memory>
#include <vector>

#include "pages/contacts/contacts_page_services.h"

namespace kesto::connection {
class DeviceConnectionManager;
}

namespace kesto::pages {

class ContactsPageCommands : public ContactsPageActions {
public:
    struct Services {
        kesto::connection::DeviceConnectionManager* link = nullptr;  // null: the process-wide link
        std::function<void()> syncContacts;  // empty: the sync manager's source "contacts"
    };

    ContactsPageCommands() = default;
    explicit ContactsPageCommands(Services services) : services_(std::move(services)) {}
    ~ContactsPageCommands() override;
    ContactsPageCommands(const ContactsPageCommands&) = delete;
    ContactsPageCommands& operator=(const ContactsPageCommands&) = delete;

    void NewContact(MyPhoneContactsUI& page) override;
    void EditShownContact(MyPhoneContactsUI& page) override;
    void Refresh(MyPhoneContactsUI& page) override;
    void OpenExportWindow(MyPhoneContactsUI& page) override;
    void ImportContacts(MyPhoneContactsUI& page) override;
    void DeleteSelected(MyPhoneContactsUI& page) override;
    void ToggleSelectAll(MyPhoneContactsUI& page) override;
    void SendSmsToNumber(MyPhoneContactsUI& page, DuiLib::CControlUI* clicked) override;
    void ExportSelected(MyPhoneContactsUI& page, const std::wstring& path) override;
    void ExportAll(MyPhoneContactsUI& page, const std::wstring& path) override;
    void StopRestore(MyPhoneContactsUI& page) override;
    void ShowDeleteError(MyPhoneContactsUI& page) override;
    void StopDeletion(MyPhoneContactsUI& page) override;

    // The worker's body: asks the manager to delete `ids` and tells the page how it went.
    static void DeleteContactsThread(MyPhoneContactsUI& page, std::vector<int32_t> ids);

private:
    struct Deletion {
        MyPhoneContactsUI* page;
        std::shared_ptr<std::atomic<bool>> ended;  // set by the worker as its last step
        boost::thread worker;
    };

    static DuiLib::HWND PageWindow(MyPhoneContactsUI& page);
    kesto::connection::DeviceConnectionManager& Link() const;
    void Export(MyPhoneContactsUI& page, const std::wstring& path, const std::vector<int32_t>& ids);
    void StartDeletion(MyPhoneContactsUI& page, std::vector<int32_t> ids);

    Services services_;
    std::vector<Deletion> deletions_;
};

// The instance the program's contacts pages use.
ContactsPageCommands& ProgramContactsPageCommands();

}  // namespace kesto::pages
