/*
 * Looks at and steers the windows of a program under test from outside, over an X connection of
 * the test's own. Queries walk the window tree and read properties or screen pixels; requests go
 * out as client messages, so their results must be polled for. Xlib reports a lost connection
 * through handlers, which here set a flag instead of ending the process. Most methods therefore
 * call Check before talking to the server and again before trusting the answer, and it throws once
 * the flag is set.
 */
#include "support/x11_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>

#include "support/wait_until.h"

extern char** environ;

namespace kesto::test {
namespace {

Display* Dpy(void* display) { return static_cast<Display*>(display); }

// The handler that was installed before ours; errors other than a vanished window are passed on to
// it.
XErrorHandler g_previousErrorHandler = nullptr;

// A window of the program under test can close between listing the windows and asking about one:
// the call then fails and the window is skipped. Xlib's default handler would end the test process.
int IgnoreVanishedWindows(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow || error->error_code == BadDrawable) return 0;
    return g_previousErrorHandler ? g_previousErrorHandler(display, error) : 0;
}

// The connections of X11Display objects: when one of them is lost, Xlib's handler returns so that
// the connection's exit handler notes it (Xlib's default handler would end the test process,
// leaving its program's namespaces behind); any other connection (a toolkit's) keeps the handler
// it had.
std::mutex g_connectionsLock;
// Guarded by g_connectionsLock, since the handler can run on whichever thread uses a connection.
std::set<Display*> g_connections;
XIOErrorHandler g_previousIoHandler = nullptr;

int OnIoError(Display* display) {
    {
        // The lock is released before the previous handler is called, because that one may end the
        // process instead of returning.
        std::lock_guard lock(g_connectionsLock);
        if (g_connections.count(display)) return 0;
    }
    return g_previousIoHandler ? g_previousIoHandler(display) : 0;
}

// Gives an empty string when the window lacks the property or holds it with another type. The
// limit of 4096 counts 32-bit units, so at most 16,384 bytes are read.
std::string TextProperty(Display* display, Window window, const char* name, const char* type) {
    Atom actualType;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    const Atom property = XInternAtom(display, name, False);
    const Atom wanted = XInternAtom(display, type, False);
    std::string text;
    if (XGetWindowProperty(display, window, property, 0, 4096, False, wanted, &actualType, &format, &count, &after,
                           &data) == Success &&
        data) {
        text.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return text;
}

bool HasClass(Display* display, Window window, const std::string& windowClass) {
    XClassHint hint{};
    if (!XGetClassHint(display, window, &hint)) return false;
    // The class is compared, not the instance name that WM_CLASS also carries. Xlib allocates both
    // strings, and both are freed here whatever the result.
    const bool same = hint.res_class && windowClass == hint.res_class;
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return same;
}

X11Window Describe(Display* display, Window window, const XWindowAttributes& attributes) {
    X11Window described;
    described.id = window;
    described.title = TextProperty(display, window, "_NET_WM_NAME", "UTF8_STRING");
    // The older property serves programs that set no UTF-8 title.
    if (described.title.empty()) described.title = TextProperty(display, window, "WM_NAME", "STRING");
    Window child;
    // The window's own corner is translated to the root's coordinates, because under a window
    // manager the position in its attributes is relative to the frame.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &described.x, &described.y, &child);
    described.width = attributes.width;
    described.height = attributes.height;
    return described;
}

bool WritePng(const std::filesystem::path& file, XImage* image) {
    // The smart pointer closes the file on both the failing and the successful return.
    std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(file.c_str(), "wb"), std::fclose);
    if (!out) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point, where setjmp then gives a nonzero
    // value and the write is abandoned.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, out.get());
    png_set_IHDR(png, info, image->width, image->height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<std::size_t>(image->width) * 3);
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            // The fixed shifts fit masks of 0xFF0000, 0xFF00 and 0xFF: the pixel 0x336699 is
            // stored as 33, 66, 99.
            row[x * 3] = static_cast<png_byte>((pixel & image->red_mask) >> 16);
            row[x * 3 + 1] = static_cast<png_byte>((pixel & image->green_mask) >> 8);
            row[x * 3 + 2] = static_cast<png_byte>(pixel & image->blue_mask);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

X11Display::X11Display() : display_(XOpenDisplay(nullptr)) {
    static std::once_flag installed;
    // Xlib's handlers belong to the whole process. Installing them a second time would record our
    // own handler as the previous one, and it would then call itself without end.
    std::call_once(installed, [] {
        g_previousErrorHandler = XSetErrorHandler(IgnoreVanishedWindows);
        g_previousIoHandler = XSetIOErrorHandler(OnIoError);
    });
    // Without a display nothing is registered, and the destructor has nothing to close.
    if (!display_) return;
    name_ = DisplayString(Dpy(display_));
    {
        std::lock_guard lock(g_connectionsLock);
        g_connections.insert(Dpy(display_));
    }
    // After the I/O error handler returns, Xlib calls this exit handler, whose default would end
    // the process. It is given the object's address, so the object must stay in place while the
    // connection is open.
    XSetIOErrorExitHandler(
        Dpy(display_), [](Display* display, void* self) { OnConnectionLost(display, self); }, this);
}

X11Display::~X11Display() {
    if (!display_) return;
    // The connection stays registered while it closes, since closing can itself run into a lost
    // server. Afterwards the pointer serves purely as the key to remove.
    XCloseDisplay(Dpy(display_));
    std::lock_guard lock(g_connectionsLock);
    g_connections.erase(Dpy(display_));
}

// Runs inside an Xlib call, so it just sets the flag; the exception comes later from Check,
// outside Xlib.
void X11Display::OnConnectionLost(void*, void* self) { static_cast<X11Display*>(self)->lost_ = true; }

void X11Display::Check() const {
    if (lost_)
        throw std::runtime_error("the test's X display " + name_ +
                                 " went away (its server ended or the connection was cut)");
}

int X11Display::screenWidth() const {
    Check();
    return DisplayWidth(Dpy(display_), DefaultScreen(Dpy(display_)));
}

int X11Display::screenHeight() const {
    Check();
    return DisplayHeight(Dpy(display_), DefaultScreen(Dpy(display_)));
}

namespace {

// The viewable windows of `windowClass` at or below `window`, down to a window manager's frame
// (and one more level, for managers that frame twice).
void CollectWindows(Display* display, Window window, const std::string& windowClass, int depth,
                    std::vector<X11Window>& found) {
    XWindowAttributes attributes;
    // A window that is gone or not viewable ends this branch, as nothing below an unmapped window
    // can be seen.
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return;
    if (HasClass(display, window, windowClass)) {
        found.push_back(Describe(display, window, attributes));
        // The search stops at a match, so windows of the same class nested inside it are not
        // listed.
        return;
    }
    if (depth == 0) return;
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return;
    for (unsigned int i = 0; i < count; ++i) CollectWindows(display, children[i], windowClass, depth - 1, found);
    if (children) XFree(children);
}

}  // namespace

std::vector<X11Window> X11Display::Windows(const std::string& windowClass) {
    Check();
    Display* display = Dpy(display_);
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    std::vector<X11Window> found;
    // Depth 2 reaches three levels: the root's child, a window inside that frame and one inside a
    // second frame.
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        for (unsigned int i = 0; i < count; ++i) CollectWindows(display, children[i], windowClass, 2, found);
    if (children) XFree(children);
    // A connection lost during the walk would otherwise pass for an empty list.
    Check();
    return found;
}

// Returns the last listing, which is empty when the limit passed first. A lost display ends the
// wait with Check's exception.
std::vector<X11Window> X11Display::WaitForWindows(const std::string& windowClass, std::chrono::milliseconds limit) {
    std::vector<X11Window> found;
    const auto shown = [&] {
        found = Windows(windowClass);
        return !found.empty();
    };
    WaitUntil(shown, limit, std::chrono::milliseconds(50));
    return found;
}

namespace {

// Black counts as not drawn: a single pixel with a value other than 0 is enough.
bool AnyPixelLit(XImage* image) {
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x)
            if (XGetPixel(image, x, y) != 0) return true;
    return false;
}

}  // namespace

bool X11Display::WaitUntilDrawn(const X11Window& window, std::chrono::milliseconds limit) {
    Display* display = Dpy(display_);
    const auto drawn = [&] {
        Check();
        // The image is taken from the root, so it shows what is on screen at the recorded
        // position, including another window lying on top. The window's position is not looked up
        // again.
        XImage* image = XGetImage(display, DefaultRootWindow(display), window.x, window.y, window.width, window.height,
                                  AllPlanes, ZPixmap);
        const bool lit = image && AnyPixelLit(image);
        if (image) XDestroyImage(image);
        Check();
        return lit;
    };
    return WaitUntil(drawn, limit, std::chrono::milliseconds(50));
}

// Asks in the way a window manager's close button does, leaving it to the program to close or to
// refuse. True means that the message was sent, not that the window has gone.
bool X11Display::RequestClose(const X11Window& window) {
    Check();
    Display* display = Dpy(display_);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window.id;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    const bool sent = XSendEvent(display, window.id, False, NoEventMask, &event) != 0;
    // Xlib buffers requests; without the flush this one could wait until the next call that needs
    // a reply.
    XFlush(display);
    Check();
    return sent;
}

namespace {

// _NET_MOVERESIZE_WINDOW from a pager (the user's request), static gravity; the size only when
// `withSize`.
bool SendMoveResize(Display* display, unsigned long window, int x, int y, int width, int height, bool withSize) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_MOVERESIZE_WINDOW", False);
    event.xclient.format = 32;
    // The low byte is the gravity, bits 8 to 11 say which of x, y, width and height are given, and
    // the 2 at bit 12 marks a pager. A plain move is 10 + 256 + 512 + 8192, or 0x230A; with the
    // size it is 0x2F0A.
    event.xclient.data.l[0] = StaticGravity | (1L << 8) | (1L << 9) | (withSize ? (1L << 10) | (1L << 11) : 0) | (2L << 12);
    event.xclient.data.l[1] = x;
    event.xclient.data.l[2] = y;
    event.xclient.data.l[3] = withSize ? width : 0;
    event.xclient.data.l[4] = withSize ? height : 0;
    // The message goes to the root with the substructure masks because that is where a window
    // manager listens; the window itself is not addressed.
    const bool sent = XSendEvent(display, DefaultRootWindow(display), False,
                                 SubstructureRedirectMask | SubstructureNotifyMask, &event) != 0;
    XFlush(display);
    return sent;
}

}  // namespace

bool X11Display::RequestMoveResize(const X11Window& window, int x, int y, int width, int height) {
    Check();
    const bool sent = SendMoveResize(Dpy(display_), window.id, x, y, width, height, true);
    Check();
    return sent;
}

bool X11Display::RequestMove(const X11Window& window, int x, int y) {
    Check();
    const bool sent = SendMoveResize(Dpy(display_), window.id, x, y, 0, 0, false);
    Check();
    return sent;
}

bool X11Display::MinimumSize(const X11Window& window, int* width, int* height) {
    Check();
    Display* display = Dpy(display_);
    XSizeHints hints{};
    long supplied = 0;
    const bool got = XGetWMNormalHints(display, window.id, &hints, &supplied);
    Check();
    // Without a minimum among the hints the caller's width and height are left untouched.
    if (!got || !(hints.flags & PMinSize)) return false;
    *width = hints.min_width;
    *height = hints.min_height;
    return true;
}

bool X11Display::MaximumSize(const X11Window& window, int* width, int* height) {
    Check();
    Display* display = Dpy(display_);
    XSizeHints hints{};
    long supplied = 0;
    const bool got = XGetWMNormalHints(display, window.id, &hints, &supplied);
    Check();
    // The flag matters because a program may give hints without a maximum, and the field would
    // then say nothing.
    if (!got || !(hints.flags & PMaxSize)) return false;
    *width = hints.max_width;
    *height = hints.max_height;
    return true;
}

bool X11Display::SaveScreen(const std::filesystem::path& file) {
    if (lost_) return false;  // kept for a failure's reader: a lost display has nothing to show
    Display* display = Dpy(display_);
    XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0, screenWidth(), screenHeight(), AllPlanes,
                              ZPixmap);
    if (!image) return false;
    const bool written = WritePng(file, image);
    XDestroyImage(image);
    return written;
}

std::optional<X11Window> X11Display::Current(unsigned long window) {
    Check();
    Display* display = Dpy(display_);
    XWindowAttributes attributes;
    // The id 0 is answered without asking the server. A window that has closed or is hidden gives
    // an empty result, not an error.
    const bool shown =
        window != 0 && XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
    std::optional<X11Window> described;
    if (shown) described = Describe(display, window, attributes);
    Check();
    return described;
}

std::string X11Display::Pixels(int x, int y, int width, int height) {
    Check();
    // XGetImage fails with BadMatch for a rectangle outside the screen, an error our handler
    // passes on, so such requests are answered with an empty string beforehand.
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > screenWidth() || y + height > screenHeight())
        return {};
    Display* display = Dpy(display_);
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, width, height, AllPlanes, ZPixmap);
    Check();
    if (!image) return {};
    // Shifts the mask down to bit 0 and scales the value to 0..255, so it works for masks of
    // different widths: with mask 0xF800 a channel value of 16 becomes 16 * 255 / 31 = 131.
    const auto channel = [](unsigned long pixel, unsigned long mask) {
        if (mask == 0) return '\0';
        while ((mask & 1) == 0) {
            mask >>= 1;
            pixel >>= 1;
        }
        return static_cast<char>((pixel & mask) * 255 / mask);
    };
    std::string rgb;
    // Three bytes a pixel, red first, rows from top to bottom with no padding between them.
    rgb.reserve(static_cast<size_t>(width) * height * 3);
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            const unsigned long pixel = XGetPixel(image, column, row);
            rgb += channel(pixel, image->red_mask);
            rgb += channel(pixel, image->green_mask);
            rgb += channel(pixel, image->blue_mask);
        }
    XDestroyImage(image);
    return rgb;
}

unsigned long X11Display::FocusedWindow() {
    Check();
    Display* display = Dpy(display_);
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    Check();
    const Window root = DefaultRootWindow(display);
    // These values mean that no particular window has the focus.
    if (focus == None || focus == PointerRoot || focus == root) return 0;
    // The focus usually sits on a window inside a frame. Climbing to the root's child gives an id
    // that can be compared with TopWindow's.
    for (;;) {  // up to the root's child
        Window top, parent = 0, *children = nullptr;
        unsigned int count = 0;
        const bool queried = XQueryTree(display, focus, &top, &parent, &children, &count);
        // The list is freed before Check, which may throw.
        if (children) XFree(children);
        Check();
        // The window closed during the climb, so there is no focus to report.
        if (!queried) return 0;
        if (parent == root) return focus;
        focus = parent;
    }
}

unsigned long X11Display::TopWindow() {
    Check();
    Display* display = Dpy(display_);
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    unsigned long top = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        Check();
        return 0;
    }
    // Starts at the topmost entry and stops at the first hit: with three children the indexes are
    // 2, 1, 0. Override-redirect windows, such as menus and tooltips, are passed over because the
    // window manager does not handle them.
    for (unsigned int i = count; i-- > 0 && top == 0;) {  // the list runs bottom to top
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
            !attributes.override_redirect)
            top = children[i];
    }
    if (children) XFree(children);
    Check();
    return top;
}

unsigned long X11Display::ShowCoveringWindow() {
    Check();
    Display* display = Dpy(display_);
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, screenWidth(),
                                              screenHeight(), 0, 0, WhitePixel(display, DefaultScreen(display)));
    XMapRaised(display, window);
    // The server must have handled the mapping before the focus is set, since focusing a window
    // that is not viewable is an error.
    XSync(display, False);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    Check();
    // The window stays up after the call; the server removes it when this connection closes.
    return window;
}

int RunXdotool(const std::vector<std::string>& arguments) {
    std::vector<char*> argv{const_cast<char*>("xdotool")};
    // The pointers borrow from the arguments, which outlive the spawn.
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    // Blocks until xdotool ends, so the input it sends has been issued when this returns.
    waitpid(pid, &status, 0);
    // An end by a signal gives -1, the same as a failed start; otherwise the caller sees xdotool's
    // own exit code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace kesto::test
