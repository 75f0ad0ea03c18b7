// The contacts import: rows of 115 cells, two to a request, contacts the phone holds already left
// out, sent as UTF-8.
#include <sstream>
#include <string>

#include "connection/socket/device_connection_manager.h"
#include "connection/socket/request_command.h"
#include "foundation/json/writer.h"
#include "foundation/text/text_convert.h"
#include "pages/csv/batched_import.h"
#include "pages/csv/contact_csv_row.h"
#include "phonedata/contacts/contacts_manager.h"
#include "phonedata/contacts/contacts_processors.h"

namespace kesto::pages {

namespace {

using kesto::phonedata::IContactsRestoreCallBack;

// Hands the phone's progress on and notes a reply that carried nothing.
class ReplyWatch final : public IContactsRestoreCallBack {
public:
    explicit ReplyWatch(IContactsRestoreCallBack* next) : next_(next) {}
    void OnContactsRestoreStatus(bool ok, int32_t start, int32_t count, int32_t total) override {
        // Stays set once raised, even if a later notice is good; Send therefore makes a new watch
        // for each request.
        if (!ok) empty_ = true;
        if (next_) next_->OnContactsRestoreStatus(ok, start, count, total);
    }
    bool Empty() const { return empty_; }

private:
    IContactsRestoreCallBack* next_;
    bool empty_ = false;
};

// For three batches the first request carries init 1 and times 3, the other two init 0 and times
// 3.
std::string MetaText(int index, int batches) {
    json::Object meta;
    meta["init"] = json::Number(index == 0 ? 1 : 0);
    meta["times"] = json::Number(batches);
    std::ostringstream out;
    json::Writer::WriteObject(meta, out);
    return out.str();
}

class ContactsImport final : public BatchedImport {
public:
    explicit ContactsImport(const ImportJob& job) : BatchedImport(job, kContactRowsPerRequest) {}

private:
    void AddRow(const std::vector<std::wstring>& row, json::Array& batch) override {
        if (row.size() != kContactRowCells) {
            ++job_.state.skipped;
            return;
        }
        ContactCsvRow contact = ContactFromCsvRow(row);
        // Without a contacts manager nothing is tested and the row goes into the batch. A
        // duplicate still uses up its place, so a request may carry fewer than two contacts, or
        // none.
        if (job_.contacts && job_.contacts->HasSameContact(contact.contact)) ++job_.state.duplicates;
        else batch.Insert(std::move(contact.restoreForm));
    }
    std::pair<std::string, std::string> Request(const json::Array& batch, int index, int batches) override {
        // The cells are still narrow text inside the JSON, so the finished text is converted once
        // as a whole; converting cells earlier as well would encode them twice.
        return {kesto::AnsiToUtf8(MetaText(index, batches)), kesto::AnsiToUtf8(ArrayText(batch))};
    }
    // An empty reply fails the request: the phone took the batch, or not, without saying so.
    int32_t Send(const std::string& meta, const std::string& content) override {
        kesto::connection::CContactsRestoreCommand command(meta, content);
        // Declared before the processor that is given its address, so it is destroyed after it.
        ReplyWatch watch(job_.contactsProgress);
        kesto::phonedata::ContactsRestoreProcessor processor(&watch);
        job_.link.DoRequest(&command, &processor);
        // ERR_CONNECTION becomes Outcome::kFailed, so the page hears of it. Other error codes pass
        // unchanged, which lets an interruption or a cancel still end the import silently.
        if (watch.Empty() && processor.GetErrorCode() == kesto::connection::ERR_NONE) return kesto::connection::ERR_CONNECTION;
        return processor.GetErrorCode();
    }
};

}  // namespace

int ImportContactsCsv(const ImportJob& job) { return ContactsImport(job).Run(kContactsHeaderCells); }

}  // namespace kesto::pages
