#pragma once
// Top-level windows: ours and other programs'. X11 + EWMH on Linux, through a
// private display so the calls work before (and outside) a wx application.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class wxWindow;

namespace quilmo::platform {

/// A native top-level window id (an X window id here); 0 means no window.
using WindowHandle = std::uint64_t;

struct TopLevelWindow {
    WindowHandle handle = 0;
    std::string title;         // UTF-8
    std::string window_class;  // WM_CLASS class part
    int pid = 0;               // 0 when the window does not say
};

/// The active window of the desktop; 0 when none or on any failure.
WindowHandle foreground_window();
/// True while the handle names an existing window.
bool is_window(WindowHandle handle);
/// Process id that owns the window; 0 when unknown.
int window_pid(WindowHandle handle);
/// Title in UTF-8; empty when none or unknown.
std::string window_title(WindowHandle handle);
/// Class name of the window; empty when unknown.
std::string window_class(WindowHandle handle);
/// The window manager's list of managed top-level windows, oldest first.
std::vector<TopLevelWindow> top_level_windows();
/// True when the window is iconified (hidden by the window manager).
bool is_minimised(WindowHandle handle);
/// Un-minimises and maps the window (and drops maximised states, as a restore does).
void restore_window(WindowHandle handle);
/// Raises the window and asks the window manager to activate it, as a pager would,
/// so focus-stealing prevention does not refuse it.
void raise_and_activate(WindowHandle handle);
/// The window holding the keyboard focus of the foreground program (may be a child
/// window of it); the foreground window when that is unknown; 0 on failure.
WindowHandle focused_window_of_foreground();
/// Adds or removes the stay-on-top state.
void set_stay_on_top(WindowHandle handle, bool on_top);
/// Sets stay-on-top now and clears it again after `duration` from a background timer
/// (nothing happens then if the window is gone). Returns at once.
void stay_on_top_pulse(WindowHandle handle, std::chrono::milliseconds duration);
/// No-ops here: X has no per-thread input queues nor a foreground lock to hand over.
inline bool attach_thread_input(WindowHandle, bool) { return false; }
inline bool allow_set_foreground_window(int) { return true; }

/// platform_ui: the native handle of the top-level window that holds `window`;
/// 0 for nullptr, an unrealised or a destroyed window.
WindowHandle handle_of(wxWindow* window);
/// platform_ui: one of this program's modal windows (a dialog or a message box)
/// shown now over `window`'s top level (transient for it), one still waiting for the
/// window manager to put it on the screen too; 0 when there is none.
WindowHandle other_modal_window(wxWindow* window);

/// The operations above, as tests swap them.
class WindowsBackend {
  public:
    virtual ~WindowsBackend() = default;
    virtual WindowHandle foreground_window() = 0;
    virtual bool is_window(WindowHandle handle) = 0;
    virtual int window_pid(WindowHandle handle) = 0;
    virtual std::string window_title(WindowHandle handle) = 0;
    virtual std::string window_class(WindowHandle handle) = 0;
    virtual std::vector<TopLevelWindow> top_level_windows() = 0;
    virtual bool is_minimised(WindowHandle handle) = 0;
    virtual void restore_window(WindowHandle handle) = 0;
    virtual void raise_and_activate(WindowHandle handle) = 0;
    virtual WindowHandle focused_window_of_foreground() = 0;
    virtual void set_stay_on_top(WindowHandle handle, bool on_top) = 0;
    virtual void stay_on_top_pulse(WindowHandle handle, std::chrono::milliseconds duration) = 0;
};

/// Replaces the windows area; nullptr puts the real one back.
void set_windows_for_testing(std::shared_ptr<WindowsBackend> area);

}  // namespace quilmo::platform
