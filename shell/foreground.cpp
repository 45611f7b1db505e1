#include "shell/foreground.h"

#include <chrono>
#include <map>
#include <memory>
#include <thread>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include "shell/help_catalogue.h"
#include "shell/wx_scheduler.h"

namespace quilmo::shell {

namespace {

// A top-level window's Destroy() only queues its deletion.
bool alive(wxWindow* window) {
    if (!window || window->IsBeingDeleted()) return false;
    wxWindow* top = wxGetTopLevelParent(window);
    return !(top && wxPendingDelete.Member(top));
}

wxTopLevelWindow* top_level_of(wxWindow* window) {
    return dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(window));
}

// Counts the user's key presses and clicks in this program's windows.
class UserInput : public wxEventFilter {
  public:
    static UserInput& counter() {
        static UserInput* input = new UserInput;
        return *input;
    }
    unsigned long long count() const { return count_; }
    int FilterEvent(wxEvent& event) override {
        const wxEventType type = event.GetEventType();
        // A key reaches the window first as its char hook, then (unless that takes
        // it) as a key down: either counts.
        if (type == wxEVT_CHAR_HOOK || type == wxEVT_KEY_DOWN || type == wxEVT_LEFT_DOWN ||
            type == wxEVT_RIGHT_DOWN || type == wxEVT_MIDDLE_DOWN)
            ++count_;
        return Event_Skip;
    }

  private:
    UserInput() { wxEvtHandler::AddFilter(this); }
    unsigned long long count_ = 0;
};

// Counts itself among its window's pending late focus calls while a copy of its
// call lives.
class PendingFocusCall {
  public:
    explicit PendingFocusCall(const wxWindow* top) : top_(top) { ++counts()[top_]; }
    ~PendingFocusCall() {
        if (--counts()[top_] == 0) counts().erase(top_);
    }
    PendingFocusCall(const PendingFocusCall&) = delete;
    PendingFocusCall& operator=(const PendingFocusCall&) = delete;
    static std::map<const wxWindow*, int>& counts() {
        static std::map<const wxWindow*, int> pending;  // UI thread only
        return pending;
    }

  private:
    const wxWindow* top_;
};

}  // namespace

unsigned long long user_input_count() { return UserInput::counter().count(); }

int late_focus_calls_pending(const wxWindow* window) {
    const auto it = PendingFocusCall::counts().find(window);
    return it == PendingFocusCall::counts().end() ? 0 : it->second;
}

std::function<void()> focus_unless_moved(wxWindow* control) {
    const unsigned long long input = UserInput::counter().count();
    wxWeakRef<wxWindow> weak(control);
    auto pending =
        std::make_shared<PendingFocusCall>(control ? wxGetTopLevelParent(control) : nullptr);
    return [weak, input, pending] {
        wxWindow* c = weak.get();
        if (!alive(c) || UserInput::counter().count() != input) return;
        if (wxWindow* focus = wxWindow::FindFocus();
            focus && wxGetTopLevelParent(focus) != wxGetTopLevelParent(c))
            return;
        c->SetFocus();
    };
}

void give_first_focus(wxWindow* control) {
    if (!alive(control)) return;
    control->SetFocus();
    control->CallAfter(focus_unless_moved(control));
}

platform::WindowHandle window_handle(wxWindow* window) {
    if (!alive(window)) return 0;
    try {
        return platform::handle_of(window);
    } catch (...) {
        return 0;
    }
}

void set_foreground_native(platform::WindowHandle handle) {
    if (!handle) return;
    try {
        platform::restore_window(handle);
        platform::raise_and_activate(handle);
    } catch (...) {
    }
}

bool bring_native_window_forward(platform::WindowHandle handle, std::chrono::milliseconds wait) {
    if (!handle) return false;
    set_foreground_native(handle);
    // The window manager answers the activation asynchronously.
    const auto until = std::chrono::steady_clock::now() + wait;
    while (platform::foreground_window() != handle) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool force_foreground_window(wxWindow* window, wxWindow* focus, const ForegroundVariant& v,
                             Scheduler* scheduler) {
    if (!alive(window)) return false;
    if (!v.toolkit_steps) {
        return bring_native_window_forward(window_handle(window), std::chrono::milliseconds(100));
    }
    if (!window->IsShown()) window->Show();
    auto* top = top_level_of(window);
    if (top && top == window && top->IsIconized()) top->Iconize(false);
    if (!v.native_after_raise) set_foreground_native(window_handle(window));
    window->Raise();
    // wxGTK's attention request yields to the running event loop; there is none
    // before the main loop starts. The timed request's timer outlives a window
    // closed within five seconds and then touches it freed: the untimed one lasts
    // until the window has the focus and leaves no timer.
    if (top && wxEventLoopBase::GetActive()) {
        wxWeakRef<wxWindow> weak(window);
        top->RequestUserAttention(wxUSER_ATTENTION_ERROR);
        // The yield ran what the desktop had sent meanwhile: a window closed or hidden
        // there (the user's close, read late on a loaded machine) is left as it is,
        // as raising it again would show it.
        if (!alive(weak.get()) || !window->IsShown()) return false;
    }
    const bool already_on_top = top && top->HasFlag(wxSTAY_ON_TOP);
    if (top && v.stay_on_top_pulse_ms > 0 && !(v.keep_stay_on_top && already_on_top)) {
        top->SetWindowStyleFlag(top->GetWindowStyleFlag() | wxSTAY_ON_TOP);
        top->Raise();
        // Cleared from whatever style the window has by then; a window that has
        // gone meanwhile is left alone.
        wxWeakRef<wxTopLevelWindow> weak(top);
        Scheduler& s = scheduler ? *scheduler : ui_scheduler();
        s.call_later(Milliseconds(v.stay_on_top_pulse_ms), [weak] {
            if (wxTopLevelWindow* w = weak.get(); alive(w))
                w->SetWindowStyleFlag(w->GetWindowStyleFlag() & ~wxSTAY_ON_TOP);
        });
    }
    if (v.native_after_raise) set_foreground_native(window_handle(window));
    wxWindow* target = alive(focus) ? focus : window;
    target->SetFocus();
    if (v.select_text_on_focus)
        if (auto* text = dynamic_cast<wxTextCtrl*>(target)) text->SelectAll();
    const auto handle = window_handle(window);
    return handle && platform::foreground_window() == handle;
}

void schedule_foreground_activation(wxWindow* window, wxWindow* focus, const ForegroundVariant& v,
                                    Scheduler* scheduler) {
    if (!alive(window)) return;
    Scheduler& s = scheduler ? *scheduler : ui_scheduler();
    wxWeakRef<wxWindow> weak_window(window);
    wxWeakRef<wxWindow> weak_focus(focus);
    auto seen = std::make_shared<bool>(false);
    const unsigned long long input = UserInput::counter().count();
    const bool shown = window->IsShown();
    auto attempt = [weak_window, weak_focus, v, scheduler, seen, input, shown] {
        wxWindow* w = weak_window.get();
        if (!w) return;
        // Hidden since it was shown, it was hidden on purpose (closed to the notification
        // area before a loaded machine ran the first attempt, say): shown again, it would
        // come back unasked and take the focus.
        if (shown && !w->IsShown()) return;
        // Keys the user pressed since say the window is theirs: the focus stays where
        // they moved it (a drop-down's inner button, say, which the toolkit tells no
        // window of), and a front they have since left for another window (one they
        // switched to, a program they started) is theirs to leave.
        if (UserInput::counter().count() != input) return;
        // A box or dialog the program has shown meanwhile is what the user answers
        // first: it is brought to the front in the window's place.
        if (const platform::WindowHandle modal = platform::other_modal_window(w)) {
            set_foreground_native(modal);
            return;
        }
        if (v.stop_once_seen) {
            if (*seen) return;
            const platform::WindowHandle handle = window_handle(w);
            if (handle == 0) return;
            if (platform::foreground_window() == handle) {
                // In front already: only the focus is put where it belongs.
                if (wxWindow* f = weak_focus.get())
                    f->SetFocus();
                else
                    w->SetFocus();
                *seen = true;
                return;
            }
        }
        const bool in_front = force_foreground_window(w, weak_focus.get(), v, scheduler);
        if (v.stop_once_seen && in_front) *seen = true;
    };
    // A later attempt only wins the window back: once it is in front with the focus
    // inside, the user may already have moved on, and taking the focus back would
    // undo the keys they pressed; a window hidden since was hidden on purpose.
    auto retry = [weak_window, attempt, v] {
        wxWindow* w = weak_window.get();
        if (!w || !w->IsShown()) return;
        if (v.stop_once_seen) return attempt();
        if (window_handle(w) != 0 && platform::foreground_window() == window_handle(w) &&
            focus_within(wxWindow::FindFocus(), wxGetTopLevelParent(w)))
            return;
        attempt();
    };
    s.post(attempt);
    for (int delay : v.activation_delays_ms) s.call_later(Milliseconds(delay), retry);
}

}  // namespace quilmo::shell
