#pragma once
// What the CSV import and export tests share: files written byte for byte, rows of both exports
// as the export writes them, and recorders of the phone's progress.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "pages/csv/restore_progress.h"
#include "phonedata/contacts/contacts_processors.h"
#include "phonedata/sms/sms_protocol.h"

namespace kesto::test {

using Row = std::vector<std::wstring>;

void WriteBytes(const std::filesystem::path& path, const std::string& bytes);
// A file as the export writes it (UTF-8 with the mark, CR LF): the header, then the rows.
void WriteCsv(const std::filesystem::path& path, const std::vector<Row>& rows);

// The SMS export's header announcing `count` messages, and a row of message `i`.
Row SmsHeader(int32_t count);
Row SmsRow(int i);
std::vector<Row> SmsFile(int announced, int rows);

// The contacts export's header, and a row with a name and a mobile number (115 cells).
Row ContactsHeader(int32_t count);
Row ContactRow(const std::wstring& name, const std::wstring& number);

// The phone's SMS progress, as the window would receive it.
class RecordingSmsProgress final : public kesto::phonedata::IRestoreUpdater {
public:
    void updateProgress(kesto::phonedata::MessageRestoreResponse* response) override;
    std::vector<kesto::pages::RestoreProgress> Records() const;

private:
    mutable std::mutex mutex_;
    std::vector<kesto::pages::RestoreProgress> records_;
};

class RecordingContactsProgress final : public kesto::phonedata::IContactsRestoreCallBack {
public:
    struct Status {
        bool ok;
        int32_t start;
    };
    void OnContactsRestoreStatus(bool ok, int32_t start, int32_t count, int32_t total) override;
    std::vector<Status> Records() const;

private:
    mutable std::mutex mutex_;
    std::vector<Status> records_;
};

}  // namespace kesto::test
