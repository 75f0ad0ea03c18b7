/*
 * Carries an import from opening the file to the last restore request, leaving row conversion,
 * request text and sending to the derived class. Run checks the header and stores the announced
 * count in the shared state, then SendBatches alternates between filling a batch and sending it.
 * Exceptions thrown on the way end up in Run, which turns them into a reported result. A cancelled
 * or interrupted import ends without a report.
 */
#include "pages/csv/batched_import.h"

#include <exception>
#include <sstream>

#include "connection/socket/command_processor.h"
#include "foundation/csv/csv_file.h"
#include "foundation/json/writer.h"
#include "foundation/log.h"
#include "pages/csv/csv_cells.h"

namespace kesto::pages {

namespace {

// The outcome of one request: go on, end silently (interrupted or cancelled), or fail.
enum class Outcome { kNext, kStop, kFailed };

Outcome OutcomeOf(int32_t errorCode) {
    if (errorCode == kesto::connection::ERR_NONE) return Outcome::kNext;
    if (errorCode == kesto::connection::ERR_INTERRUPTED || errorCode == kesto::connection::ERR_CANCELED)
        return Outcome::kStop;
    return Outcome::kFailed;
}

}  // namespace

std::string ArrayText(const json::Array& array) {
    std::ostringstream out;
    json::Writer::WriteArray(array, out);
    return out.str();
}

void BatchedImport::Report(int32_t result) const {
    KLOG_INFO("CSV import ended with result %d", result);
    // Calling an empty std::function would throw, so the handler is optional only through this
    // test.
    if (job_.reportResult) job_.reportResult(result);
}

int BatchedImport::Run(size_t headerCells) {
    if (job_.path.empty()) {
        Report(kImportNotAnExport);
        return -1;
    }
    try {
        CCSVFile file(job_.path, false);
        // Set before the header is read, so the limit holds for the first line too.
        file.SetMaxLineBytes(kMaxImportLineBytes);
        const int32_t rows = ReadAnnouncedRows(file, headerCells);
        if (rows == 0) {
            Report(kImportNotAnExport);
            return -1;
        }
        job_.state.rowCount = rows;
        return SendBatches(file, rows);
    } catch (const CCSVLineTooLong& error) {
        KLOG_ERROR("CSV import: %s", error.what());
        Report(kImportNotAnExport);
    } catch (const std::exception& error) {
        KLOG_ERROR("CSV import failed: %s", error.what());
        Report(kImportUnreadable);
    }
    return -1;
}

int BatchedImport::SendBatches(CCSVFile& file, int32_t rows) {
    // Rounds up: 5 rows at 2 per request give (5 + 2 - 1) / 2 = 3 batches, the last with one row.
    const int batches = (rows + rowsPerRequest_ - 1) / rowsPerRequest_;
    std::vector<std::wstring> row;
    int32_t i = 0;
    bool ended = false;
    for (int index = 0; index < batches && !ended; ++index) {
        json::Array batch;
        for (int inBatch = 0; i < rows && inBatch < rowsPerRequest_; ++inBatch, ++i) {
            if (job_.state.cancel) return i;
            if (!file.ReadRow(row)) {
                KLOG_INFO("CSV import: the file ends after %d of %d rows", i, rows);
                job_.state.rowCount = i;
                // The break leaves only the inner loop; this flag stops the outer one once the
                // current batch has been sent.
                ended = true;
                break;
            }
            AddRow(row, batch);
        }
        const auto [meta, content] = Request(batch, index, batches);
        // Asked again because a cancel may arrive while the batch is being built.
        if (job_.state.cancel) return i;
        const Outcome outcome = OutcomeOf(Send(meta, content));
        if (outcome == Outcome::kStop) return -1;
        if (outcome == Outcome::kFailed) {
            Report(kImportRequestFailed);
            return -1;
        }
    }
    return i;
}

}  // namespace kesto::pages
