/*
 * Puts each input on disk under a folder made on first use, ending the run if the write fails.
 */
#include "fuzz/scratch.h"

#include <fstream>

#include "fuzz/fuzz_input.h"
#include "support/temp_dirs.h"

namespace kesto::fuzz {

const std::filesystem::path& ScratchFolder() {
    static const kesto::test::TempDir folder("kesto-fuzz");
    return folder.path();
}

std::filesystem::path WriteScratchFile(const std::string& name, std::string_view bytes) {
    const std::filesystem::path path = ScratchFolder() / name;
    // Truncating drops the previous input's tail: 3 bytes written over 10 leave a file of 3.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing here brings out errors of buffered bytes, which the destructor's close would not
    // report.
    if (!out.flush()) Finding("cannot write the scratch file");
    return path;
}

}  // namespace kesto::fuzz
