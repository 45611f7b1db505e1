// GUI test support: a frame with two text fields, another program's window, keys
// sent through the X server, and a poller that runs inside modal loops.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <csignal>
#include <cstdio>

#include <unistd.h>

#include <gtest/gtest.h>
#include <quilmo/platform/processes.h>
#include <quilmo/platform/windows.h>
#include <wx/app.h>
#include <wx/debug.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include "base/tests/test_paths.h"
#include "platform/tests/desk_support.h"
#include "shell/foreground.h"
#include "shell/form_builder.h"
#include "shell/speech.h"
#include "shell/tests/heard_log.h"

namespace quilmo::shell::testing {

using platform::testing::pump;
using platform::testing::wait_until;

// A failed wx assertion would open a modal box nobody closes: print it instead.
inline void print_wx_asserts() {
    static bool done = false;
    if (done) return;
    done = true;
    wxSetAssertHandler([](const wxString& file, int line, const wxString&, const wxString& cond,
                          const wxString& msg) {
        fprintf(stderr, "wx assertion %s:%d: %s %s\n", file.utf8_str().data(), line,
                cond.utf8_str().data(), msg.utf8_str().data());
    });
}

struct TestFrame {
    explicit TestFrame(const std::string& title) {
        print_wx_asserts();
        frame = new wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(title), wxDefaultPosition,
                            wxSize(400, 300));
        name_field = new wxTextCtrl(frame, wxID_ANY, "name", wxPoint(10, 10), wxSize(200, 30));
        other_field = new wxTextCtrl(frame, wxID_ANY, "other", wxPoint(10, 60), wxSize(200, 30));
        frame->Show();
    }
    ~TestFrame() {
        if (frame) frame->Destroy();
        pump(std::chrono::milliseconds(20));
    }
    platform::WindowHandle handle() const { return platform::handle_of(frame); }
    wxFrame* frame = nullptr;
    wxTextCtrl* name_field = nullptr;
    wxTextCtrl* other_field = nullptr;
};

/// The top-level window with this title, 0 when there is none.
inline platform::WindowHandle window_titled(const std::string& title) {
    for (const auto& w : platform::top_level_windows())
        if (w.title == title) return w.handle;
    return 0;
}

/// A window for a failure message: its class, name and label, and its window's title.
inline std::string describe_window(wxWindow* window) {
    if (!window) return "nothing of this process";
    std::string out = wxString(window->GetClassInfo()->GetClassName()).utf8_string() + " \"" +
                      window->GetName().utf8_string() + "\"";
    if (const auto label = window->GetLabel().utf8_string(); !label.empty())
        out += " labelled \"" + label + "\"";
    if (wxWindow* top = wxGetTopLevelParent(window); top && top != window)
        out += " in \"" + top->GetLabel().utf8_string() + "\"";
    return out;
}

/// Waits until `control` has the focus and its window is the desktop's active one;
/// a wait that expires says what had it and what was heard meanwhile. (The
/// toolkit's focus is set before the window manager activates the window: keys
/// sent on that alone go to the window that had the desktop's focus.)
inline ::testing::AssertionResult wait_focus(
    wxWindow* control, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const HeardLog heard;
    const auto in_front = [control] {
        auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(control));
        return top && top->IsActive();
    };
    if (wait_until([&] { return wxWindow::FindFocus() == control && in_front(); }, timeout))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the focus did not come to " << describe_window(control) << "; it is on "
           << describe_window(wxWindow::FindFocus())
           << (wxWindow::FindFocus() == control ? ", in a window the desktop has not activated"
                                                : "")
           << "; heard: " << HeardLog::joined(heard.texts());
}

/// Another program's window (xmessage), ended with the test.
class OtherProgram {
  public:
    OtherProgram() : child_({"xmessage", "-title", "Other Program", "another program"}) {}
    // xmessage sets no _NET_WM_PID: found by its title.
    platform::WindowHandle window() { return window_titled("Other Program"); }
    /// Puts it in front and waits until the desktop says it is.
    bool take_foreground() {
        platform::WindowHandle handle = 0;
        if (!wait_until([&] { return (handle = window()) != 0; })) return false;
        platform::raise_and_activate(handle);
        return wait_until([&] { return platform::foreground_window() == handle; });
    }

  private:
    platform::ChildProcess child_;
};

/// The desktop's window manager held still while this lives, as a busy one answers
/// late: a window shown meanwhile waits to be mapped. It goes on at resume() or at
/// the end of the object, a failed assertion's too.
class BusyWindowManager {
  public:
    BusyWindowManager() {
        for (const auto& process : platform::find_processes_by_name({"openbox"}))
            if (::kill(process.pid, SIGSTOP) == 0) stopped_.push_back(process.pid);
    }
    ~BusyWindowManager() { resume(); }
    BusyWindowManager(const BusyWindowManager&) = delete;
    BusyWindowManager& operator=(const BusyWindowManager&) = delete;
    bool busy() const { return !stopped_.empty(); }
    void resume() {
        for (int pid : stopped_) ::kill(pid, SIGCONT);
        stopped_.clear();
    }

  private:
    std::vector<int> stopped_;
};

/// A speech output that keeps what it was asked to say.
class RecordingOutput : public SpeechOutput {
  public:
    explicit RecordingOutput(std::vector<std::string>* said) : said_(said) {}
    bool speak(std::string_view text, bool) override {
        said_->emplace_back(text);
        return true;
    }

  private:
    std::vector<std::string>* said_;
};

/// The xdotool run of the keys sent last, while it may still run.
inline std::optional<platform::ChildProcess>& keys_being_sent() {
    // Detached at exit, so a test's last keys are not cut off.
    struct Previous {
        std::optional<platform::ChildProcess> child;
        ~Previous() {
            if (child) child->detach();
        }
    };
    static Previous previous;
    return previous.child;
}

/// Waits until the keys sent last have all been pressed and released (the desktop
/// may not have handled them yet). Pumps no events.
inline void wait_keys_sent() {
    auto& child = keys_being_sent();
    if (!child) return;
    if (!child->wait(platform::testing::scaled(std::chrono::seconds(10)))) child->detach();
    child.reset();
}

/// xdotool key <keys> (several keys separated by blanks), not waited for. The
/// previous press is waited for first: two runs at once mix their modifiers (the
/// second's --clearmodifiers lets go of an Alt the first still holds, and the first
/// then releases the second's), which a loaded desktop turns into a plain letter.
/// xdotool needs nothing of this process, so the wait does not pump events.
inline void send_keys(const std::string& keys) {
    wait_keys_sent();
    std::vector<std::string> argv = {"xdotool", "key", "--clearmodifiers"};
    size_t start = 0;
    for (size_t blank; (blank = keys.find(' ', start)) != std::string::npos; start = blank + 1)
        argv.push_back(keys.substr(start, blank - start));
    argv.push_back(keys.substr(start));
    keys_being_sent().emplace(argv);
}

/// Calls `step` every 20 ms from the event loop (also inside modal loops) until it
/// returns true or the time-out (scaled to the machine's load) passes; then `on_timeout` (to end a
/// stuck dialog).
class Poller : public wxTimer {
  public:
    Poller(std::function<bool()> step, std::function<void()> on_timeout,
           std::chrono::milliseconds timeout = std::chrono::seconds(10))
        : step_(std::move(step)),
          on_timeout_(std::move(on_timeout)),
          end_(std::chrono::steady_clock::now() + platform::testing::scaled(timeout)) {
        Start(20);
    }
    bool done() const { return done_; }
    bool timed_out() const { return timed_out_; }

  private:
    void Notify() override {
        // A step that yields to the event loop must not be entered again meanwhile.
        if (done_ || busy_) return;
        busy_ = true;
        const bool finished = step_();
        busy_ = false;
        if (finished) {
            done_ = true;
            Stop();
        } else if (std::chrono::steady_clock::now() > end_) {
            done_ = timed_out_ = true;
            Stop();
            if (on_timeout_) on_timeout_();
        }
    }
    std::function<bool()> step_;
    std::function<void()> on_timeout_;
    std::chrono::steady_clock::time_point end_;
    bool done_ = false;
    bool timed_out_ = false;
    bool busy_ = false;
};

/// Holds back the calls this process queues (CallAfter, the UI scheduler's posts)
/// from the moment a top-level window not in `before` shows until release(), as a
/// loaded machine runs them only after the first keys the user presses there.
class LateCalls : public wxEventFilter {
  public:
    explicit LateCalls(std::set<wxWindow*> before) : before_(std::move(before)) {
        wxEvtHandler::AddFilter(this);
    }
    ~LateCalls() override {
        wxEvtHandler::RemoveFilter(this);
        release();
    }
    LateCalls(const LateCalls&) = delete;
    LateCalls& operator=(const LateCalls&) = delete;
    int FilterEvent(wxEvent& event) override {
        if (!held_ && !released_ && event.GetEventType() == wxEVT_SHOW) {
            auto* top = dynamic_cast<wxTopLevelWindow*>(event.GetEventObject());
            if (top && static_cast<wxShowEvent&>(event).IsShown() && !before_.count(top)) {
                held_ = true;
                wxTheApp->SuspendProcessingOfPendingEvents();
            }
        }
        return Event_Skip;
    }
    void release() {
        if (held_ && !released_) wxTheApp->ResumeProcessingOfPendingEvents();
        released_ = true;
    }

  private:
    std::set<wxWindow*> before_;
    bool held_ = false;
    bool released_ = false;
};

/// Lets the calls queued so far run: a call queued behind them on `window` has run
/// and nothing is left in the queue (at most 5 s, for a window that keeps queueing).
inline void let_queued_calls_run(wxWindow* window) {
    auto ran = std::make_shared<bool>(false);
    if (window) window->CallAfter([ran] { *ran = true; });
    wait_until([&] { return (!window || *ran) && !wxTheApp->HasPendingEvents(); },
               std::chrono::seconds(5));
}

/// Ends every modal dialog of this process, the innermost first: a test's time-out
/// that ended only its own dialog would leave a dialog a stray key opened on top of
/// it running its loop, and the test waiting until the run's time-out.
inline void end_every_modal_dialog(int code = wxID_ABORT) { end_modal_dialogs(code); }

/// Once `dialog` is the active window with `control` focused, sends `keys` once;
/// then `after` (else the dialog's end) decides when the step is over, so that keys
/// the desktop lost end in the time-out, with every modal dialog ended, not a hang.
/// (The toolkit's focus is set before the window manager gives the dialog the
/// desktop's: keys sent on that alone go to the window that had it.)
inline std::unique_ptr<Poller> keys_once_in_front(
    wxDialog* dialog, wxWindow* control, std::string keys, std::function<bool()> after = {},
    std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    auto sent = std::make_shared<bool>(false);
    return std::make_unique<Poller>(
        [dialog, control, keys, after, sent] {
            if (!*sent) {
                if (!dialog->IsShown()) return false;
                if (!dialog->IsActive() || wxWindow::FindFocus() != control) {
                    force_foreground_window(dialog, control, ForegroundVariant{});
                    return false;
                }
                send_keys(keys);
                *sent = true;
            }
            return after ? after() : !dialog->IsShown();
        },
        [] { end_every_modal_dialog(); }, timeout);
}

/// What this process writes to its standard error while the object lives.
class StderrCapture {
  public:
    StderrCapture() : file_(std::tmpfile()), saved_(::dup(2)) {
        std::fflush(stderr);
        ::dup2(::fileno(file_), 2);
    }
    ~StderrCapture() { restore(); }
    std::string text() {
        restore();
        std::fflush(file_);
        std::rewind(file_);
        std::string out;
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file_)) > 0;)
            out.append(buffer, got);
        return out;
    }

  private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }
    std::FILE* file_;
    int saved_;
};

/// Runs the AT-SPI checker on the window titled `title` of this process; returns
/// its exit code (0: every focusable object has a name) and prints its report.
inline int atspi_names_check(const std::string& title) {
    const std::string checker =
        (quilmo::testing::source_dir() / "tests/e2e/atspi_check.py").string();
    const auto result = platform::testing::run(
        "/usr/bin/python3 " + platform::testing::quoted(checker) + " --pid " +
        std::to_string(::getpid()) + " --title " + platform::testing::quoted(title) + " 2>&1");
    if (result.exit_code != 0) fprintf(stderr, "%s\n", result.output.c_str());
    return result.exit_code;
}

}  // namespace quilmo::shell::testing
