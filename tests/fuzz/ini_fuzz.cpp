// The INI reader (driver list, settings files): the input is a section name, a NUL byte, a key,
// a NUL byte, then the whole file in any of the encodings the reader takes.

#include <cstdint>
#include <string>

#include "foundation/ini/ini_file.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/scratch.h"
#include "platform/os/encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kesto::fuzz::FuzzInput input(data, size);
    const std::string section = input.TakePart();
    const std::string key = input.TakePart();
    const auto path = kesto::fuzz::WriteScratchFile("input.ini", input.TakeRest());
    const CIni ini(kesto::platform::WideFromPath(path));
    const std::wstring wideSection(section.begin(), section.end());
    const std::wstring wideKey(key.begin(), key.end());
    const std::wstring value = ini.GetString(wideSection.c_str(), wideKey.c_str());
    if (value.find(L'\n') != std::wstring::npos) kesto::fuzz::Finding("a value runs over a line end");
    return 0;
}
