/*
 * Queries the X server over the connection GDK already holds, so GDK's default display must be
 * open first. Both public queries sync before reading, which makes the server handle this client's
 * queued requests before it answers.
 */
#include "x_windows.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

namespace kesto::test {
namespace {

Display* XDisplay() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }

std::string TitleOf(Window window) {
    char* name = nullptr;
    std::string title;
    // A window without a name leaves `name` null and gives "".
    if (XFetchName(XDisplay(), window, &name) && name) title = name;
    if (name) XFree(name);
    return title;
}

// The window's parent (0 when the query fails).
Window ParentOf(Window window) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(XDisplay(), window, &root, &parent, &children, &count)) return 0;
    // Xlib allocates the child list even though only the parent is wanted.
    if (children) XFree(children);
    return parent;
}

}  // namespace

std::vector<std::string> StackedWindowTitles() {
    Display* display = XDisplay();
    XSync(display, False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    std::vector<std::string> titles;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return titles;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
            titles.push_back(TitleOf(children[i]));
    }
    if (children) XFree(children);
    return titles;
}

std::string FocusedWindowTitle() {
    Display* display = XDisplay();
    XSync(display, False);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    const Window root = DefaultRootWindow(display);
    // None and PointerRoot are not real windows, so they must not reach ParentOf.
    if (focus == None || focus == PointerRoot || focus == root) return "";
    // Focus may sit on a nested child: with root > A > B and focus on B, this climbs to A and
    // stops.
    for (Window parent; (parent = ParentOf(focus)) != 0 && parent != root;) focus = parent;
    return TitleOf(focus);
}

}  // namespace kesto::test
