// Bringing one of our windows to the front with the focus on a chosen control,
// also while another program holds the foreground; and the usual three attempts,
// since one may come before the window is shown or while another still activates.
#pragma once

#include <chrono>
#include <functional>

#include <quilmo/platform/windows.h>

#include "shell/scheduler.h"
#include "shell/variant.h"

class wxWindow;

namespace quilmo::shell {

/// The window's native handle; 0 for no window, a destroyed one or any failure.
platform::WindowHandle window_handle(wxWindow* window);

/// The native part of an activation: restore, raise and activate. Nothing for 0.
void set_foreground_native(platform::WindowHandle handle);

/// set_foreground_native, then waits up to `wait` for the window manager to make
/// the window the foreground window; whether it did. For other programs' windows.
bool bring_native_window_forward(platform::WindowHandle handle, std::chrono::milliseconds wait);

/// Shows, restores, raises and activates the window and focuses `focus` (or the
/// window), with a short stay-on-top pulse, as the variant says. Returns whether
/// the window is the foreground window afterwards; one closed or hidden while the
/// toolkit's attention request ran the event loop is left so, and false returned.
/// `scheduler` times the pulse (nullptr: the UI scheduler).
bool force_foreground_window(wxWindow* window, wxWindow* focus, const ForegroundVariant& v,
                             Scheduler* scheduler = nullptr);

/// force_foreground_window after the current event and after each of the
/// variant's delays; an attempt that finds the window destroyed, or hidden since
/// it was shown, does nothing, and so does a later one that finds it hidden or in
/// front with the focus inside it.
void schedule_foreground_activation(wxWindow* window, wxWindow* focus, const ForegroundVariant& v,
                                    Scheduler* scheduler = nullptr);

/// Gives `control` the first focus of its window, which is being built and not yet
/// shown: at once, so that keys pressed as soon as the window appears act from
/// there (a call queued behind the showing can run after them on a busy machine);
/// and again once the event loop runs, through focus_unless_moved, for the
/// toolkit's own moves as the window maps.
void give_first_focus(wxWindow* control);

/// The user's key presses and clicks in this program's windows so far (counted from
/// the first call): a late call that finds it changed since it was made knows that
/// the user has acted meanwhile.
unsigned long long user_input_count();

/// A focus call for `control` that comes late (queued behind its window's showing,
/// or timed): once run, it gives the focus only while the user has pressed no key
/// and made no click since it was made, and while no other window of ours holds the
/// focus. A late call would otherwise take the focus back from where the user's
/// first keys put it, and send their next keys to the wrong control.
std::function<void()> focus_unless_moved(wxWindow* control);

/// How many such late calls for controls of the top-level window `window` are made
/// and have neither run nor been dropped: its first moments are over once none is
/// left (the tests move the focus themselves only then, as the user's own keys
/// would stop the calls).
int late_focus_calls_pending(const wxWindow* window);

}  // namespace quilmo::shell
