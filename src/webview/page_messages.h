#pragma once
// Messages between the program and a page: replies and pushes carry one text argument (JSON or
// empty), sent to the page's renderer from any thread; requests carry their JSON text as
// argument 0.

#include <cstddef>
#include <optional>
#include <string>

#include "platform/web/browser.h"

namespace kesto::webview {

// The longest request text a page may hand over (its JSON is read whole, as a CSV line is).
inline constexpr std::size_t kMaxPageTextBytes = 4u << 20;

// Sends `name` with the one argument `text` (UTF-8) to the page; false without a browser or when
// the page cannot take it.
bool SendTextToPage(const CefRefPtr<CefBrowser>& browser, const std::string& name, const std::string& text);
// Sends `name` with one empty text.
bool SendEmptyMessageToPage(const CefRefPtr<CefBrowser>& browser, const std::string& name);

// Argument 0 when the message has one and it is a text (UTF-8).
std::optional<std::string> FirstTextArgument(const CefRefPtr<CefProcessMessage>& message);

}  // namespace kesto::webview
