#pragma once
// What KestoApkUtils reads from the adb tool's output, and the size text it shows.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kesto::apkutils {

// The serials of a "devices" listing: every line ended by "\n" (text after the last one is not
// looked at) that is longer than one character and holds a tab after its first character gives
// the text before that tab. The heading "List of devices attached" is skipped; the state word is
// not looked at.
std::vector<std::wstring> ParseDeviceSerials(std::wstring_view output);

// The outcome of an "install": the first line with "Failure" decides false (its bracketed part,
// brackets included, is the reason when the "[" is not the line's first character), else the first
// line with "Success" decides true (reason "Success"). No deciding line: false, "Unkown error.".
bool ParseInstallResult(std::wstring_view output, std::wstring& reason);

// "1.50 GB", "1024.00 KB", "1024 Bytes", "0 Bytes": each unit taken only above its full size.
std::wstring FormatApkSize(std::int64_t bytes);

}  // namespace kesto::apkutils
