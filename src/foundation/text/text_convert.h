#pragma once
// Conversions between the program's three kinds of text: narrow "ANSI" text (GB18030), UTF-8
// (the phone link, the servers, file contents) and wide text (std::wstring).
//
// The narrow input stops at its first NUL, as does wide input. What the target cannot take
// becomes '?'. None of them depends on the process locale.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace kesto {

std::wstring AnsiToUnicode(std::string_view text);
std::string UnicodeToAnsi(std::wstring_view text);
std::wstring Utf8ToUnicode(std::string_view text);
std::string UnicodeToUtf8(std::wstring_view text);
std::string AnsiToUtf8(std::string_view text);
std::string Utf8ToAnsi(std::string_view text);

// The ANSI form of a wide text as a NUL-terminated array owned by the caller.
std::unique_ptr<char[]> AllocAnsiFromUnicode(const wchar_t* text);

// Clears `buffer` (`size` bytes) and writes the ANSI form of `text` with its terminator. A text
// that does not fit is cut after its last whole character that does; the buffer stays terminated.
void UnicodeToAnsiBuffer(const wchar_t* text, char* buffer, std::size_t size);

// Clears the whole `buffer` (`capacity` characters) and writes the wide form of the ANSI `text`
// with its terminator, cut to fit like UnicodeToAnsiBuffer. Returns the bytes written, terminator
// included (characters × sizeof(wchar_t)); 0 when the buffer has no room at all.
std::size_t AnsiToUnicodeBuffer(const char* text, wchar_t* buffer, std::size_t capacity);

// Clears `buffer` (`size` bytes) and copies at most size / sizeof(wchar_t) - 1 characters of
// `text` into it; the buffer is always terminated. Returns the number of characters copied.
std::size_t CopyCStringToBuffer(std::wstring_view text, wchar_t* buffer, std::size_t size);

}  // namespace kesto
