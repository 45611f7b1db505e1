// Windows area on X11 + EWMH. Other programs' windows are reached through the
// platform layer's own connection, so the calls work with or without GDK.
#include <quilmo/platform/windows.h>

#include "base/text.h"
#include "platform/linux/x11_display.h"

#include <algorithm>
#include <thread>

#include "platform/linux/backend_slot.h"

namespace quilmo::platform {
namespace {

using x11::atom;
using x11::Connection;
using x11::Property;

// EWMH's action codes for the first long of a _NET_WM_STATE message: 0 removes the named states, 1
// adds them.
constexpr long NET_WM_STATE_REMOVE = 0;
constexpr long NET_WM_STATE_ADD = 1;
// "Source indication" 2: the request comes from a pager-like tool acting for the
// user; openbox's focus-stealing prevention refuses stale application requests.
constexpr long SOURCE_PAGER = 2;

// A missing property, one that is not 8-bit and an empty one all come back as an empty string;
// title_unlocked relies on that to fall back to the older WM_NAME.
std::string utf8_property(Display* d, Window w, const char* name) {
    Property p;
    if (!x11::read_property(d, w, atom(d, name), p) || p.format != 8) return {};
    return std::string(p.bytes.begin(), p.bytes.end());
}

// An EWMH window manager announces itself with this property on the root window.
// raise_and_activate uses the answer to choose between asking the manager and acting on the server
// directly.
bool has_wm(Display* d, Window root) {
    Property p;
    return x11::read_property(d, root, atom(d, "_NET_SUPPORTING_WM_CHECK"), p) && !p.items.empty();
}

// _NET_WM_STATE is a list of atoms, one for each state that is on, so a window without the
// property has none of them.
bool has_state(Display* d, Window w, const char* state) {
    Property p;
    if (!x11::read_property(d, w, atom(d, "_NET_WM_STATE"), p)) return false;
    Atom wanted = atom(d, state);
    return std::find(p.items.begin(), p.items.end(), wanted) != p.items.end();
}

// EWMH requests go to the root window, with the window they concern named inside the event. The
// two substructure masks are what deliver it to the window manager, which listens there. Format 32
// means the data is read as five longs. The event is only queued, so the caller must flush.
void send_root_message(Connection& c, Window w, const char* type, long l0, long l1 = 0, long l2 = 0,
                       long l3 = 0, long l4 = 0) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = atom(c.display, type);
    event.xclient.format = 32;
    event.xclient.data.l[0] = l0;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(c.display, c.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

// One message can carry two states, so both change in a single request; 0 stands for no second
// state. Undoing a maximise sends the longs {0, VERT atom, HORZ atom, 2, 0}.
void change_state(Connection& c, Window w, long action, const char* first,
                  const char* second = nullptr) {
    send_root_message(c, w, "_NET_WM_STATE", action, static_cast<long>(atom(c.display, first)),
                      second ? static_cast<long>(atom(c.display, second)) : 0, SOURCE_PAGER);
}

// Asks ICCCM's WM_STATE first, whose first item is the state number, then EWMH's hidden state. A
// WM_STATE other than iconic does not settle it: the second test still runs.
bool iconic(Display* d, Window w) {
    Property p;
    Atom wm_state = atom(d, "WM_STATE");
    if (x11::read_property(d, w, wm_state, p) && !p.items.empty() && p.items[0] == IconicState) {
        return true;
    }
    return has_state(d, w, "_NET_WM_STATE_HIDDEN");
}

// The caller holds c.lock and has checked the display. The mutex is not recursive, so methods that
// already hold it must come here and not to foreground_window(). A result of 0 means no active
// window is known.
WindowHandle active_unlocked(Connection& c) {
    Property p;
    if (!x11::read_property(c.display, c.root, atom(c.display, "_NET_ACTIVE_WINDOW"), p) ||
        p.items.empty()) {
        return 0;
    }
    return p.items[0];
}

// Takes the lock itself, so it must not be called with the lock held.
void set_above(WindowHandle h, bool on_top) {
    auto& c = x11::connection();
    std::lock_guard lock(c.lock);
    if (!c.display || !x11::window_exists(c.display, h)) return;
    change_state(c, h, on_top ? NET_WM_STATE_ADD : NET_WM_STATE_REMOVE, "_NET_WM_STATE_ABOVE");
    // Nothing here waits for a reply after the message, so without the flush it could sit in
    // Xlib's buffer until some later call.
    XFlush(c.display);
}

// Keeps no state of its own: what it works on is the shared connection. The public methods take
// the lock, directly or through set_above, and the _unlocked helpers expect it held; a public
// method calling another under the lock would deadlock.
class X11Windows final : public WindowsBackend {
  public:
    WindowHandle foreground_window() override {
        auto& c = x11::connection();
        std::lock_guard lock(c.lock);
        if (!c.display) return 0;
        return active_unlocked(c);
    }

    bool is_window(WindowHandle h) override {
        auto& c = x11::connection();
        std::lock_guard lock(c.lock);
        return c.display && x11::window_exists(c.display, h);
    }

    // The pid is whatever the client wrote on its window; 0 means the window is unknown or carries
    // none.
    int window_pid(WindowHandle h) override {
        auto& c = x11::connection();
        std::lock_guard lock(c.lock);
        if (!c.display || h == 0) return 0;
        Property p;
        if (!x11::read_property(c.display, h, atom(c.display, "_NET_WM_PID"), p) ||
            p.items.empty()) {
            return 0;
        }
        return static_cast<int>(p.items[0]);
    }

    std::string window_title(WindowHandle h) override {
        auto& c = x11::connection();
        std::lock_guard lock(c.lock);
        return title_unlocked(c, h);
    }

    std::string window_class(WindowHandle h) override {
        auto& c = x11::connection();
        std::lock_guard lock(c.lock);
        return class_unlocked(c, h);
    }

    std::vector<TopLevelWindow> top_level_windows() override {
        auto& c = x11::connection();
        std::lock_guard lock(c.lock);
        std::vector<TopLevelWindow> result;
        if (!c.display) return result;
        Property list;
        if (!x11::read_property(c.display, c.root, atom(c.display, "_NET_CLIENT_LIST"), list)) {
            return result;
        }
        // The lock is held for the whole walk, but other programs can still close windows during
        // it. Such a window stays in the result with an empty title and class, and its pid is left
        // at the default.
        for (unsigned long w : list.items) {
            TopLevelWindow entry;
            entry.handle = w;
            entry.title = title_unlocked(c, w);
            entry.window_class = class_unlocked(c, w);
            Property pid;
            if (x11::read_property(c.display, w, atom(c.display, "_NET_WM_PID"), pid) &&
                !pid.items.empty()) {
                entry.pid = static_cast<int>(pid.items[0]);
            }
            result.push_back(std::move(entry));
        }
        return result;
    }

    bool is_minimised(WindowHandle h) override {
        auto& c = x11::connection();
        std::lock_guard lock(c.lock);
        return c.display && h != 0 && iconic(c.display, h);
    }

    void restore_window(WindowHandle h) override {
        auto& c = x11::connection();
        std::lock_guard lock(c.lock);
        if (!c.display || !x11::window_exists(c.display, h)) return;
        // Like a restore on Windows: a minimised window comes back as it was, a
        // maximised one goes back to its normal size.
        if (iconic(c.display, h)) {
            // ICCCM has a window leave the iconic state by being mapped, so the map request goes
            // along with the state message, which a window manager may ignore for this state.
            change_state(c, h, NET_WM_STATE_REMOVE, "_NET_WM_STATE_HIDDEN");
            XMapWindow(c.display, h);
        } else {
            // Both axes go in one request, so the window does not pass through a half-maximised
            // size. For a window that is not maximised there is nothing to remove.
            change_state(c, h, NET_WM_STATE_REMOVE, "_NET_WM_STATE_MAXIMIZED_VERT",
                         "_NET_WM_STATE_MAXIMIZED_HORZ");
        }
        XFlush(c.display);
    }

    void raise_and_activate(WindowHandle h) override {
        auto& c = x11::connection();
        std::lock_guard lock(c.lock);
        if (!c.display || !x11::window_exists(c.display, h)) return;
        if (has_wm(c.display, c.root)) {
            Time now = x11::server_time(c);
            // The longs are the source, the time of the request and the window active now, as EWMH
            // lays them out. The fresh server time keeps the request from looking older than the
            // user's last action.
            send_root_message(c, h, "_NET_ACTIVE_WINDOW", SOURCE_PAGER, static_cast<long>(now),
                              static_cast<long>(active_unlocked(c)));
            XRaiseWindow(c.display, h);
        } else {
            // With no window manager nobody would answer the message. Mapping comes before
            // focusing because X refuses the focus to a window that is not viewable.
            XMapRaised(c.display, h);
            XSetInputFocus(c.display, h, RevertToParent, CurrentTime);
        }
        XFlush(c.display);
    }

    WindowHandle focused_window_of_foreground() override {
        auto& c = x11::connection();
        std::lock_guard lock(c.lock);
        if (!c.display) return 0;
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(c.display, &focus, &revert);
        // X may answer with None, PointerRoot or the root window, none of which is a particular
        // window; the active window stands in for them. Otherwise the result can be a child inside
        // the top-level window.
        if (focus != None && focus != PointerRoot && focus != c.root) return focus;
        return active_unlocked(c);
    }

    void set_stay_on_top(WindowHandle h, bool on_top) override { set_above(h, on_top); }

    // Returns at once. The thread copies the handle and the duration and does not touch this
    // object, so the backend may be replaced while the timer runs.
    void stay_on_top_pulse(WindowHandle h, std::chrono::milliseconds duration) override {
        set_above(h, true);
        // set_above checks that the window still exists when the time comes.
        std::thread([h, duration] {
            std::this_thread::sleep_for(duration);
            set_above(h, false);
        }).detach();
    }

  private:
    static std::string title_unlocked(Connection& c, WindowHandle h) {
        if (!c.display || h == 0) return {};
        std::string title = utf8_property(c.display, h, "_NET_WM_NAME");
        if (!title.empty()) return title;
        Property p;
        if (x11::read_property(c.display, h, XA_WM_NAME, p) && p.format == 8) {
            // ICCCM defines STRING as Latin-1, so that type alone is converted; bytes of other
            // 8-bit types pass through unchanged.
            return p.type == XA_STRING ? base::latin1_to_utf8(x11::text_of(p.bytes))
                                       : std::string(p.bytes.begin(), p.bytes.end());
        }
        return {};
    }

    static std::string class_unlocked(Connection& c, WindowHandle h) {
        if (!c.display || h == 0) return {};
        Property p;
        if (!x11::read_property(c.display, h, XA_WM_CLASS, p) || p.format != 8) return {};
        // WM_CLASS holds "instance\0class\0".
        std::string both(p.bytes.begin(), p.bytes.end());
        auto split = both.find('\0');
        if (split == std::string::npos) return both;
        // For "xterm\0XTerm\0" the first zero is at 5, so this takes "XTerm\0" from position 6.
        // The next line cuts the closing zero, which std::string would otherwise keep and which
        // would make a comparison with "XTerm" fail.
        std::string name = both.substr(split + 1);
        if (auto end = name.find('\0'); end != std::string::npos) name.resize(end);
        return name;
    }
};

detail::BackendSlot<WindowsBackend> windows_slot([]() -> std::shared_ptr<WindowsBackend> {
    return std::make_shared<X11Windows>();
});

// The returned shared_ptr lives until the caller's full expression ends, so a backend replaced
// meanwhile survives the call running on it.
std::shared_ptr<WindowsBackend> windows_area() { return windows_slot.get(); }

}  // namespace

void set_windows_for_testing(std::shared_ptr<WindowsBackend> replacement) {
    windows_slot.set(std::move(replacement));
}

// These free functions ask for the backend afresh at each call and keep no pointer to it, so a
// test's replacement also serves callers that used the real one before.
WindowHandle foreground_window() { return windows_area()->foreground_window(); }
bool is_window(WindowHandle h) { return windows_area()->is_window(h); }
int window_pid(WindowHandle h) { return windows_area()->window_pid(h); }
std::string window_title(WindowHandle h) { return windows_area()->window_title(h); }
std::string window_class(WindowHandle h) { return windows_area()->window_class(h); }
std::vector<TopLevelWindow> top_level_windows() { return windows_area()->top_level_windows(); }
bool is_minimised(WindowHandle h) { return windows_area()->is_minimised(h); }
void restore_window(WindowHandle h) { windows_area()->restore_window(h); }
void raise_and_activate(WindowHandle h) { windows_area()->raise_and_activate(h); }
WindowHandle focused_window_of_foreground() {
    return windows_area()->focused_window_of_foreground();
}
void set_stay_on_top(WindowHandle h, bool on_top) { windows_area()->set_stay_on_top(h, on_top); }
void stay_on_top_pulse(WindowHandle h, std::chrono::milliseconds duration) {
    windows_area()->stay_on_top_pulse(h, duration);
}

}  // namespace quilmo::platform
