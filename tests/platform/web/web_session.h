#pragma once
// The embedded-browser layer's tests and benchmarks: a private display and session bus
// (support/private_session.h) and helpers that run the GTK main loop until something happened.

#include <chrono>
#include <functional>
#include <string>

#include "support/private_session.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkWidget GtkWidget;

namespace kesto::test::web {

// The private display and session bus (tests/support).
using kesto::test::PrivateSession;

// Runs the GTK main context until `done` holds or the time is up; answers `done()`.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20));
// Runs the GTK main context for a while.
void PumpFor(std::chrono::milliseconds time);

// The web view inside a browser's window handle.
WebKitWebView* ViewIn(GtkWidget* handle);

// Evaluates script in the page's own world and answers the result as JSON ("" on failure).
std::string EvaluateJson(WebKitWebView* view, const std::string& script);

}  // namespace kesto::test::web
