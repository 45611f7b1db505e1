// Another program's window for the activation tests: a plain X window titled
// "Desk Other Window" that appends every character typed into it to the file
// named by its argument.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 1;
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 40, 40, 300, 200, 0, 0, 0xffffff);
    XStoreName(d, w, "Desk Other Window");
    XClassHint hint{const_cast<char*>("desk_other_window"), const_cast<char*>("DeskOtherWindow")};
    XSetClassHint(d, w, &hint);
    XWMHints wm_hints{};
    wm_hints.flags = InputHint;
    wm_hints.input = True;
    XSetWMHints(d, w, &wm_hints);
    long pid = getpid();
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    XSelectInput(d, w, KeyPressMask | FocusChangeMask);
    XMapWindow(d, w);
    XFlush(d);
    std::FILE* out = std::fopen(argv[1], "a");
    if (!out) return 1;
    for (;;) {
        XEvent event;
        XNextEvent(d, &event);
        if (event.type == KeyPress) {
            char text[16];
            KeySym sym;
            int length = XLookupString(&event.xkey, text, sizeof text, &sym, nullptr);
            if (length > 0) {
                std::fwrite(text, 1, static_cast<std::size_t>(length), out);
                std::fflush(out);
            }
        }
    }
}
