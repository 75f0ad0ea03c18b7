/*
 * Maps a CSV row to a JSON record by position: cell i goes under kMembers[i], so the order of that
 * table must match the export's columns. A shorter row gives fewer members.
 */
#include "pages/csv/sms_csv_row.h"

#include "foundation/text/text_convert.h"
#include "phonedata/export/csv_export.h"

namespace kesto::pages {

namespace {

constexpr const char* kMembers[kSmsRowCells] = {"Id",     "Address", "Person",        "SentDate", "Protocol",
                                                "Read",   "Status",  "Type",          "RepPathParent",
                                                "Subject", "Content", "ServiceCenter", "Locked"};

bool CarriesTab(size_t cell) { return cell == 1 || cell == 3 || cell == 11; }

}  // namespace

json::Object SmsRestoreRecord(const std::vector<std::wstring>& row) {
    json::Object record;
    for (size_t i = 0; i < kSmsRowCells && i < row.size(); ++i) {
        std::wstring cell = kesto::phonedata::RestoreCsvCell(row[i]);
        // Two tabs before 123 leave 123. A cell of tabs alone becomes empty, as npos makes erase
        // take everything.
        if (CarriesTab(i)) cell.erase(0, cell.find_first_not_of(L'\t'));
        record.Insert(json::Object::Member(kMembers[i], json::String(kesto::UnicodeToAnsi(cell))));
    }
    return record;
}

}  // namespace kesto::pages
