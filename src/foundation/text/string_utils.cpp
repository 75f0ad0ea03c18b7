/*
 * Converts doubles to and from text, compares phone numbers and replaces substrings. The number
 * conversions fix the classic locale, so the decimal separator is a point whatever the global
 * locale says. The public replacement functions share one template for narrow and wide text.
 */
#include "foundation/text/string_utils.h"

#include <algorithm>
#include <locale>
#include <sstream>

namespace kesto {
namespace {

template <typename Char>
void ReplaceAll(std::basic_string_view<Char> pattern, std::basic_string<Char>& text,
                std::basic_string_view<Char> replacement) {
    // An empty pattern is found at every position, so the loop below would never advance.
    if (pattern.empty()) return;
    std::size_t found = text.find(pattern);
    if (found == std::basic_string<Char>::npos) return;
    // One pass into a new string: the same result as replacing in place and searching on after
    // each replacement, without moving the tail once per occurrence.
    std::basic_string<Char> out;
    out.reserve(text.size());
    std::size_t from = 0;
    while (found != std::basic_string<Char>::npos) {
        out.append(text, from, found - from);
        out.append(replacement);
        // The search goes on in the original text behind the match: replacing "aa" by "b" in "aaa"
        // takes the first two characters and gives "ba".
        from = found + pattern.size();
        found = text.find(pattern, from);
    }
    out.append(text, from, std::basic_string<Char>::npos);
    text = std::move(out);
}

}  // namespace

std::string DoubleToString(double value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    if (out.fail()) return "conversion error";
    return std::move(out).str();
}

double StringToDouble(const std::string& text) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double value = 0;
    if (!(in >> value)) return 0;
    return value;
}

std::string RemoveSpacesAndDashes(std::string text) {
    std::erase_if(text, [](char c) { return c == ' ' || c == '-'; });
    return text;
}

bool IsSamePhoneNumber(std::string first, std::string second) {
    first = RemoveSpacesAndDashes(std::move(first));
    second = RemoveSpacesAndDashes(std::move(second));
    // Without this test an empty number would count as the ending of any number of up to five
    // characters.
    if (first.empty() || second.empty()) return false;
    if (first == second) return true;
    const std::string& longer = first.size() > second.size() ? first : second;
    const std::string& shorter = first.size() > second.size() ? second : first;
    // Texts of equal length that reach this line differ, so they cannot match. "+861234567" and
    // "1234567" differ by three characters and go on to the suffix test; a difference of six is
    // refused.
    if (longer.size() == shorter.size() || longer.size() - shorter.size() > 5) return false;
    return std::string_view(longer).ends_with(shorter);
}

std::string ReplaceSubstrings(std::string_view pattern, std::string text, std::string_view replacement) {
    ReplaceAll(pattern, text, replacement);
    return text;
}

void ReplaceAllSubstrings(std::string_view pattern, std::string& text, std::string_view replacement) {
    ReplaceAll(pattern, text, replacement);
}

void ReplaceAllSubstringsW(std::wstring_view pattern, std::wstring& text, std::wstring_view replacement) {
    ReplaceAll(pattern, text, replacement);
}

}  // namespace kesto
