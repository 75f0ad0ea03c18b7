#pragma once
// One row of an SMS export as the phone's restore takes it back: 13 cells become the 13 string
// members of one message, in the restore's order, as narrow (GB18030) text.

#include <string>
#include <vector>

#include "foundation/json/elements.h"

namespace kesto::pages {

// The header of an SMS export: 13 column names, "count" and the number of messages.
inline constexpr size_t kSmsHeaderCells = 15;
inline constexpr size_t kSmsRowCells = 13;
inline constexpr int kSmsRowsPerRequest = 10;

// The message of a row of exactly kSmsRowCells cells. The export's formula guard is undone in
// every cell, and the tabs it puts before the number, the date and the service centre are taken
// away (every leading tab of cells 1, 3 and 11).
json::Object SmsRestoreRecord(const std::vector<std::wstring>& row);

}  // namespace kesto::pages
