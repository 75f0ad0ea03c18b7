#pragma once
// Text from outside (package names, paths, component and action names) that becomes part of a
// command line of the phone's shell. Names are checked against their grammar; paths are quoted.

#include <optional>
#include <string>
#include <string_view>

namespace kesto::connection {

// Android's package-name grammar: two or more segments separated by '.', each a letter followed by
// letters, digits or '_'; at most 255 characters.
bool IsValidAndroidPackageName(std::wstring_view name);

// "package/Class" or "package/.Class" as "am start -n" takes it.
bool IsValidComponentName(std::wstring_view component);

// An intent action or a system property name: letters, digits, '_', '-', '.'; not empty.
bool IsValidActionOrPropertyName(std::wstring_view name);

// The path in single quotes for the phone's shell, an embedded quote written as '\''.
// NUL, line feed and carriage return are refused (no value).
std::optional<std::wstring> QuoteForDeviceShell(std::wstring_view path);

}  // namespace kesto::connection
