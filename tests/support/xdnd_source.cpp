/*
 * Plays the source side of an XDND drag from a connection of its own, with a tiny unmapped window
 * as the drag's identity. Enter() finds the target and must succeed before Move(), Drop() or
 * Leave(), which all send to the target_ it stored. Each move takes a fresh server time, and
 * Drop() repeats the last one. Sending never waits for the target's answers: they stay queued
 * until the test calls Pump(), which counts them and hands over the URI list kept since
 * construction.
 */
#include "support/xdnd_source.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace kesto::test {
namespace {

// Goes into the top byte of XdndEnter's second long: 5 << 24 is 0x05000000. The low bit stays
// clear, which says that the message itself lists all the offered types.
constexpr long kXdndVersion = 5;

Display* XDisplay(void* display) { return static_cast<Display*>(display); }

Atom Intern(Display* display, const char* name) { return XInternAtom(display, name, False); }

bool IsDropAware(Display* display, Window window) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    // The call also succeeds for a property that does not exist and then gives the type None, so
    // both are tested. The version stored in the property is not looked at.
    const bool aware = XGetWindowProperty(display, window, Intern(display, "XdndAware"), 0, 1, False, AnyPropertyType,
                                          &type, &format, &count, &after, &data) == Success &&
                       type != None;
    if (data) XFree(data);
    return aware;
}

}  // namespace

XdndFileSource::XdndFileSource(std::vector<std::string> uris) {
    // Every entry ends with CRLF, the last one too, as the text/uri-list format wants.
    for (const auto& uri : uris) list_ += uri + "\r\n";
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    display_ = display;
    window_ = XCreateSimpleWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, 0);
    // ServerTime() waits for a PropertyNotify on this window and would block forever without this
    // mask.
    XSelectInput(display, window_, PropertyChangeMask);
}

XdndFileSource::~XdndFileSource() {
    if (!display_) return;
    XDestroyWindow(XDisplay(display_), window_);
    XCloseDisplay(XDisplay(display_));
}

unsigned long XdndFileSource::ServerTime() {
    // A property change on our own window comes back with the server's time.
    Display* display = XDisplay(display_);
    const Atom stamp = Intern(display, "KESTO_TIME_STAMP");
    // Appending zero bytes changes no content but still raises the PropertyNotify.
    XChangeProperty(display, window_, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    // Takes only the property event; client messages and selection requests stay queued for
    // Pump().
    XWindowEvent(display, window_, PropertyChangeMask, &event);
    return event.xproperty.time;
}

void XdndFileSource::Send(long type, long l1, long l2, long l3, long l4) {
    Display* display = XDisplay(display_);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = target_;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(window_);
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    // With an empty event mask the server delivers to the client that created the target window,
    // whatever events it selected.
    XSendEvent(display, target_, False, NoEventMask, &event);
    XFlush(display);
}

bool XdndFileSource::Enter(int x, int y) {
    if (!display_) return false;
    Display* display = XDisplay(display_);
    const Window root = DefaultRootWindow(display);
    // The top-level window under the point (there is no window manager frame on the test display),
    // or the first of its children down the point that takes drops.
    Window window = root, child = 0;
    int wx, wy;
    XTranslateCoordinates(display, root, root, x, y, &wx, &wy, &child);
    while (child && !IsDropAware(display, child)) {
        window = child;
        if (!XTranslateCoordinates(display, root, window, x, y, &wx, &wy, &child)) child = 0;
    }
    if (!child) return false;
    target_ = child;
    time_ = ServerTime();
    // The selection is owned before the target hears of the drag, so it can ask for the data from
    // the first message on.
    XSetSelectionOwner(display, Intern(display, "XdndSelection"), window_, time_);
    Send(Intern(display, "XdndEnter"), kXdndVersion << 24, Intern(display, "text/uri-list"), None, None);
    Move(x, y);
    return true;
}

void XdndFileSource::Move(int x, int y) {
    Display* display = XDisplay(display_);
    time_ = ServerTime();
    // The point is packed as x in the high 16 bits and y in the low: (300, 200) gives 19661000.
    // The mask keeps a negative y from spilling into x.
    Send(Intern(display, "XdndPosition"), 0, (static_cast<long>(x) << 16) | (y & 0xFFFF), static_cast<long>(time_),
         Intern(display, "XdndActionCopy"));
}

void XdndFileSource::Drop() { Send(Intern(XDisplay(display_), "XdndDrop"), 0, static_cast<long>(time_), 0, 0); }

void XdndFileSource::Leave() { Send(Intern(XDisplay(display_), "XdndLeave"), 0, 0, 0, 0); }

void XdndFileSource::Pump() {
    if (!display_) return;
    Display* display = XDisplay(display_);
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == ClientMessage) {
            // Counts each status, whether the target accepts the drop or refuses it.
            if (static_cast<Atom>(event.xclient.message_type) == Intern(display, "XdndStatus")) ++statusAnswers_;
            if (static_cast<Atom>(event.xclient.message_type) == Intern(display, "XdndFinished")) finished_ = true;
        } else if (event.type == SelectionRequest) {
            const XSelectionRequestEvent& request = event.xselectionrequest;
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = request.requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.time = request.time;
            // None tells the requestor that the conversion was refused; it stands for every target
            // but text/uri-list.
            reply.xselection.property = None;
            if (request.target == Intern(display, "text/uri-list")) {
                // The data must be in the requestor's property before the notify below, which
                // tells it to read.
                XChangeProperty(display, request.requestor, request.property, request.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(list_.data()), static_cast<int>(list_.size()));
                reply.xselection.property = request.property;
                dataServed_ = true;
            }
            XSendEvent(display, request.requestor, False, NoEventMask, &reply);
            XFlush(display);
        }
    }
}

}  // namespace kesto::test
