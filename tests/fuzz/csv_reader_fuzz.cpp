// The CSV reader (exports read back, contacts imported): the input is the whole file, with or
// without a byte order mark, read row by row to the end.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/csv/csv_file.h"
#include "fuzz/scratch.h"
#include "platform/os/encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto path = kesto::fuzz::WriteScratchFile("input.csv", {reinterpret_cast<const char*>(data), size});
    CCSVFile file(kesto::platform::WideFromPath(path), false);
    std::vector<std::wstring> fields;
    while (file.ReadRow(fields)) {
    }
    return 0;
}
