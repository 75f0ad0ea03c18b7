#pragma once
// What a user sees of a program on the test's X display: its top-level windows (by X window
// class), their titles and places, the close a window manager asks for, and the screen's picture.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kesto::test {

struct X11Window {
    unsigned long id = 0;
    std::string title;  // _NET_WM_NAME (UTF-8), else WM_NAME
    int x = 0, y = 0, width = 0, height = 0;
};

// A display that goes away (its server ended, the connection cut) ends the test that uses it:
// every later call throws std::runtime_error naming the display (SaveScreen answers false), and
// gtest fails the test with that text and goes on with its tear-down and the next test.
class X11Display {
public:
    // Opens $DISPLAY; ok() is false when it cannot.
    X11Display();
    ~X11Display();
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;

    bool ok() const { return display_ != nullptr; }
    int screenWidth() const;
    int screenHeight() const;

    // The mapped top-level windows whose WM_CLASS class is `windowClass` (inside a window
    // manager's frame too).
    std::vector<X11Window> Windows(const std::string& windowClass);
    // Waits until at least one such window is mapped (bounded); answers what is mapped then.
    std::vector<X11Window> WaitForWindows(const std::string& windowClass, std::chrono::milliseconds limit);
    // Asks the window to close as a window manager's close button does (WM_DELETE_WINDOW).
    bool RequestClose(const X11Window& window);
    // Asks the window manager to move and size the window (_NET_MOVERESIZE_WINDOW, as a pager or
    // a tiling key does); the window manager applies it within the window's size hints.
    bool RequestMoveResize(const X11Window& window, int x, int y, int width, int height);
    // The same for a move alone: the size is not part of the request.
    bool RequestMove(const X11Window& window, int x, int y);
    // The least size the window asks the window manager for (WM_NORMAL_HINTS); false when none.
    bool MinimumSize(const X11Window& window, int* width, int* height);
    // The most size it asks for; false when none.
    bool MaximumSize(const X11Window& window, int* width, int* height);
    // Waits until something is drawn on the screen inside the window's rectangle (bounded): a
    // freshly mapped window of ours is black until its first paint. False when nothing came.
    bool WaitUntilDrawn(const X11Window& window, std::chrono::milliseconds limit);
    // Keeps the whole screen as a PNG file at `file`.
    bool SaveScreen(const std::filesystem::path& file);
    // The window's place now, while it is mapped (it may have moved since it was listed); nullopt
    // when it is gone or not shown.
    std::optional<X11Window> Current(unsigned long window);
    // A rectangle of the screen (root coordinates) as packed 8-bit RGB, row after row; empty when
    // it is not wholly on the screen.
    std::string Pixels(int x, int y, int width, int height);

    // With no window manager on the display, a window brought forward is raised and given the
    // input focus directly; these read both.
    // The top-level window holding the input focus (0 when none does).
    unsigned long FocusedWindow();
    // The topmost shown top-level window (0 when none is shown); tooltips and other windows that
    // bypass the window manager (override-redirect) are passed over.
    unsigned long TopWindow();
    // Shows a plain screen-wide window of this connection over every other and gives it the focus
    // (as another program's window coming up would); it goes with this object.
    unsigned long ShowCoveringWindow();

private:
    static void OnConnectionLost(void* display, void* self);
    // Throws once the connection is lost.
    void Check() const;

    void* display_ = nullptr;  // Display*
    std::string name_;         // as DISPLAY said
    bool lost_ = false;
};

// Runs xdotool with the arguments (input as a user gives it); answers its exit status.
int RunXdotool(const std::vector<std::string>& arguments);

}  // namespace kesto::test
