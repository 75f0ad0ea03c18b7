#pragma once
// The worker side of a CSV import: reading an export back, row by row, and sending its rows to
// the phone in batches of restore requests. The worker never touches a window; it reports
// through the job's handlers and a failure through `reportResult`.
//
//     ImportJob job{path, state, link, contacts, smsProgress, contactsProgress, report};
//     ImportSmsCsv(job);   // on the worker thread

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace kesto::connection {
class DeviceConnectionManager;
}
namespace kesto::phonedata {
class ContactsManager;
class IContactsRestoreCallBack;
class IRestoreUpdater;
}  // namespace kesto::phonedata

namespace kesto::pages {

// The import's outcome as the page hears it (lParam of 18240 and 18348).
enum ImportResult : int32_t {
    kImportNotAnExport = 1,    // empty path, a header of the wrong size, a count out of range, a line too long
    kImportUnreadable = 2,     // the file cannot be opened, read or converted
    kImportRequestFailed = 3,  // a restore request failed, or the phone answered nothing
};

// What the worker shares with its window; every member may be read on any thread.
struct ImportState {
    std::atomic<bool> cancel{false};       // stop before the next row or request
    std::atomic<int32_t> rowCount{0};      // rows announced; the rows read when the file ends early
    std::atomic<int32_t> duplicates{0};    // contacts left out: the phone holds them already
    std::atomic<int32_t> skipped{0};       // rows left out: not of the export's size
};

struct ImportJob {
    std::wstring path;
    ImportState& state;
    kesto::connection::DeviceConnectionManager& link;
    kesto::phonedata::ContactsManager* contacts = nullptr;  // the duplicate test (contacts)
    kesto::phonedata::IRestoreUpdater* smsProgress = nullptr;
    kesto::phonedata::IContactsRestoreCallBack* contactsProgress = nullptr;
    std::function<void(int32_t result)> reportResult;
};

// Each returns the rows handled (also when cancelled), or -1 after a failure or an interrupted
// request.
int ImportSmsCsv(const ImportJob& job);
int ImportContactsCsv(const ImportJob& job);

}  // namespace kesto::pages
