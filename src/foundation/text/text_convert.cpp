/*
 * Converts between GB18030, UTF-8 and wide text by cutting the input at its first NUL and handing
 * it to the platform's encoding functions. The string conversions differ only in direction and
 * charset. The remaining functions place a result in a new array or in the caller's buffer; a
 * buffer is cleared first and its last unit is left zero, so the text in it stays terminated.
 */
#include "foundation/text/text_convert.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "platform/os/encoding.h"

namespace kesto {
namespace {

using platform::Charset;

template <typename Char>
std::basic_string_view<Char> UpToNul(std::basic_string_view<Char> text) {
    // Without a NUL, find gives npos, the largest size value, and the minimum is then the whole
    // length.
    return text.substr(0, std::min(text.size(), text.find(Char{})));
}

}  // namespace

std::wstring AnsiToUnicode(std::string_view text) {
    return platform::DecodeToWide(UpToNul(text), Charset::Gb18030);
}

std::string UnicodeToAnsi(std::wstring_view text) {
    return platform::EncodeFromWide(UpToNul(text), Charset::Gb18030);
}

std::wstring Utf8ToUnicode(std::string_view text) {
    return platform::DecodeToWide(UpToNul(text), Charset::Utf8);
}

std::string UnicodeToUtf8(std::wstring_view text) {
    return platform::EncodeFromWide(UpToNul(text), Charset::Utf8);
}

std::string AnsiToUtf8(std::string_view text) {
    return platform::Transcode(UpToNul(text), Charset::Gb18030, Charset::Utf8);
}

std::string Utf8ToAnsi(std::string_view text) {
    return platform::Transcode(UpToNul(text), Charset::Utf8, Charset::Gb18030);
}

std::unique_ptr<char[]> AllocAnsiFromUnicode(const wchar_t* text) {
    std::string ansi = text != nullptr ? UnicodeToAnsi(text) : std::string();
    // One byte more for the terminator; a null `text` gives an array that holds nothing else.
    auto copy = std::make_unique<char[]>(ansi.size() + 1);
    std::memcpy(copy.get(), ansi.c_str(), ansi.size() + 1);
    return copy;
}

void UnicodeToAnsiBuffer(const wchar_t* text, char* buffer, std::size_t size) {
    if (buffer == nullptr || size == 0) return;
    std::memset(buffer, 0, size);
    if (text == nullptr) return;
    std::wstring_view wide(text);
    std::string ansi = UnicodeToAnsi(wide);
    // Equality is already too long, because the terminator needs a byte: five bytes of text need a
    // `size` of six.
    if (ansi.size() >= size) {
        // Too long: keep the longest run of whole characters that fits beside the terminator.
        ansi.clear();
        for (wchar_t c : wide) {
            std::string one = UnicodeToAnsi(std::wstring_view(&c, 1));
            // With a `size` of 4 and characters of two bytes each, the first one fits, the second
            // would reach 4, and the loop stops with two bytes of text.
            if (ansi.size() + one.size() >= size) break;
            ansi += one;
        }
    }
    std::memcpy(buffer, ansi.data(), ansi.size());
}

std::size_t AnsiToUnicodeBuffer(const char* text, wchar_t* buffer, std::size_t capacity) {
    if (buffer == nullptr || capacity == 0) return 0;
    std::fill(buffer, buffer + capacity, L'\0');
    std::wstring wide = text != nullptr ? AnsiToUnicode(text) : std::wstring();
    std::size_t count = std::min(wide.size(), capacity - 1);
    std::copy_n(wide.data(), count, buffer);
    return (count + 1) * sizeof(wchar_t);
}

std::size_t CopyCStringToBuffer(std::wstring_view text, wchar_t* buffer, std::size_t size) {
    // `size` counts bytes here, unlike the capacity of AnsiToUnicodeBuffer. With a four-byte
    // wchar_t, 18 bytes give a capacity of four: three characters and the terminator.
    std::size_t capacity = size / sizeof(wchar_t);
    if (buffer == nullptr || capacity == 0) return 0;
    std::fill(buffer, buffer + capacity, L'\0');
    std::size_t count = std::min(text.size(), capacity - 1);
    std::copy_n(text.data(), count, buffer);
    return count;
}

}  // namespace kesto
