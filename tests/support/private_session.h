#pragma once
// A private desktop session for tests and benchmarks with real windows: Xvfb on a display it picks
// itself, a dbus-daemon of our own that activates no services, software rendering, and the
// environment pointed at them (before gtk_init; programs started later inherit it). Both servers
// listen on file-system sockets, so programs in a private network namespace reach them too.
//
// The display's socket file lives in a folder of ours (socketFolder), which Xvfb sees as
// /tmp/.X11-unix in a mount namespace of its own: an X server of another PID namespace that reads
// our lock file /tmp/.X<N>-lock as stale takes over the number in /tmp/.X11-unix, not our socket.
// Here (this network namespace) clients reach Xvfb through its abstract socket, which no other
// server of the namespace can take; a private network namespace gets the folder mounted on its
// /tmp/.X11-unix (ProgramHarness does).

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace kesto::test {

class PrivateSession {
public:
    PrivateSession();
    ~PrivateSession();
    PrivateSession(const PrivateSession&) = delete;
    PrivateSession& operator=(const PrivateSession&) = delete;

    bool ok() const { return xvfb_ > 0; }
    // ":<N>", as DISPLAY says.
    const std::string& display() const { return display_; }
    // The folder holding the display's socket file X<N>.
    const std::filesystem::path& socketFolder() const { return socketFolder_; }
    // Ends the X server now (a test of what a display that goes away does to a test).
    void EndDisplay();

private:
    pid_t xvfb_ = -1;
    pid_t dbus_ = -1;
    std::string display_;
    std::filesystem::path socketFolder_;
};

}  // namespace kesto::test
