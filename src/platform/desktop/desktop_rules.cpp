/*
 * Turns the text that dialogs and launches work with into forms GTK and GIO accept. A filter
 * string is split into pairs and copied into FileFilter objects, whose patterns can then be
 * widened to match both letter cases. The other functions decide one path or address each. Nothing
 * is shared between calls; only the folder choice looks at the disk.
 */
#include "platform/desktop/desktop_rules.h"

#include "platform/os/encoding.h"
#include "platform/ui/ui_types.h"

#include <glib.h>

#include <cwctype>
#include <filesystem>
#include <system_error>

namespace kesto::platform {

namespace {

std::vector<std::wstring_view> Split(std::wstring_view text, wchar_t separator) {
    std::vector<std::wstring_view> parts;
    size_t start = 0;
    // Running one step past the end pushes the last piece too: "a||" gives "a", "" and "", and an
    // empty text gives one empty piece. The pieces are views, so the text must outlive them.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == separator) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

std::wstring_view Trimmed(std::wstring_view s) {
    while (!s.empty() && std::iswspace(s.front())) s.remove_prefix(1);
    while (!s.empty() && std::iswspace(s.back())) s.remove_suffix(1);
    return s;
}

// RFC 3986: a letter, then letters, digits, "+", "-" or ".", then ":".
bool HasScheme(std::wstring_view text) {
    const size_t colon = text.find(L':');
    if (colon == std::wstring_view::npos || colon < 2 || !std::iswalpha(text[0])) return false;  // "C:" is no scheme
    for (size_t i = 1; i < colon; ++i) {
        const wchar_t c = text[i];
        if (c > 0x7F || !(std::iswalnum(c) || c == L'+' || c == L'-' || c == L'.')) return false;
    }
    return true;
}

}  // namespace

std::vector<FileFilter> ParseFileFilters(std::wstring_view filters) {
    std::vector<FileFilter> out;
    const std::vector<std::wstring_view> parts = Split(filters, L'|');
    // "CSV|*.csv||" splits into "CSV", "*.csv", "", "": the pair at 0 is taken, the empty name at
    // 2 stops the loop.
    for (size_t i = 0; i + 1 < parts.size() && !parts[i].empty(); i += 2) {
        FileFilter filter{std::wstring(parts[i]), {}};
        for (std::wstring_view pattern : Split(parts[i + 1], L';'))
            if (!Trimmed(pattern).empty()) filter.patterns.emplace_back(Trimmed(pattern));
        // A name with no usable pattern ends the list as well, so later pairs are dropped.
        if (filter.patterns.empty()) break;
        out.push_back(std::move(filter));
    }
    return out;
}

std::wstring CaseInsensitivePattern(std::wstring_view pattern) {
    std::wstring out;
    for (wchar_t c : pattern) {
        const wchar_t lower = static_cast<wchar_t>(std::towlower(c));
        const wchar_t upper = static_cast<wchar_t>(std::towupper(c));
        if (lower == upper) {
            out += c;
        } else {
            out += L'[';
            out += lower;
            out += upper;
            out += L']';
        }
    }
    return out;
}

std::wstring WithDefaultExtension(const std::wstring& path, std::wstring_view extension) {
    // Any dot suffix counts: "v1.2" stays as it is, "list" with "csv" becomes "list.csv".
    if (extension.empty() || FsPath(path).filename().has_extension()) return path;
    return path + L"." + std::wstring(extension);
}

std::wstring ChooseDesktopFolder(const std::wstring& desktop, const std::wstring& home) {
    std::error_code ec;
    if (!desktop.empty() && std::filesystem::is_directory(FsPath(desktop), ec)) return desktop;
    return home;
}

std::string DefaultHandlerArgument(const std::wstring& uriOrPath) {
    if (HasScheme(uriOrPath)) return DuiLib::WideToUtf8(uriOrPath);
    if (uriOrPath.empty() || uriOrPath.front() != L'/') return {};
    gchar* uri = g_filename_to_uri(DuiLib::WideToUtf8(uriOrPath).c_str(), nullptr, nullptr);
    std::string out = uri ? uri : "";
    g_free(uri);
    return out;
}

}  // namespace kesto::platform
