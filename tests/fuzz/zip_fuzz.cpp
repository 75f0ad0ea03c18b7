// Zip extraction (driver packages, icons out of packages): the input is the archive. The first
// byte chooses between unpacking all of it and copying the entry "icon.png". Whatever the
// archive declares, no more is written than the limits allow, and nothing outside the folder.

#include <cstdint>
#include <filesystem>
#include <string>

#include "foundation/zip/zip_extract.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/scratch.h"
#include "platform/os/encoding.h"

namespace {

namespace fs = std::filesystem;

// Small enough for the fuzzer to reach with archives of a few kilobytes.
constexpr ZipLimits kLimits{uint64_t{1} << 20, 200};

uint64_t BytesBelow(const fs::path& folder) {
    uint64_t bytes = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error)) bytes += it->file_size(error);
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kesto::fuzz::FuzzInput input(data, size);
    const bool wholeArchive = input.TakeByte() & 1;
    const std::string archiveBytes = input.TakeRest();
    const fs::path archive = kesto::fuzz::WriteScratchFile("input.zip", archiveBytes);
    const fs::path out = kesto::fuzz::ScratchFolder() / "out";
    fs::remove_all(out);
    fs::create_directories(out / "folder");
    const fs::path folder = out / "folder";
    if (wholeArchive) {
        UnzipToFolder(kesto::platform::WideFromPath(archive), kesto::platform::WideFromPath(folder), kLimits);
    } else {
        ExtractZipEntry(kesto::platform::WideFromPath(archive), L"icon.png",
                        kesto::platform::WideFromPath(folder / "icon.png"), kLimits);
    }
    const uint64_t written = BytesBelow(out);
    if (written > kLimits.maxBytes || written > kLimits.maxRatio * uint64_t{archiveBytes.size()})
        kesto::fuzz::Finding("the extraction wrote more than its limits");
    for (const auto& entry : fs::directory_iterator(out)) {
        if (entry.path() != folder) kesto::fuzz::Finding("the extraction wrote outside its folder");
    }
    return 0;
}
