#pragma once
// The program's own pages in its web folder, as addresses of the browser layer's local scheme.

#include <string>

namespace kesto::webview {

inline constexpr const char* kLocalPagesOrigin = "kesto://app";

// The page a view shows before it has an address.
std::string WaitingPageUrl();
// The page shown in place of one that failed to load; the failed address travels percent-encoded
// in its query key "rl".
std::string NetworkErrorPageUrl(const std::string& failedUrl);
// The address an error page stands for (its "rl"); any other address as it is.
std::string PageBehindErrorPage(const std::string& url);

}  // namespace kesto::webview
