/*
 * Walks the name one dot-separated segment at a time and rejects it at the first segment that
 * breaks the grammar.
 */
#include "services/apps/package_name.h"

namespace kesto::services {

namespace {
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

bool IsValidPackageName(std::string_view name) {
    if (name.empty() || name.size() > 255) return false;
    int segments = 0;
    size_t start = 0;
    // The bound is inclusive so that "a." reaches an empty last segment at start 2 and fails;
    // "a.b" ends with start 4.
    while (start <= name.size()) {
        size_t end = name.find('.', start);
        if (end == std::string_view::npos) end = name.size();
        std::string_view segment = name.substr(start, end - start);
        if (segment.empty() || !IsLetter(segment[0])) return false;
        for (char c : segment) {
            if (!IsLetter(c) && !IsAsciiDigit(c) && c != '_') return false;
        }
        ++segments;
        start = end + 1;
    }
    return segments >= 2;
}

}  // namespace kesto::services
