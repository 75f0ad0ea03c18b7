#pragma once
// The embedded-browser layer's tests and benchmarks: a private display and session bus
// (support/private_session.h), the main-loop pump (support/main_loop_pump.h) and the web views
// inside browsers.

#include <string>

#include "support/main_loop_pump.h"
#include "support/private_session.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkWidget GtkWidget;

namespace kesto::test::web {

// The private display and session bus (tests/support).
using kesto::test::PrivateSession;

using kesto::test::PumpFor;
using kesto::test::PumpUntil;

// The web view inside a browser's window handle.
WebKitWebView* ViewIn(GtkWidget* handle);

// Evaluates script in the page's own world and answers the result as JSON ("" on failure).
std::string EvaluateJson(WebKitWebView* view, const std::string& script);

}  // namespace kesto::test::web
