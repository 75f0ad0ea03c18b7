#pragma once
// Names that come from outside (a phone's serial, for one) made safe to use as one path component.

#include <string>
#include <string_view>

namespace kesto::platform {

// Keeps A-Z, a-z, 0-9, '.', '_' and '-'; every other byte becomes '%' and two upper-case hex
// digits. "." and ".." have their dots encoded and the empty name becomes "%", so the result is
// always a single component that names neither the folder itself nor its parent. Distinct names
// give distinct results.
std::string SafePathComponent(std::string_view name);

// The same for wide text (taken as UTF-8 bytes).
std::wstring SafePathComponent(std::wstring_view name);

}  // namespace kesto::platform
