#pragma once
// What a resident program follows on the desktop, told as it happens rather than
// asked on a timer, so that an idle program sleeps: the window in front, and a
// new owner of a selection (every copy, the same owner's second one too).
#include <functional>
#include <memory>

namespace quilmo::platform {

enum class Selection { Clipboard, Primary };

/// A connection of its own to the X server, watched from the GLib main loop the
/// toolkit runs: the callbacks come on the UI thread. Create and use it there.
class DesktopWatch {
  public:
    DesktopWatch();
    ~DesktopWatch();
    DesktopWatch(const DesktopWatch&) = delete;
    DesktopWatch& operator=(const DesktopWatch&) = delete;

    /// False when there is no X server to follow; nothing is ever told then.
    bool available() const;
    /// `changed` runs each time another window comes to the front (the window
    /// manager's active window changes); empty stops following it.
    void on_foreground_change(std::function<void()> changed);
    /// `changed` runs each time `which` gets a new owner or loses its owner; empty
    /// stops following it. False when the server cannot tell (no XFixes).
    bool on_selection_change(Selection which, std::function<void()> changed);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace quilmo::platform
