#pragma once
// A private desktop session for tests and benchmarks with real windows: Xvfb on a display it picks
// itself, a dbus-daemon of our own that activates no services, software rendering, and the
// environment pointed at them (before gtk_init; programs started later inherit it). Both servers
// listen on file-system sockets, so programs in a private network namespace reach them too.

#include <sys/types.h>

namespace kesto::test {

class PrivateSession {
public:
    PrivateSession();
    ~PrivateSession();
    PrivateSession(const PrivateSession&) = delete;
    PrivateSession& operator=(const PrivateSession&) = delete;

    bool ok() const { return xvfb_ > 0; }

private:
    pid_t xvfb_ = -1;
    pid_t dbus_ = -1;
};

}  // namespace kesto::test
