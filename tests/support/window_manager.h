#pragma once
// A window manager (openbox) on the test's private X display, for the lifetime of the object:
// maximising, resizing by the window manager and its size hints act as on a desktop. Started on
// $DISPLAY with an empty home of its own; ok() once it has taken the screen (it announces itself
// through _NET_SUPPORTING_WM_CHECK), bounded in time. Ended (and reaped) by its id.

#include <sys/types.h>

#include <filesystem>
#include <memory>

namespace kesto::test {

class TempDir;

class WindowManager {
public:
    WindowManager();
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool ok() const { return ready_; }

private:
    pid_t pid_ = 0;
    bool ready_ = false;
    std::unique_ptr<TempDir> home_;
};

}  // namespace kesto::test
