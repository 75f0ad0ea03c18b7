#pragma once
// Text encodings of the program: UTF-8 on the wire and at every system call, GB18030 for the
// narrow "ANSI" strings, CP936 where a byte walk over GBK is wanted, UTF-16 where a format counts
// 16-bit units, and std::wstring (UTF-32) inside.
//
// Conversions never depend on the process locale. Input that cannot be decoded and characters the
// target cannot take become '?'.

#include <filesystem>
#include <string>
#include <string_view>

namespace kesto::platform {

enum class Charset {
    Utf8,
    Gb18030,  // the narrow "ANSI" text; byte-identical to GBK for every GBK character
    Cp936,    // GBK proper: characters outside it become '?'
};

std::wstring DecodeToWide(std::string_view bytes, Charset charset);
std::string EncodeFromWide(std::wstring_view text, Charset charset);
// The same as EncodeFromWide(text, Charset::Utf8).
std::string Utf8(std::wstring_view text);

// Straight byte-to-byte conversion between two narrow charsets.
std::string Transcode(std::string_view bytes, Charset from, Charset to);

// Narrow text straight to UTF-16 code units: the same as WideToU16(DecodeToWide(bytes, charset)).
std::u16string DecodeToU16(std::string_view bytes, Charset charset);

// UTF-16 code units <-> wide text; unpaired surrogates become U+FFFD.
std::u16string WideToU16(std::wstring_view text);
std::wstring U16ToWide(std::u16string_view text);

// The one place where text becomes an operating-system path (always UTF-8 bytes on Linux). A path
// whose bytes are not all UTF-8 (a file name from another system) keeps each such byte as one unit
// U+DC80..U+DCFF in its wide text, so that FsPath(WideFromPath(p)) is p byte for byte; shown or
// encoded as text, such a unit is U+FFFD.
std::filesystem::path FsPath(std::wstring_view text);
std::filesystem::path FsPath(std::string_view utf8);
std::wstring WideFromPath(const std::filesystem::path& path);
// The bytes of a path held as wide text (as FsPath gives them): for an argument vector.
std::string PathBytes(std::wstring_view text);

}  // namespace kesto::platform
