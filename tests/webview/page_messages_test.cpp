// What the program takes from a page's message: argument 0 as text, up to the request limit.
#include "webview/page_messages.h"

#include <gtest/gtest.h>

namespace kesto::webview {
namespace {

CefRefPtr<CefProcessMessage> MessageWith(const std::string& text) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("batch_apps_status_message");
    message->GetArgumentList()->SetString(0, text);
    return message;
}

// A request longer than the limit is no request at all; one at the limit comes through whole.
TEST(PageMessages, ATextArgumentOverTheLimitIsRefused) {
    const std::string atLimit(kMaxPageTextBytes, ' ');
    EXPECT_TRUE(FirstTextArgument(MessageWith(atLimit)) == atLimit);
    EXPECT_FALSE(FirstTextArgument(MessageWith(atLimit + " ")).has_value());
    EXPECT_EQ(FirstTextArgument(MessageWith("[]")), "[]");
    CefRefPtr<CefProcessMessage> number = CefProcessMessage::Create("x");
    number->GetArgumentList()->SetInt(0, 3);
    EXPECT_EQ(FirstTextArgument(number), std::nullopt);
}

}  // namespace
}  // namespace kesto::webview
