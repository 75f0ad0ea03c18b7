#pragma once
// Texts from pages as they may appear in the log: no control characters, and addresses without
// their query or fragment (which may carry tokens).

#include <string>
#include <string_view>

namespace kesto::webview {

// The text with every control character replaced by a blank.
std::string LogLine(std::string_view text);
// The address up to its query or fragment, as LogLine.
std::string AddressForLog(std::string_view address);

}  // namespace kesto::webview
