#pragma once
// The loop both imports share: rows are read in batches, each batch goes to the phone as one
// restore request, and the phone's error code decides whether the next batch follows. A file
// that ends before the rows its header announced ends the import with the rows read: the batch
// in which it ended is still sent, and the state's row count becomes the rows read.

#include <string>
#include <vector>

#include "foundation/json/elements.h"
#include "pages/csv/import_job.h"

class CCSVFile;

namespace kesto::pages {

class BatchedImport {
public:
    BatchedImport(const ImportJob& job, int rowsPerRequest) : job_(job), rowsPerRequest_(rowsPerRequest) {}
    virtual ~BatchedImport() = default;

    // Opens the file, checks its header of `headerCells` cells and sends every batch; failures
    // are reported through the job. Returns the rows handled or -1.
    int Run(size_t headerCells);

protected:
    // Adds what the row gives to the batch (or counts it as left out).
    virtual void AddRow(const std::vector<std::wstring>& row, json::Array& batch) = 0;
    // The request's meta and content for batch `index` of `batches`.
    virtual std::pair<std::string, std::string> Request(const json::Array& batch, int index, int batches) = 0;
    // Sends one request and waits for it; the processor's error code.
    virtual int32_t Send(const std::string& meta, const std::string& content) = 0;

    const ImportJob& job_;

private:
    int SendBatches(CCSVFile& file, int32_t rows);
    void Report(int32_t result) const;

    const int rowsPerRequest_;
};

// The JSON writer's text of an array.
std::string ArrayText(const json::Array& array);

}  // namespace kesto::pages
