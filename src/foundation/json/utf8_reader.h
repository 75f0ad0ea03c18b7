#pragma once
// The JSON reader for texts in UTF-8 (what web pages send). Everything reads as with json::Reader
// except \u escapes: an escape, or a pair of them for a character beyond the first 65,536, becomes
// that character in UTF-8 (a lone half of a pair becomes '?', \u0000 adds nothing), so escaped and
// plain text read the same. json::Reader turns escapes into the narrow "ANSI" text instead, which
// is right for the phone's texts once converted, and wrong inside UTF-8.

#include <istream>

#include "foundation/json/elements.h"

namespace json {

// How a \u escape becomes bytes: the "ANSI" code page's or UTF-8's.
enum class Escapes { kAnsi, kUtf8 };

void ReadUtf8Object(Object& object, std::istream& in);
void ReadUtf8Array(Array& array, std::istream& in);

}  // namespace json
