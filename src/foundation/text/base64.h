#pragma once
// Base64 of RFC 4648 (alphabet A-Z a-z 0-9 + /, '=' as the pad character).

#include <cstddef>
#include <string>
#include <string_view>

namespace kesto {

// Replaces `out` by the Base64 text of the `length` bytes at `data`. Always true.
bool Base64Encode(const void* data, std::string& out, std::size_t length);

// Decodes `text` into `out`, whose capacity in bytes `size` gives. Characters outside the alphabet
// (blanks, line ends, bytes of 0x80 and above) are skipped; each '=' shortens its group by one
// byte; a trailing incomplete group is ignored. On success `size` becomes the number of bytes
// written; false when they would not fit (`size` then stays as it was).
bool Base64Decode(std::string_view text, void* out, std::size_t& size);

}  // namespace kesto
