#pragma once
// A private display and session bus for tests and benchmarks of the embedded-browser layer:
// Xvfb on a display it picks itself, a dbus-daemon of our own, software rendering, and helpers
// that run the GTK main loop until something happened.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkWidget GtkWidget;

namespace kesto::test::web {

class PrivateSession {
public:
    // Starts Xvfb and dbus-daemon and points the environment at them (before gtk_init).
    PrivateSession();
    ~PrivateSession();
    PrivateSession(const PrivateSession&) = delete;
    PrivateSession& operator=(const PrivateSession&) = delete;

    bool ok() const { return xvfb_ > 0; }

private:
    pid_t xvfb_ = -1;
    pid_t dbus_ = -1;
};

// Runs the GTK main context until `done` holds or the time is up; answers `done()`.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20));
// Runs the GTK main context for a while.
void PumpFor(std::chrono::milliseconds time);

// The web view inside a browser's window handle.
WebKitWebView* ViewIn(GtkWidget* handle);

// Evaluates script in the page's own world and answers the result as JSON ("" on failure).
std::string EvaluateJson(WebKitWebView* view, const std::string& script);

}  // namespace kesto::test::web
