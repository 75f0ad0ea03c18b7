/*
 * Turns number cells into 32-bit integers, clamping instead of failing, and uses that to read the
 * row count an import's header announces.
 */
#include "pages/csv/csv_cells.h"

#include "foundation/csv/csv_file.h"

#include <cstdint>

namespace kesto::pages {

namespace {

template <typename Char>
int32_t ReadNumber(std::basic_string_view<Char> cell) {
    size_t i = 0;
    while (i < cell.size() && (cell[i] == ' ' || (cell[i] >= '\t' && cell[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < cell.size() && (cell[i] == '+' || cell[i] == '-')) negative = cell[i++] == '-';
    int64_t value = 0;
    for (; i < cell.size() && cell[i] >= '0' && cell[i] <= '9'; ++i) {
        // Further digits are skipped once value is past INT32_MAX, so the 64-bit value cannot
        // overflow: 99999999999 stops at 9999999999 and is clamped to 2147483647.
        if (value <= INT32_MAX) value = value * 10 + (cell[i] - '0');
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

}  // namespace

int32_t CsvNumber(std::wstring_view cell) { return ReadNumber(cell); }
int32_t CsvNumber(std::string_view cell) { return ReadNumber(cell); }

int32_t ReadAnnouncedRows(CCSVFile& file, size_t cells) {
    std::vector<std::wstring> header;
    // The size test has to come before back(), which needs a non-empty row.
    if (!file.ReadRow(header) || header.size() != cells) return 0;
    const int32_t rows = CsvNumber(header.back());
    return rows >= 1 && rows <= kMaxImportRows ? rows : 0;
}

}  // namespace kesto::pages
