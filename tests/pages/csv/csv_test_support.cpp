/*
 * Builds the input files and records the progress that the CSV tests compare against. The row
 * builders return plain cells, which WriteCsv passes through the program's own CSV writer, while
 * WriteBytes goes around it for exact bytes. The recorders append each report under a mutex and
 * hand out copies, so a test can read them while reports still arrive on another thread.
 */
#include "csv_test_support.h"

#include <fstream>

#include "foundation/csv/csv_file.h"

namespace kesto::test {

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void WriteCsv(const std::filesystem::path& path, const std::vector<Row>& rows) {
    CCSVFile file(path.wstring(), true);
    for (const Row& row : rows) file.WriteRow(row);
}

Row SmsHeader(int32_t count) {
    return {L"id",      L"address", L"person",  L"sent_date",      L"protocol", L"read",  L"status", L"type",
            L"rep_path_present", L"subject", L"content", L"service_center", L"locked", L"count",
            std::to_wstring(count)};
}

Row SmsRow(int i) {
    const std::wstring n = std::to_wstring(i);
    // The tabs before address, date and service centre are the ones SmsRestoreRecord must remove.
    return {n,    L"\t+8613800000" + n, L"0", L"\t14000000" + n, L"0", L"1", L"-1", L"1", L"0", L"",
            L"短信 " + n, L"\t+8613800100500", L"0"};
}

// The announced count and the real number of rows are separate, so a header can disagree with its
// file.
std::vector<Row> SmsFile(int announced, int rows) {
    std::vector<Row> file{SmsHeader(announced)};
    for (int i = 1; i <= rows; ++i) file.push_back(SmsRow(i));
    return file;
}

Row ContactsHeader(int32_t count) {
    // One cell wider than a contact row: 115 columns, then the count.
    Row header(115, L"column");
    header.push_back(std::to_wstring(count));
    return header;
}

Row ContactRow(const std::wstring& name, const std::wstring& number) {
    Row row(115);
    row[0] = name;
    row[14] = L"2";
    row[15] = number;
    row[17] = L"0";
    row[114] = L"1";
    return row;
}

void RecordingSmsProgress::updateProgress(kesto::phonedata::MessageRestoreResponse* response) {
    std::lock_guard<std::mutex> guard(mutex_);
    records_.push_back({response->GetStart(), response->GetTotal(), response->GetCount()});
}

std::vector<kesto::pages::RestoreProgress> RecordingSmsProgress::Records() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return records_;
}

// Only ok and start are kept; the last two numbers are ignored.
void RecordingContactsProgress::OnContactsRestoreStatus(bool ok, int32_t start, int32_t, int32_t) {
    std::lock_guard<std::mutex> guard(mutex_);
    records_.push_back({ok, start});
}

std::vector<RecordingContactsProgress::Status> RecordingContactsProgress::Records() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return records_;
}

}  // namespace kesto::test
