/*
 * Reads a window's _NET_WM_STATE straight from the X server, over a connection opened at the first
 * call and kept for later ones. No display, a zero window, a failed read or an unset property all
 * give an empty list.
 */
#include "platform/tests/desk_x11_probe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace quilmo::platform::testing {

std::vector<std::string> window_states(std::uint64_t window) {
    static Display* display = XOpenDisplay(nullptr);
    std::vector<std::string> names;
    if (!display || window == 0) return names;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Xlib's default handler ends the process on an error such as a window already gone. XSync
    // brings in outstanding errors before the previous handler returns.
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    int status = XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False),
                                    0, 64, False, XA_ATOM, &type, &format, &count, &after, &data);
    XSync(display, False);
    XSetErrorHandler(previous);
    if (status != Success || !data) return names;
    auto* atoms = reinterpret_cast<Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) {
        char* name = XGetAtomName(display, atoms[i]);
        if (name) {
            names.emplace_back(name);
            XFree(name);
        }
    }
    XFree(data);
    return names;
}

}  // namespace quilmo::platform::testing
