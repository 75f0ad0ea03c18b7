#pragma once
// The recipient text of the compose window: tokens separated by ";" (the text after the last ";"
// is a token when it is not empty); a token is a bare number ("13800000000", dashes and blanks
// only at its ends) or anything ending in a number between angle brackets ("\"Name\" <138 0000>").

#include <string>
#include <string_view>
#include <vector>

namespace kesto::pages {

// The number of a token; empty when the token is not valid.
std::wstring ExtractNumber(std::wstring_view token);

// The tokens of a recipient text in order, invalid ones included.
std::vector<std::wstring> SplitRecipients(std::wstring_view text);

// The numbers of the valid tokens in order, repeats kept.
std::vector<std::wstring> RecipientNumbers(std::wstring_view text);

// How many valid tokens the text holds (repeats counted).
int CountRecipients(std::wstring_view text);

// One token per number (the last token naming it wins), each followed by ";", in ascending order
// of the numbers; invalid tokens are dropped.
std::wstring NormalizeRecipients(std::wstring_view text);

// Where the token being typed begins: after the last ";" before `caret` (0 when there is none).
size_t TokenStart(std::wstring_view text, size_t caret);

}  // namespace kesto::pages
