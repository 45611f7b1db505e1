/*
 * Opens the process's private X connection and wraps the Xlib calls that need care with errors,
 * paging or waiting. connection() sets up the display, the error handler and a hidden window, on
 * which server_time() later provokes an event to read the clock. Xlib has one error handler for
 * the whole process, so both the lasting handler and the temporary trap compare displays and pass
 * on what is not theirs. The helpers do not take Connection::lock and need a display that is not
 * null: callers lock and check first.
 */
#include "platform/linux/x11_display.h"

#include <X11/extensions/Xfixes.h>

#include <cstring>

namespace quilmo::platform::x11 {
namespace {

XErrorHandler previous_handler = nullptr;
Display* our_display = nullptr;

// Windows of other programs vanish at any moment; a BadWindow on our connection
// must not end the process (Xlib's default handler exits). Errors on other
// connections (GDK's) go to whoever handled them before.
int on_error(Display* display, XErrorEvent* event) {
    if (display == our_display) return 0;
    return previous_handler ? previous_handler(display, event) : 0;
}

struct StampWanted {
    Window window;
    Atom property;
};

// Only our own stamp change: other property events on the window may be old ones
// still queued, and their times would be stale.
int is_stamp_notify(Display*, XEvent* event, XPointer arg) {
    // Xlib runs this predicate while searching its queue, so it must only look at the event and
    // make no Xlib calls.
    auto* wanted = reinterpret_cast<StampWanted*>(arg);
    return event->type == PropertyNotify && event->xproperty.window == wanted->window &&
           event->xproperty.atom == wanted->property && event->xproperty.state == PropertyNewValue;
}

}  // namespace

Connection& connection() {
    // The static is initialised once even when threads race here. A failed open is kept too: the
    // display stays null and is not tried again.
    static Connection* instance = [] {
        auto* made = new Connection;  // never freed: detached timers may still use it
        made->display = XOpenDisplay(nullptr);
        if (made->display) {
            our_display = made->display;
            previous_handler = XSetErrorHandler(on_error);
            made->root = DefaultRootWindow(made->display);
            XSetWindowAttributes attributes{};
            attributes.event_mask = PropertyChangeMask;
            // Property changes on this window are what server_time waits for; without the event
            // mask the server would not report them and that wait would not end.
            made->own = XCreateWindow(made->display, made->root, -10, -10, 1, 1, 0, CopyFromParent,
                                      InputOnly, CopyFromParent, CWEventMask, &attributes);
            XFlush(made->display);
        }
        return made;
    }();
    return *instance;
}

namespace {

// Xlib's handler takes no user data, so the trap's state lives here, and trap_lock admits one trap
// at a time.
Display* trapped_display = nullptr;
int trapped_errors = 0;
XErrorHandler handler_before_trap = nullptr;
std::mutex trap_lock;

int trap_errors(Display* display, XErrorEvent* error) {
    if (display == trapped_display) {
        ++trapped_errors;
        return 0;
    }
    return handler_before_trap ? handler_before_trap(display, error) : 0;
}

}  // namespace

bool without_errors(Display* display, const std::function<void()>& requests) {
    std::lock_guard lock(trap_lock);
    // Errors of earlier requests must arrive before the trap is set, or they would count against
    // these. The second sync collects the errors of these requests before the old handler returns.
    // `requests` must not call without_errors itself, as trap_lock is not recursive.
    XSync(display, False);
    trapped_display = display;
    trapped_errors = 0;
    handler_before_trap = XSetErrorHandler(trap_errors);
    requests();
    XSync(display, False);
    XSetErrorHandler(handler_before_trap);
    trapped_display = nullptr;
    return trapped_errors == 0;
}

Atom atom(Display* display, const char* name) { return XInternAtom(display, name, False); }

// Offset and length count 32-bit units whatever the format, so one request brings at most 65536 *
// 4 = 262144 bytes. A text of 300000 bytes takes two: the first leaves 37856 and moves the offset
// to 65536. With `remove`, the server deletes the property only when nothing is left to read.
bool read_property(Display* display, Window window, Atom property, Property& out, bool remove) {
    out = Property{};
    long offset = 0;
    for (;;) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, property, offset, 1 << 16, remove ? True : False,
                               AnyPropertyType, &type, &format, &count, &after, &data) != Success) {
            return false;
        }
        if (type == None) {
            if (data) XFree(data);
            return false;
        }
        out.type = type;
        out.format = format;
        if (format == 8) {
            out.bytes.insert(out.bytes.end(), data, data + count);
            offset += static_cast<long>(count / 4);
        } else if (format == 16) {
            auto* items = reinterpret_cast<unsigned short*>(data);
            out.items.insert(out.items.end(), items, items + count);
            offset += static_cast<long>(count / 2);
        } else if (format == 32) {
            auto* items = reinterpret_cast<unsigned long*>(data);
            out.items.insert(out.items.end(), items, items + count);
            offset += static_cast<long>(count);
        }
        if (data) XFree(data);
        // An existing but empty property gives true with no items, so callers test for that too.
        // The count test also ends the loop when a reply brings no progress.
        if (after == 0 || count == 0) return true;
    }
}

Time server_time(Connection& c) {
    Atom stamp = atom(c.display, "_QUILMO_TIMESTAMP");
    unsigned char nothing = 0;
    // Appending nothing leaves the property as it is, yet the server still reports a change
    // stamped with its time. XIfEvent blocks for that event and leaves the others queued.
    XChangeProperty(c.display, c.own, stamp, XA_STRING, 8, PropModeAppend, &nothing, 0);
    XEvent event;
    StampWanted wanted{c.own, stamp};
    XIfEvent(c.display, &event, is_stamp_notify, reinterpret_cast<XPointer>(&wanted));
    return event.xproperty.time;
}

// This is a round trip to the server and holds only for that moment: the window may go before the
// next request.
bool window_exists(Display* display, Window window) {
    if (window == 0) return false;
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) != 0;
}

void note_clipboard_event(Connection& c, const XEvent& event) {
    if (c.fixes_event_base >= 0 && event.type == c.fixes_event_base + XFixesSelectionNotify)
        ++c.clipboard_changes;
}

}  // namespace quilmo::platform::x11
