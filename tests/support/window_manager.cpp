/*
 * Runs openbox as a child process with a configuration and home folder of its own, and waits until
 * it controls the screen. The constructor writes the configuration, builds the environment, starts
 * the child and polls both the child and the root window's announcement. The child's id doubles as
 * the state: 0 means there is nothing to end, which the destructor relies on before it signals and
 * reaps.
 */
#include "support/window_manager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dirs.h"
#include "support/wait_until.h"

extern char** environ;

namespace kesto::test {
namespace {

// No key or mouse bindings of its own (a test's clicks reach the windows), no animations, no
// screen margins, contents drawn while resizing.
constexpr const char* kConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <resistance><strength>0</strength><screen_edge_strength>0</screen_edge_strength></resistance>
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <theme><animateIconify>no</animateIconify></theme>
  <desktops><number>1</number></desktops>
  <resize><drawContents>yes</drawContents></resize>
  <margins><top>0</top><bottom>0</bottom><left>0</left><right>0</right></margins>
  <keyboard></keyboard>
  <mouse><dragThreshold>1</dragThreshold></mouse>
</openbox_config>
)";

// Gives 0 when the property is missing, has another type or holds no single value. Xlib hands out
// 32-bit items as longs, which is why the data can be read as a Window.
Window WindowProperty(Display* display, Window window, Atom property) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    Window value = 0;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        if (type == XA_WINDOW && format == 32 && count == 1) value = *reinterpret_cast<Window*>(data);
        XFree(data);
    }
    return value;
}

// The root can still name the check window of a manager that has ended; asking about that window
// must count as no announcement, not end the test.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

// The window manager has taken the screen: the root names its check window, and that window names
// itself.
bool WindowManagerAnnounced() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XErrorHandler previous = XSetErrorHandler(IgnoreErrors);
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const Window child = WindowProperty(display, DefaultRootWindow(display), check);
    const bool announced = child != 0 && WindowProperty(display, child, check) == child;
    // Errors arrive asynchronously, so the sync collects them while the ignoring handler is still
    // installed.
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return announced;
}

}  // namespace

WindowManager::WindowManager() : home_(std::make_unique<TempDir>("kesto-wm")) {
    const std::filesystem::path config = *home_ / "rc.xml";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // openbox reads it.
    std::ofstream(config) << kConfig;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        // The inherited values are dropped because a second entry of the same name could lose to
        // the first.
        if (std::strncmp(*e, "HOME=", 5) == 0 || std::strncmp(*e, "XDG_CONFIG_HOME=", 16) == 0) continue;
        env.emplace_back(*e);
    }
    env.push_back("HOME=" + home_->path().string());
    env.push_back("XDG_CONFIG_HOME=" + (home_->path() / "config").string());
    std::vector<char*> envp;
    // These pointers lead into the strings of env, which must not change from here until the
    // spawn.
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string configPath = config.string();
    const char* argv[] = {"openbox", "--sm-disable", "--config-file", configPath.c_str(), nullptr};
    if (posix_spawnp(&pid_, "openbox", nullptr, nullptr, const_cast<char**>(argv), envp.data()) != 0) {
        pid_ = 0;
        return;
    }
    ready_ = WaitUntil(
        [&] {
            int status = 0;
            // This call also reaps the child. Returning true ends the wait early, and the cleared
            // id then makes the object not ready.
            if (waitpid(pid_, &status, WNOHANG) == pid_) {  // it gave up (another one runs, no display)
                pid_ = 0;
                return true;
            }
            return WindowManagerAnnounced();
        },
        std::chrono::seconds(20), std::chrono::milliseconds(50));
    ready_ = ready_ && pid_ > 0;
}

WindowManager::~WindowManager() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);  // our own child, by its id
    int status = 0;
    // Any result but 0 ends the wait: the child was reaped or there is none to wait for.
    WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) != 0; }, std::chrono::seconds(5),
              std::chrono::milliseconds(50));
    // Signal 0 merely asks whether the process exists. A child still running after five seconds is
    // killed, and the blocking wait then reaps it.
    if (kill(pid_, 0) == 0 && waitpid(pid_, &status, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
}

}  // namespace kesto::test
