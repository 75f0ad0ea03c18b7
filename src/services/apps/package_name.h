#pragma once
// The one check every package name from the phone, a page or a server passes before it becomes
// part of a file name, a path or a command: Android's package-name grammar.

#include <string_view>

namespace kesto::services {

// True for two or more dot-separated segments, each a letter followed by letters, digits or
// underscores (ASCII only), at most 255 characters in all.
bool IsValidPackageName(std::string_view name);

}  // namespace kesto::services
