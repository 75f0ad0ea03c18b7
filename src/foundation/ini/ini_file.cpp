/*
 * Looks up one value in an INI file by reading the whole file, decoding it to wide text and
 * scanning it line by line. Nothing is cached between calls, so each lookup pays for a full read.
 * A file that can't be read gives the same empty text as a missing key, and callers can't tell the
 * two apart.
 */
#include "foundation/ini/ini_file.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/os/encoding.h"
#include "platform/os/files.h"

namespace {

using kesto::platform::Charset;

// Accepts a lead byte only when the right number of bytes of the form 10xxxxxx follows. For
// example, C3 A9 passes, while C3 at the end of the text or C3 followed by 41 fails.
bool IsValidUtf8(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        size_t extra = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            extra = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3;
        } else {
            return false;
        }
        // Needs the lead byte and its followers to fit: with one byte left and extra = 1, the test
        // 1 <= 1 rejects before the loop could read past the end.
        if (bytes.size() - i <= extra) return false;
        for (size_t k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
        }
        i += extra + 1;
    }
    return true;
}

// Byte order marks are tested first because they settle the encoding; only unmarked text is judged
// by its content.
std::wstring DecodeIniText(const std::string& bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::u16string units;
        units.reserve(bytes.size() / 2);
        // Starts after the mark and takes the low byte first, so 41 00 gives 0x0041. An odd last
        // byte is dropped.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                  (static_cast<unsigned char>(bytes[i + 1]) << 8)));
        }
        return kesto::platform::U16ToWide(units);
    }
    std::string_view text(bytes);
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        return kesto::platform::DecodeToWide(text.substr(3), Charset::Utf8);
    }
    // Plain ASCII passes the check and is read as UTF-8; a single malformed sequence switches the
    // whole text to GB18030.
    return kesto::platform::DecodeToWide(text, IsValidUtf8(text) ? Charset::Utf8 : Charset::Gb18030);
}

// The carriage return counts as blank because lines are split at the line feed alone, which leaves
// it at the end of CRLF lines.
bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\v' || c == L'\f'; }

std::wstring_view Trim(std::wstring_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

wchar_t FoldAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

bool EqualsIgnoringCase(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return FoldAscii(x) == FoldAscii(y);
           });
}

// The size test keeps a lone quote character from being taken as both the opening and the closing
// one.
std::wstring_view Unquote(std::wstring_view value) {
    if (value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// The value of `key` in the first section named `section`; empty when either is absent.
std::wstring FindValue(std::wstring_view text, std::wstring_view section, std::wstring_view key) {
    enum class Where { BeforeSection, InWanted, PastWanted };
    Where where = Where::BeforeSection;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t lineEnd = text.find(L'\n', pos);
        if (lineEnd == std::wstring_view::npos) lineEnd = text.size();
        const std::wstring_view line = Trim(text.substr(pos, lineEnd - pos));
        pos = lineEnd + 1;
        if (line.empty() || line.front() == L';') continue;
        if (line.front() == L'[') {
            if (where == Where::InWanted) return {};  // the first section of that name ends here
            // The position counts the bracket at index 0, so "[Main]" gives close = 5 and a name
            // of 4 characters. Without a closing bracket the rest of the line is the name.
            const size_t close = line.find(L']');
            const std::wstring_view name =
                Trim(line.substr(1, close == std::wstring_view::npos ? std::wstring_view::npos : close - 1));
            if (where == Where::BeforeSection && EqualsIgnoringCase(name, section)) where = Where::InWanted;
            continue;
        }
        if (where != Where::InWanted) continue;
        const size_t equals = line.find(L'=');
        // Without an equals sign the whole line is the name, and a match then ends the search with
        // an empty value.
        const std::wstring_view name = Trim(line.substr(0, equals));
        if (!EqualsIgnoringCase(name, key)) continue;
        if (equals == std::wstring_view::npos) return {};
        // Splits at the first equals sign only, so the value may contain more. Trimming before
        // unquoting keeps blanks inside the quotes.
        return std::wstring(Unquote(Trim(line.substr(equals + 1))));
    }
    return {};
}

}  // namespace

CIni::CIni(std::wstring_view path) : path_(path) {}

CIni::~CIni() = default;

std::wstring CIni::GetString(const wchar_t* section, const wchar_t* key) const {
    if (!section || !key) return {};
    const std::optional<std::string> bytes = kesto::platform::ReadRegularFile(
        kesto::platform::FsPath(path_), kesto::platform::kMaxSettingsFileBytes,
        kesto::platform::LinkAtName::kFollow);
    if (!bytes) return {};
    return FindValue(DecodeIniText(*bytes), section, key);
}

std::unique_ptr<wchar_t[]> CIni::ReadString(const wchar_t* section, const wchar_t* key) const {
    const std::wstring value = GetString(section, key);
    auto buffer = std::make_unique<wchar_t[]>(value.size() + 1);
    std::copy(value.begin(), value.end(), buffer.get());
    buffer[value.size()] = L'\0';
    return buffer;
}
