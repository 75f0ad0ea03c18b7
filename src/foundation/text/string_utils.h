#pragma once
// Small string utilities: numbers as text, phone-number comparison and substring replacement.

#include <string>
#include <string_view>

namespace kesto {

// The default stream form of a double (six significant digits); "conversion error" when the
// stream fails.
std::string DoubleToString(double value);

// The number a text starts with (leading blanks skipped); 0 when it does not start with one.
double StringToDouble(const std::string& text);

// The text without any ' ' or '-'.
std::string RemoveSpacesAndDashes(std::string text);

// Whether two phone numbers name the same line: after RemoveSpacesAndDashes they are equal, or
// the longer ends with the shorter and has at most five characters more (a country prefix).
// An empty number matches nothing.
bool IsSamePhoneNumber(std::string first, std::string second);

// Replace every occurrence of `pattern`, left to right; the search resumes after each inserted
// replacement, so replacements are never searched again. An empty pattern changes nothing.
std::string ReplaceSubstrings(std::string_view pattern, std::string text, std::string_view replacement);
void ReplaceAllSubstrings(std::string_view pattern, std::string& text, std::string_view replacement);
void ReplaceAllSubstringsW(std::wstring_view pattern, std::wstring& text, std::wstring_view replacement);

}  // namespace kesto
