#pragma once
// Linear scans that tell whether a text nests deeper than a limit. The tree parsers of untrusted
// replies (and the destructors of their trees) recurse once per level, so a reply of a few hundred
// kilobytes of brackets or tags would overflow the stack; these scans run first and refuse it.
// They look at structure only: a text they pass may still be malformed and fail in the parser.

#include <string_view>

namespace kesto {

// True when no '[' or '{' outside a JSON string opens more than `limit` levels.
bool JsonNestingWithin(std::string_view text, unsigned limit);
bool JsonNestingWithin(std::wstring_view text, unsigned limit);

// True when elements nest at most `limit` levels (the document element is level 1) and the text
// declares no document type: entities declared there could nest elements the scan never sees.
bool XmlNestingWithin(std::string_view text, unsigned limit);

}  // namespace kesto
