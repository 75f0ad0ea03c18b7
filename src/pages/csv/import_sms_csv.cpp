// The SMS import: rows of 13 cells, ten to a request, sent as the restore's GB18030 text.
#include <string>

#include "connection/socket/device_connection_manager.h"
#include "pages/csv/batched_import.h"
#include "pages/csv/sms_csv_row.h"
#include "phonedata/sms/sms_protocol.h"

namespace kesto::pages {

namespace {

class SmsImport final : public BatchedImport {
public:
    explicit SmsImport(const ImportJob& job) : BatchedImport(job, kSmsRowsPerRequest) {}

private:
    void AddRow(const std::vector<std::wstring>& row, json::Array& batch) override {
        if (row.size() == kSmsRowCells) batch.Insert(SmsRestoreRecord(row));
        else ++job_.state.skipped;
    }
    // Meta: the number of requests of the whole restore; both texts stay GB18030.
    std::pair<std::string, std::string> Request(const json::Array& batch, int, int batches) override {
        return {std::to_string(batches), ArrayText(batch)};
    }
    int32_t Send(const std::string& meta, const std::string& content) override {
        kesto::phonedata::CSmsRestoreCommand command(meta, content);
        kesto::phonedata::SmsRestoreProcessor processor(job_.smsProgress);
        job_.link.DoRequest(&command, &processor);
        return processor.GetErrorCode();
    }
};

}  // namespace

int ImportSmsCsv(const ImportJob& job) { return SmsImport(job).Run(kSmsHeaderCells); }

}  // namespace kesto::pages
