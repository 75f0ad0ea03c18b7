/*
 * Checks names against their grammar and quotes paths before they enter a command line of the
 * phone's shell. Package and component names go through one segment counter that differs only in
 * the characters it accepts, while action and property names get a plain character check. The
 * functions keep no state, and a refusal comes back as false or as no value.
 */
#include "connection/adb/adb_shell_text.h"

namespace kesto::connection {
namespace {

bool IsAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
bool IsAsciiDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Segments separated by '.', each starting with a character accepted by `first` and going on with
// characters accepted by `rest`.
template <typename First, typename Rest>
int CountSegments(std::wstring_view text, First first, Rest rest) {
    // Returns -1 for malformed text, else the number of segments: "com.kesto.app" gives 3,
    // "com..app" gives -1.
    int segments = 0;
    bool atStart = true;
    for (wchar_t c : text) {
        if (c == L'.') {
            if (atStart) return -1;  // empty segment
            atStart = true;
            continue;
        }
        if (atStart ? !first(c) : !rest(c)) return -1;
        if (atStart) ++segments;
        atStart = false;
    }
    // Still at a start here means the text was empty or ended in '.', and both are refused.
    return atStart ? -1 : segments;
}

bool IsJavaNameStart(wchar_t c) { return IsAsciiLetter(c) || c == L'_' || c == L'$'; }
bool IsJavaNamePart(wchar_t c) { return IsJavaNameStart(c) || IsAsciiDigit(c); }

}  // namespace

bool IsValidAndroidPackageName(std::wstring_view name) {
    if (name.empty() || name.size() > 255) return false;
    int segments = CountSegments(name, IsAsciiLetter,
                                 [](wchar_t c) { return IsAsciiLetter(c) || IsAsciiDigit(c) || c == L'_'; });
    return segments >= 2;
}

bool IsValidComponentName(std::wstring_view component) {
    std::size_t slash = component.find(L'/');
    if (slash == std::wstring_view::npos) return false;
    if (!IsValidAndroidPackageName(component.substr(0, slash))) return false;
    std::wstring_view cls = component.substr(slash + 1);
    // One leading dot, the short form, is dropped because the counter would take it for an empty
    // segment. "a.b/.Main" is checked as "Main"; "a.b/." leaves nothing and is refused.
    if (!cls.empty() && cls.front() == L'.') cls.remove_prefix(1);
    if (cls.size() > 255) return false;
    return CountSegments(cls, IsJavaNameStart, IsJavaNamePart) >= 1;
}

bool IsValidActionOrPropertyName(std::wstring_view name) {
    if (name.empty() || name.size() > 255) return false;
    for (wchar_t c : name) {
        if (!(IsAsciiLetter(c) || IsAsciiDigit(c) || c == L'_' || c == L'-' || c == L'.')) return false;
    }
    return true;
}

std::optional<std::wstring> QuoteForDeviceShell(std::wstring_view path) {
    std::wstring quoted = L"'";
    for (wchar_t c : path) {
        if (c == L'\0' || c == L'\n' || c == L'\r') return std::nullopt;
        // Nothing can be escaped inside single quotes, so the string is closed, an escaped quote
        // added and the string reopened: it's becomes 'it'\''s'.
        if (c == L'\'')
            quoted += L"'\\''";
        else
            quoted += c;
    }
    quoted += L'\'';
    return quoted;
}

}  // namespace kesto::connection
