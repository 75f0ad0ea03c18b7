#pragma once
// Reading the cells of an import file: how a number cell reads, and the file's header.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CCSVFile;

namespace kesto::pages {

// Lines longer than this end the import as a file that is not an export (result 1).
inline constexpr size_t kMaxImportLineBytes = 4u << 20;
// The most rows a header may announce.
inline constexpr int32_t kMaxImportRows = 100000;

// A decimal integer as atoi reads it: leading blanks and a sign, digits up to the first other
// character; 0 without digits. Values beyond 32 bits are clamped.
int32_t CsvNumber(std::wstring_view cell);
int32_t CsvNumber(std::string_view cell);

// Reads the header row: the number of rows it announces in its last cell when it has exactly
// `cells` cells and the number is 1 to kMaxImportRows, else 0.
int32_t ReadAnnouncedRows(CCSVFile& file, size_t cells);

}  // namespace kesto::pages
