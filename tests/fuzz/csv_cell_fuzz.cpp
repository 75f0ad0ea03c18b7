// Spreadsheet safety of exported cells: whatever the text, the cell written for it restores to
// it on import. Each input byte is one character (Latin-1), so every formula mark, apostrophe,
// tab and digit is reachable.

#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "phonedata/export/csv_export.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::wstring text(data, data + size);
    if (kesto::phonedata::RestoreCsvCell(kesto::phonedata::NeutraliseCsvCell(text)) != text)
        kesto::fuzz::Finding("a neutralised cell does not restore to its text");
    return 0;
}
