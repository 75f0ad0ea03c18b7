#pragma once
// One row of a contacts export as the phone's restore takes it back: the 115 cells become a
// contact in the restore's JSON form (narrow GB18030 text; numbers such as types stay text), and
// the contact record with which the import asks whether the phone holds it already.

#include <string>
#include <vector>

#include "foundation/json/elements.h"
#include "phonedata/contacts/contact.h"

namespace kesto::pages {

// The header of a contacts export: 115 column names and the number of contacts.
inline constexpr size_t kContactsHeaderCells = 116;
inline constexpr size_t kContactRowCells = 115;
inline constexpr int kContactRowsPerRequest = 2;

struct ContactCsvRow {
    json::Object restoreForm;                // "basic", "phonedata", ..., "groupdata"
    kesto::phonedata::CContact contact;      // name, note and the items that are sent
};

// The contact of a row of exactly kContactRowCells cells (the export's formula guard undone in
// every cell). Entries without data are left out; a postal entry is sent when one of its address
// cells is filled, an organization when its company, department or position is.
ContactCsvRow ContactFromCsvRow(const std::vector<std::wstring>& row);

}  // namespace kesto::pages
