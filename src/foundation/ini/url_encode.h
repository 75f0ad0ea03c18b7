#pragma once
// Form encoding of a byte string, for request bodies and query strings.

#include <string>
#include <string_view>

// ASCII letters and digits and "-", "_", ".", "~" stay; a space becomes "+"; every other byte
// becomes "%" and two upper-case hexadecimal digits. The caller chooses the text's encoding.
std::string UrlEncode(std::string_view bytes);
