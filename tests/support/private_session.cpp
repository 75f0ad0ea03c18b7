#include "support/private_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <string>
#include <vector>

namespace kesto::test {
namespace {

// Starts a program whose file descriptor 3 is the write end of a pipe, and reads the first line
// it writes there (Xvfb's display number, dbus-daemon's address).
pid_t StartWithReport(std::vector<std::string> argv, std::string& line) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    std::vector<char*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // The helper ends with the test program, however that ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
        dup2(fds[1], 3);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return -1;
    }
    char c;
    line.clear();
    while (read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    close(fds[0]);
    if (line.empty()) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

void Stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// A bus that starts no services (accessibility buses included), on a socket file.
pid_t StartSessionBus(std::string& address) {
    char configPath[] = "/tmp/kesto-bus-XXXXXX";
    const int configFd = mkstemp(configPath);
    if (configFd < 0) return -1;
    const std::string config =
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
        "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">"
        "<busconfig><type>session</type><listen>unix:dir=/tmp</listen><auth>EXTERNAL</auth>"
        "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
        "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>";
    const ssize_t written = write(configFd, config.data(), config.size());
    close(configFd);
    pid_t pid = -1;
    if (written == static_cast<ssize_t>(config.size()))
        pid = StartWithReport({"dbus-daemon", "--config-file=" + std::string(configPath), "--nofork", "--print-address=3"},
                              address);
    unlink(configPath);
    return pid;
}

// Where X servers put their sockets; the mount point of the private folder (Xvfb makes it, when
// missing, as it would for itself).
constexpr const char* kSocketDir = "/tmp/.X11-unix";

// Xvfb on a free display number, its socket file in `folder` (mounted on /tmp/.X11-unix in a mount
// namespace of its own, its lock file in the shared /tmp as usual): answers its process id, -1
// when it did not start, and the number in `number`.
pid_t StartXvfb(const std::filesystem::path& folder, std::string& number) {
    if (mkdir(kSocketDir, 01777) == 0) chmod(kSocketDir, 01777);
    return StartWithReport({"unshare", "--mount", "--propagation", "private", "--", "/bin/sh", "-c",
                            "mount --bind \"$0\" /tmp/.X11-unix && exec \"$@\"", folder.string(), "Xvfb",
                            "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                           number);
}

}  // namespace

PrivateSession::PrivateSession() {
    char folder[] = "/tmp/kesto-x11-XXXXXX";
    if (!mkdtemp(folder)) return;
    socketFolder_ = folder;
    std::string number;
    xvfb_ = StartXvfb(socketFolder_, number);
    if (xvfb_ <= 0) return;
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    std::string address;
    dbus_ = StartSessionBus(address);
    if (dbus_ > 0) setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GTK_A11Y", "none", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);
    // WebKit's sandbox cannot run as root; tests only.
    if (geteuid() == 0) setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
}

PrivateSession::~PrivateSession() {
    Stop(dbus_);
    EndDisplay();
    std::error_code ignored;
    if (!socketFolder_.empty()) std::filesystem::remove_all(socketFolder_, ignored);
}

void PrivateSession::EndDisplay() {
    Stop(xvfb_);
    xvfb_ = -1;
}

}  // namespace kesto::test
