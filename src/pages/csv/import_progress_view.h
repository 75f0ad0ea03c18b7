#pragma once
// What the import window shows for a progress record of the phone: the bar's percentage, the
// "done/all" text and, once the import is complete, the status line and the summary.

#include <cstdint>
#include <string>

#include "pages/csv/restore_progress.h"

namespace kesto::pages {

struct ImportProgressView {
    int32_t percent = 0;        // 0 to 100
    std::wstring progressText;  // "%d/%d"
    bool complete = false;      // the status, the summary and the button's "确定" are shown
    std::wstring status;        // complete only
    std::wstring summary;       // complete only
};

// SMS: the rows the phone handled plus the rows left out of the file, against the rows announced.
ImportProgressView SmsImportView(const RestoreProgress& progress, int32_t rowCount, int32_t skipped);

// Contacts: the rows the phone handled plus the duplicates and the rows left out. `shown` is the
// highest value shown so far; it never goes back, and becomes rowCount when the import is done.
ImportProgressView ContactsImportView(int32_t start, int32_t rowCount, int32_t duplicates, int32_t skipped,
                                      int32_t& shown);

}  // namespace kesto::pages
