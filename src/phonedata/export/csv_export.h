#pragma once
// CSV exports of the phone's messages and contacts (UTF-8 with a byte order mark). A header row
// of column names ends with the number of rows; then one row per item.
//
// Spreadsheet safety: a cell whose text starts with "=", "+", "-" or "@" would be run as a
// formula by a spreadsheet. Such a cell gets a leading apostrophe ("'=1+2"), unless it is a
// plain phone number: an optional leading "+" followed only by digits, blanks and "-" (at least
// one digit), e.g. "+8613800138000" or "-1" stays as it is. A cell that already starts with
// apostrophes followed by such a formula ("'=x", "''-x") also gets one more apostrophe. The
// import strips one leading apostrophe from a cell of that shape (NeutraliseCsvCell /
// RestoreCsvCell), so every text comes back as it was. Cells that carry the tab prefix start with a tab and are thus never formulas.

#include <cstdint>
#include <string>
#include <vector>

#include "phonedata/cache/sms_info.h"

namespace kesto::phonedata {

class ContactsManager;

// false when the path is empty or the file could not be written completely; a file the export
// created or truncated and could not finish is removed then (a header announcing rows the file
// does not hold would mislead the import).
bool ExportSmsToCsv(const std::wstring& path, const std::vector<SmsInfo*>& records);
// `contacts` null: the process-wide contacts manager.
bool ExportContactsToCsv(const std::wstring& path, const std::vector<int32_t>& rawIds,
                         ContactsManager* contacts = nullptr);

void PrefixWithTab(std::wstring& text);
std::wstring NeutraliseCsvCell(std::wstring cell);
std::wstring RestoreCsvCell(std::wstring cell);

// The texts the pages show for the outcome.
inline constexpr const char* kExportContactsOk = "导出联系人成功！";
inline constexpr const char* kExportContactsFailed = "导出联系人失败！";
inline constexpr const char* kExportSmsOk = "导出短信成功！";
inline constexpr const char* kExportSmsFailed = "导出短信失败！";

}  // namespace kesto::phonedata
