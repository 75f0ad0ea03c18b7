/*
 * Percent-encodes a name byte by byte into one path component; the wide overload passes through
 * UTF-8 to share the same rules.
 */
#include "platform/os/safe_name.h"

#include "platform/os/encoding.h"

namespace kesto::platform {
namespace {

bool IsKept(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

void AppendEncoded(std::string& out, unsigned char c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out.push_back('%');
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 0x0F]);
}

}  // namespace

std::string SafePathComponent(std::string_view name) {
    // No other name gives a lone '%', as AppendEncoded puts two digits after it.
    if (name.empty()) return "%";
    // ".." becomes "%2E%2E", while "a..b" stays as it is. A '%' in the name becomes "%25", which
    // keeps results distinct.
    const bool dots_only = name == "." || name == "..";
    std::string out;
    out.reserve(name.size());
    for (char ch : name) {
        auto c = static_cast<unsigned char>(ch);
        if (IsKept(c) && !dots_only)
            out.push_back(ch);
        else
            AppendEncoded(out, c);
    }
    return out;
}

std::wstring SafePathComponent(std::wstring_view name) {
    return DecodeToWide(SafePathComponent(EncodeFromWide(name, Charset::Utf8)), Charset::Utf8);
}

}  // namespace kesto::platform
