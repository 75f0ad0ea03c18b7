#pragma once
// Text conversions at the edge of the phone link: UTF-8 on the wire, the narrow "ANSI" text
// (GB18030) inside the program, UTF-16 little-endian bytes for processors that ask for "unicode".

#include <string>
#include <string_view>

namespace kesto::connection {

std::string Utf8ToAnsi(std::string_view utf8);
std::string AnsiToUtf8(std::string_view ansi);
// UTF-8 text as UTF-16 code units, two little-endian bytes each.
std::string Utf8ToUtf16LeBytes(std::string_view utf8);
// Reads a signed decimal number as the C library does: leading white space, optional sign,
// digits; 0 when there are none. Values beyond 64 bits saturate.
long long ParseDecimal(std::string_view text);

}  // namespace kesto::connection
