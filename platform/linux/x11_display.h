#pragma once
// The platform layer's private X connection. Only platform/linux includes this.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quilmo::platform::x11 {

/// One connection shared by the areas; every use holds the lock. `display` is null
/// when no X server can be reached, and every operation then reports failure.
struct Connection {
    std::mutex lock;
    Display* display = nullptr;
    Window root = 0;
    Window own = 0;  // unmapped window of ours: timestamps, selection replies
    // XFixes' notices of a new CLIPBOARD owner (every write, the same owner's too),
    // counted as the connection's events are read; event base -1 until selected.
    int fixes_event_base = -1;
    std::uint64_t clipboard_changes = 0;
};

/// Counts the event when it is a notice of a new CLIPBOARD owner (lock held).
void note_clipboard_event(Connection& c, const XEvent& event);

/// The connection, opened on first use (never closed: the process keeps it).
Connection& connection();

Atom atom(Display* display, const char* name);

/// A property as raw items (8, 16 or 32-bit formats; 32-bit items are longs as Xlib
/// returns them). False when the window or property is missing.
struct Property {
    Atom type = 0;
    int format = 0;
    std::vector<unsigned char> bytes;  // format 8
    std::vector<unsigned long> items;  // format 16 and 32
};
bool read_property(Display* display, Window window, Atom property, Property& out,
                   bool remove = false);
/// Format-8 bytes as the chars the text decoders take.
inline std::string_view text_of(const std::vector<unsigned char>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

/// A fresh server timestamp, from a zero-length property change on our own window.
Time server_time(Connection& connection);

/// Runs `requests` and waits for the server's answer; false when any failed.
/// Errors on `display` are counted meanwhile instead of reaching the handler.
bool without_errors(Display* display, const std::function<void()>& requests);

/// True when `window` exists (errors on our connection are swallowed).
bool window_exists(Display* display, Window window);

}  // namespace quilmo::platform::x11
