/*
 * Holds the longer helpers behind the basic types: rectangle set operations, ASCII
 * case-insensitive comparison, string formatting and the UTF-8 conversions.
 */
#include "platform/ui/ui_types.h"

#include <algorithm>
#include <cstdarg>
#include <cwctype>
#include <vector>

#include "platform/os/encoding.h"

namespace DuiLib {

bool IntersectRect(RECT* dst, const RECT* a, const RECT* b) {
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    // Rectangles that just touch do not meet: right edge 10 against left edge 10 gives width 0.
    if (r.right <= r.left || r.bottom <= r.top) {
        *dst = RECT{};
        return false;
    }
    *dst = r;
    return true;
}

bool UnionRect(RECT* dst, const RECT* a, const RECT* b) {
    // An empty rectangle adds nothing; otherwise a default one would stretch the union to the
    // point 0,0.
    if (IsRectEmpty(*a)) {
        *dst = *b;
    } else if (IsRectEmpty(*b)) {
        *dst = *a;
    } else {
        *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                    std::max(a->bottom, b->bottom)};
    }
    return !IsRectEmpty(*dst);
}

int CompareNoCase(std::wstring_view a, std::wstring_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        wchar_t x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x += 32;
        if (y >= 'A' && y <= 'Z') y += 32;
        if (x != y) return x < y ? -1 : 1;
    }
    // With an equal beginning the shorter text comes first: "ab" before "ABC".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int CDuiString::CompareNoCase(LPCTSTR other) const { return DuiLib::CompareNoCase(*this, other ? other : L""); }

CDuiString CDuiString::Format(LPCTSTR fmt, ...) {
    std::vector<wchar_t> buf(256);
    for (;;) {
        va_list args;
        // Restarted in each round, because vswprintf uses the argument list up.
        va_start(args, fmt);
        int n = std::vswprintf(buf.data(), buf.size(), fmt, args);
        va_end(args);
        if (n >= 0 && static_cast<size_t>(n) < buf.size()) return CDuiString(buf.data());
        // vswprintf reports a short buffer just as a failure, without the needed size, so the
        // buffer grows fourfold from 256. The limit also ends the loop on text that cannot be
        // formatted; the result is then empty.
        if (buf.size() > (1u << 20)) return CDuiString();
        buf.resize(buf.size() * 4);
    }
}

std::string WideToUtf8(std::wstring_view text) {
    return kesto::platform::EncodeFromWide(text, kesto::platform::Charset::Utf8);
}

std::wstring Utf8ToWide(std::string_view text) {
    return kesto::platform::DecodeToWide(text, kesto::platform::Charset::Utf8);
}

}  // namespace DuiLib
