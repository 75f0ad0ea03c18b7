/*
 * Packs and unpacks the single text argument that messages between the program and its pages
 * carry. Sending always puts the text at index 0, and FirstTextArgument reads the same index,
 * giving no value for anything it cannot accept.
 */
#include "webview/page_messages.h"

#include "foundation/log.h"

namespace kesto::webview {

bool SendTextToPage(const CefRefPtr<CefBrowser>& browser, const std::string& name, const std::string& text) {
    if (!browser) return false;
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
    message->GetArgumentList()->SetString(0, text);
    return browser->SendProcessMessage(PID_RENDERER, message);
}

bool SendEmptyMessageToPage(const CefRefPtr<CefBrowser>& browser, const std::string& name) {
    return SendTextToPage(browser, name, std::string());
}

std::optional<std::string> FirstTextArgument(const CefRefPtr<CefProcessMessage>& message) {
    if (!message) return std::nullopt;
    CefRefPtr<CefListValue> arguments = message->GetArgumentList();
    // The size is tested before the type, so argument 0 is not inspected in an empty list.
    if (!arguments || arguments->GetSize() == 0 || arguments->GetType(0) != VTYPE_STRING) return std::nullopt;
    std::string text = arguments->GetString(0).ToString();
    // Counted in UTF-8 bytes after conversion; a text of exactly 4 * 1,048,576 = 4,194,304 bytes
    // still passes.
    if (text.size() > kMaxPageTextBytes) {
        KLOG_ERROR("page message '%s' refused: its text of %zu bytes is over %zu", message->GetName().ToString().c_str(),
                   text.size(), kMaxPageTextBytes);
        return std::nullopt;
    }
    return text;
}

}  // namespace kesto::webview
