#include "shell/tests/conformance.h"

#include <gtest/gtest-spi.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <utility>

#include <quilmo/platform/accessibility.h>
#include <quilmo/platform/paths.h>
#include <quilmo/platform/processes.h>
#include <quilmo/platform/windows.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dataview.h>
#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>
#include <nlohmann/json.hpp>

#include "base/file_lock.h"
#include "base/tests/test_paths.h"
#include "base/text.h"
#include "platform/tests/desk_support.h"
#include "screenreader/stand_in.h"
#include "shell/command_keys.h"
#include "shell/context_help.h"
#include "shell/data_location.h"
#include "shell/dialog_help.h"
#include "shell/foreground.h"
#include "shell/form_builder.h"
#include "shell/help_catalogue.h"
#include "shell/label_keys.h"
#include "shell/list_rows.h"
#include "shell/program_context.h"
#include "shell/tests/gui_support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace quilmo::shell::testing {

namespace {

// ---- what the user heard ----

std::string joined(const std::vector<Heard>& heard) {
    std::string text;
    for (const auto& h : heard) text += "\n  " + h.kind + ": " + h.text;
    return text.empty() ? " nothing" : text;
}

}  // namespace

// ---- windows ----

std::set<wxWindow*> shown_top_levels() {
    std::set<wxWindow*> shown;
    for (wxWindow* w : wxTopLevelWindows)
        if (w->IsShown()) shown.insert(w);
    return shown;
}

wxTopLevelWindow* new_top_level(const std::set<wxWindow*>& before) {
    for (wxWindow* w : wxTopLevelWindows)
        if (w->IsShown() && !w->IsBeingDeleted() && !before.count(w))
            return dynamic_cast<wxTopLevelWindow*>(w);
    return nullptr;
}

wxDialog* new_dialog(const std::set<wxWindow*>& before) {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxDialog*>(w);
            dialog && dialog->IsShown() && !before.count(w))
            return dialog;
    return nullptr;
}

bool is_dialog(wxWindow* w) { return dynamic_cast<wxDialog*>(w) != nullptr; }

// Whether `w` shows inside `top`: it and its parents are shown, and each
// notebook page on the way is the notebook's current page.
bool visible_in(wxWindow* w, wxWindow* top) {
    for (wxWindow* at = w; at && at != top; at = at->GetParent()) {
        if (!at->IsShown()) return false;
        if (auto* book = dynamic_cast<wxBookCtrlBase*>(at->GetParent());
            book && book->FindPage(at) != wxNOT_FOUND && book->GetCurrentPage() != at)
            return false;
    }
    return true;
}

// Windows that only hold controls: looked into, never checked themselves.
bool is_container(wxWindow* w) {
    return !dynamic_cast<wxControl*>(w) || dynamic_cast<wxStaticBox*>(w) ||
           dynamic_cast<wxBookCtrlBase*>(w);
}

template <typename Keep>
void collect_controls(wxWindow* w, wxWindow* top, const Keep& keep, std::vector<wxWindow*>& out) {
    for (wxWindow* child : w->GetChildren()) {
        if (child->IsTopLevel() || !visible_in(child, top)) continue;
        if (keep(child)) out.push_back(child);
        if (is_container(child)) collect_controls(child, top, keep, out);
    }
}

/// The shown controls the keyboard reaches.
std::vector<wxWindow*> focusable_controls(wxWindow* top) {
    std::vector<wxWindow*> out;
    collect_controls(
        top, top,
        [](wxWindow* w) {
            return !dynamic_cast<wxPanel*>(w) && !dynamic_cast<wxStaticBox*>(w) &&
                   dynamic_cast<wxControl*>(w) && w->IsEnabled() && w->AcceptsFocusFromKeyboard();
        },
        out);
    return out;
}

std::string describe(wxWindow* control) {
    std::string name = platform::accessible_name(control).utf8_string();
    if (name.empty()) name = strip_mnemonic(control->GetLabel().utf8_string());
    const std::string kind = wxString(control->GetClassInfo()->GetClassName()).utf8_string();
    return name.empty() ? kind : "\"" + name + "\" (" + kind + ")";
}

bool holds(wxTopLevelWindow* top, wxWindow* control) {
    return platform::holds_focus(control) || focus_within(focused_control_of(top), control);
}

// The window in front with the focus on `control`, asking the desktop again now
// and then while it is not.
bool focus_on(wxTopLevelWindow* window, wxWindow* target) {
    wxWeakRef<wxTopLevelWindow> top(window);
    wxWeakRef<wxWindow> control(target);
    int tries = 0;
    control->SetFocus();
    return wait_until(
               [&] {
                   if (!top || !control) return true;
                   if (!top->IsActive() && tries++ % 50 == 0)
                       force_foreground_window(top, control, ForegroundVariant{});
                   if (top->IsActive() && !holds(top, control) && tries++ % 25 == 0)
                       control->SetFocus();
                   return top->IsActive() && holds(top, control);
               },
               5s) &&
           top && control;
}

// Whether the window came to the front; false too when it went away meanwhile.
bool bring_to_front(wxTopLevelWindow* window) {
    wxWeakRef<wxTopLevelWindow> top(window);
    int tries = 0;
    return wait_until(
               [&] {
                   if (!top) return true;
                   if (!top->IsActive() && tries++ % 50 == 0)
                       force_foreground_window(top, nullptr, ForegroundVariant{});
                   return top->IsActive();
               },
               10s) &&
           top;
}

// Ends a window the checks are done with, as its user would have left it.
void close_window(wxTopLevelWindow* top) {
    if (auto* dialog = dynamic_cast<wxDialog*>(top)) {
        if (dialog->IsModal())
            dialog->EndModal(wxID_CANCEL);
        else if (dialog->IsShown())
            dialog->Hide();
        return;
    }
    top->Close(true);
}

namespace {

// ---- pending cases ----

// The fault a pending case is named for: a whole check (empty `name`), or one
// window, save, file or move of it.
const std::string* pending_reason(const ConformanceLine& line, const std::string& check,
                                  const std::string& name) {
    const std::vector<std::string> keys =
        name.empty() ? std::vector<std::string>{check}
                     : std::vector<std::string>{check + "/" + name, "*/" + name};
    for (const std::string& key : keys)
        if (auto it = line.pending.find(key); it != line.pending.end()) return &it->second;
    return nullptr;
}

// The cases of one test the line names as pending. They run too, their failures
// kept out of the test's result: a pending case that passes is a mended fault, and
// its entry has to go.
struct Pending {
    std::vector<std::string> notes;

    void run(const ConformanceLine& line, const std::string& check, const std::string& name,
             const std::function<void()>& body) {
        const std::string* reason = pending_reason(line, check, name);
        if (!reason) {
            body();
            return;
        }
        ::testing::TestPartResultArray results;
        {
            ::testing::ScopedFakeTestPartResultReporter intercept(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                &results);
            try {
                body();
            } catch (const std::exception& error) {
                ADD_FAILURE() << error.what();
            }
        }
        std::string seen;  // the first failure, or the reason it could not tell
        bool held = false;
        for (int i = 0; i < results.size() && !held; ++i)
            if (!results.GetTestPartResult(i).passed()) {
                held = true;
                seen = results.GetTestPartResult(i).message();
                if (seen.rfind("Failed\n", 0) == 0) seen.erase(0, 7);
                seen = seen.substr(0, seen.find('\n'));
            }
        const std::string what = name.empty() ? check : check + "/" + name;
        if (held)
            notes.push_back(what + ": " + *reason + " [" + seen + "]");
        else
            ADD_FAILURE() << what << " passes now: its pending entry (\"" << *reason
                          << "\") can go from the line";
    }

    /// Ends the test: skipped, naming the faults, when only pending cases failed.
    void finish() const {
        if (notes.empty()) return;
        std::string text = "pending:";
        for (const auto& note : notes) text += "\n  " + note;
        fprintf(stderr, "%s\n", text.c_str());
        if (!::testing::Test::HasFailure()) GTEST_SKIP() << base::join(notes, "; ");
    }
};

// ---- files ----

using Snapshot = std::map<std::string, std::string>;

Snapshot snapshot(const fs::path& folder) {
    Snapshot files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file()) {
            files[fs::relative(it->path(), folder).string() + "/"] = "";
            continue;
        }
        std::ifstream in(it->path(), std::ios::binary);
        files[fs::relative(it->path(), folder).string()] =
            std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

// What changed, the first few lines of it.
std::string differences(const Snapshot& before, const Snapshot& after) {
    std::vector<std::string> lines;
    for (const auto& [name, bytes] : after) {
        auto it = before.find(name);
        if (it == before.end())
            lines.push_back("added " + name);
        else if (it->second != bytes)
            lines.push_back("changed " + name);
    }
    for (const auto& [name, bytes] : before)
        if (!after.count(name)) lines.push_back("removed " + name);
    std::string text;
    for (size_t i = 0; i < lines.size() && i < 5; ++i) text += "\n  " + lines[i];
    if (lines.size() > 5) text += "\n  and " + std::to_string(lines.size() - 5) + " more";
    return text;
}

/// The data folder read-only for the program, root included: the folder and all in
/// it immutable where the user is root (who writes through file modes), else
/// without write permission.
class ReadOnlyFolder {
  public:
    explicit ReadOnlyFolder(fs::path folder) : folder_(std::move(folder)) {
        if (::geteuid() == 0) {
            immutable_ =
                platform::testing::run("chattr -R +i " +
                                       platform::testing::quoted(folder_.string()) + " 2>&1")
                    .exit_code == 0;
            ready_ = immutable_;
        } else {
            ready_ = platform::testing::run("chmod -R a-w " +
                                            platform::testing::quoted(folder_.string()) + " 2>&1")
                         .exit_code == 0;
        }
    }
    ~ReadOnlyFolder() {
        platform::testing::run(std::string(immutable_ ? "chattr -R -i " : "chmod -R u+w ") +
                               platform::testing::quoted(folder_.string()) + " 2>&1");
    }
    bool ready() const { return ready_; }

  private:
    fs::path folder_;
    bool immutable_ = false;
    bool ready_ = false;
};

std::optional<std::string> file_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// ---- running a line ----

wxTopLevelWindow* open_main(ConformanceRun& run, const ConformanceLine& line) {
    if (line.fixture) line.fixture(run.data_folder);
    run.main = line.open_main(run);
    if (!run.main) {
        ADD_FAILURE() << line.program << ": the main window did not open";
        return nullptr;
    }
    if (!bring_to_front(run.main))
        ADD_FAILURE() << line.program << ": the main window is not in front";
    return run.main;
}

// Opens the line's window, runs `check` on it while it is shown and closes it. The
// check starts from a timer, so that it also runs inside a modal loop the opening
// started, whether the opener runs that loop or a key sent to the window does.
void with_window(ConformanceRun& run, const ConformanceWindow& window,
                 const std::function<void(wxTopLevelWindow*)>& check) {
    const auto before = shown_top_levels();
    bool done = false;
    Poller watcher(
        [&] {
            wxTopLevelWindow* top = new_top_level(before);
            if (!top) return false;
            wxWeakRef<wxTopLevelWindow> alive(top);
            if (!bring_to_front(top)) ADD_FAILURE() << window.name << " is not in front";
            // What the window posted for its first moments (its first focus, and the
            // late calls that hold it there) goes first: a focus the check moved
            // before them would be taken back, and its keys go to the wrong control.
            pump(std::chrono::milliseconds(100));
            let_queued_calls_run(top);
            for (ManualScheduler* scheduler : run.schedulers) scheduler->run_posted();
            wait_until([&] { return !alive || late_focus_calls_pending(alive.get()) == 0; }, 5s);
            if (alive) check(alive);
            if (alive && alive->IsShown()) close_window(alive);
            done = true;
            return true;
        },
        {}, 10s);
    // Once checked, whatever the opener shows next (a dialog it shows again after
    // its OK, a box of its own) is ended, so that the opener returns.
    Poller janitor(
        [&] {
            if (done)
                if (wxTopLevelWindow* next = new_top_level(before)) close_window(next);
            return false;
        },
        {}, 180s);
    window.open(run);
    wait_until([&] { return done || watcher.timed_out(); }, 180s);
    EXPECT_TRUE(done) << window.name << " did not open";
    // A frame closes in its own time; a dialog's opener has ended its loop.
    wait_until([&] { return !new_top_level(before); }, 5s);
}

// A check that goes through a long line's windows is split into parts of this many
// (the main window in the first), each a test of its own: whole, QuilmoSocial's 45
// windows took the help key's check 100 s, a long pole on the desktops. The help
// key, pressed on every control, goes in smaller parts.
size_t windows_per_part(const std::string& check) { return check == "HelpKey" ? 4 : 8; }

int window_parts(const ConformanceLine& line, const std::string& check) {
    const size_t per_part = windows_per_part(check);
    return static_cast<int>((line.windows.size() + 1 + per_part - 1) / per_part);
}

// Whether the line's window `index` (0 for the main window, then its windows from 1)
// is in part `part` of `check` (0: the check is whole).
bool in_part(size_t index, const std::string& check, int part) {
    return part == 0 || index / windows_per_part(check) == static_cast<size_t>(part - 1);
}

void run_window_check(const ConformanceLine& line, const std::string& check_name,
                      const WindowCheck& check, int part) {
    Pending pending;
    ConformanceRun run(line);
    if (!open_main(run, line)) return;
    if (in_part(0, check_name, part))
        pending.run(line, check_name, "main window", [&] {
            WindowCheckContext context{run, line, run.main, "main window", true};
            check(context);
        });
    for (size_t i = 0; i < line.windows.size(); ++i) {
        const ConformanceWindow& window = line.windows[i];
        if (!in_part(i + 1, check_name, part)) continue;
        SCOPED_TRACE(window.name);
        pending.run(line, check_name, window.name, [&] {
            if (window.screen) {
                window.open(run);
                bring_to_front(run.main);
                pump(std::chrono::milliseconds(100));
                WindowCheckContext context{run, line, run.main, window.name, true};
                check(context);
                if (window.leave) window.leave(run);
                return;
            }
            with_window(run, window, [&](wxTopLevelWindow* top) {
                WindowCheckContext context{run, line, top, window.name, false};
                check(context);
            });
        });
    }
    pending.finish();
}

// ---- the window checks ----

void check_names(WindowCheckContext& c) {
    on_every_page(c, [&] {
        EXPECT_EQ(atspi_names_check(c.window->GetTitle().utf8_string()), 0)
            << c.name << ": a focusable control without a name (above)";
    });
}

void check_help_key_here(WindowCheckContext& c);

// One press of the help key on the focused control: what its help window showed,
// or, where `spoken` and no window came up for a while, what was said since the mark.
std::optional<std::string> press_help_key(WindowCheckContext& c, bool spoken) {
    const auto before = shown_top_levels();
    std::optional<std::string> seen;
    const auto pressed = std::chrono::steady_clock::now();
    Poller poller(
        [&] {
            if (wxTopLevelWindow* help = new_top_level(before)) {
                if (!help->IsActive()) return false;
                std::string text;
                if (auto* dialog = dynamic_cast<ContextHelpDialog*>(help))
                    text = dialog->help_text_control()->GetValue().utf8_string();
                else
                    text = help->GetTitle().utf8_string();
                seen = text;
                send_keys("Escape");
                return true;
            }
            // Spoken help counts once no help window has come up for a while.
            if (std::chrono::steady_clock::now() - pressed < 1500ms) return false;
            if (!spoken) return true;
            for (const Heard& h : c.run.heard.since_mark())
                if (h.kind == "speak" && !h.text.empty()) {
                    seen = h.text;
                    return true;
                }
            return false;
        },
        [&] {
            if (wxTopLevelWindow* help = new_top_level(before)) close_window(help);
        },
        10s);
    send_keys("ctrl+alt+z");
    wait_until([&] { return poller.done() && !new_top_level(before); }, 15s);
    if (wxTopLevelWindow* left = new_top_level(before)) close_window(left);
    return seen;
}

// The help of the focused control: what its help window showed or what was said.
std::optional<std::string> help_for(WindowCheckContext& c, wxWindow* control) {
    if (!focus_on(c.window, control)) return std::string("(could not take the focus)");
    // A help window, as most controls have, is looked for at once.
    if (auto shown = press_help_key(c, false)) return shown;
    // Spoken help: what the focus change itself made the program say is no help.
    pump(std::chrono::milliseconds(150));
    c.run.heard.mark();
    return press_help_key(c, true);
}

void check_help_key(WindowCheckContext& c) {
    on_every_page(c, [&] { check_help_key_here(c); });
}

void check_help_key_here(WindowCheckContext& c) {
    const std::string footer = c.line.record->context_help.footer;
    for (wxWindow* control : focusable_controls(c.window)) {
        const auto help = help_for(c, control);
        std::string text = help ? *help : std::string();
        if (const size_t at = text.rfind(footer); !footer.empty() && at != std::string::npos)
            text.erase(at);
        EXPECT_FALSE(base::trim(text).empty())
            << c.name << ": Ctrl+Alt+Z on " << describe(control) << " showed and said nothing";
        if (c.line.help_in_own_words) {
            for (const char* other :
                 {"Windows", "Insert+F1", "JAWS Key", "C:\\", "Drive C", "drive C"}) {
                EXPECT_EQ(text.find(other), std::string::npos)
                    << c.name << ": Ctrl+Alt+Z on " << describe(control) << " named \"" << other
                    << "\", of another system: " << text;
            }
        }
        bring_to_front(c.window);
    }
}

std::string xdotool_key(wchar_t key) {
    if ((key >= 'a' && key <= 'z') || (key >= '0' && key <= '9'))
        return std::string(1, static_cast<char>(key));
    switch (key) {
        case ',':
            return "comma";
        case '.':
            return "period";
        case '-':
            return "minus";
        case '/':
            return "slash";
    }
    return "";
}

// A key the check presses may also be a command's that opens a modal dialog (two
// controls sharing a key, a pending case), whose loop would then hold the check
// until its time ran out: such a dialog is closed again and named.
class UnexpectedDialogs : public wxTimer {
  public:
    explicit UnexpectedDialogs(wxTopLevelWindow* window, int every_ms = 500) : window_(window) {
        for (wxWindow* top : wxTopLevelWindows) known_.insert(top);
        Start(every_ms);
    }
    ~UnexpectedDialogs() override { Stop(); }
    void Notify() override {
        for (wxWindow* top : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<wxDialog*>(top);
            if (!dialog || dialog == window_ || known_.count(top) || !dialog->IsModal()) continue;
            closed_.push_back(dialog->GetTitle().utf8_string());
            dialog->EndModal(wxID_CANCEL);
        }
    }
    /// The titles of the dialogs closed since the last call.
    std::vector<std::string> take() { return std::exchange(closed_, {}); }

  private:
    wxTopLevelWindow* window_;
    std::set<wxWindow*> known_;
    std::vector<std::string> closed_;
};

// The controls Alt and `key` reach in the shown window, in its order: the control
// of each enabled label carrying the key, and each enabled button, check box or
// radio button carrying it (a greyed control's key is off).
std::vector<wxWindow*> key_holders(wxTopLevelWindow* window, wchar_t key) {
    std::vector<wxWindow*> found;
    collect_controls(
        window, window,
        [key](wxWindow* w) {
            if (!w->IsEnabled() || access_key_of(w->GetLabel()) != key) return false;
            if (dynamic_cast<wxStaticText*>(w)) {
                wxWindow* target = labelled_control(w);
                return target && target->IsEnabled() && target->IsShownOnScreen();
            }
            return dynamic_cast<wxAnyButton*>(w) || dynamic_cast<wxCheckBox*>(w) ||
                   dynamic_cast<wxRadioButton*>(w);
        },
        found);
    std::vector<wxWindow*> holders;
    for (wxWindow* w : found)
        holders.push_back(dynamic_cast<wxStaticText*>(w) ? labelled_control(w) : w);
    return holders;
}

wchar_t key_of_name(const std::string& name) {  // "Alt+P"
    return name.size() == 5 ? static_cast<wchar_t>(std::tolower(name[4])) : 0;
}

void check_label_keys_here(WindowCheckContext& c, const std::set<std::string>& shared);

// A key the line says several controls carry: from a control of none of them,
// each press moves the focus on to another of them, the first presses reach each
// once and the next comes back to the first; none is pressed or toggled on the way.
// False when fewer than two carry it here.
bool check_shared_key_here(WindowCheckContext& c, const std::string& name) {
    const wchar_t key = key_of_name(name);
    const std::string sent = "alt+" + xdotool_key(key);
    const std::vector<wxWindow*> holders = key_holders(c.window, key);
    if (holders.size() < 2) return false;
    auto holding = [&]() -> wxWindow* {
        for (wxWindow* holder : holders)
            if (holds(c.window, holder)) return holder;
        return nullptr;
    };
    for (wxWindow* control : focusable_controls(c.window))
        if (std::none_of(holders.begin(), holders.end(),
                         [&](wxWindow* h) { return control == h || focus_within(control, h); })) {
            focus_on(c.window, control);
            break;
        }
    std::map<wxCheckBox*, bool> ticks;
    for (wxWindow* holder : holders)
        if (auto* box = dynamic_cast<wxCheckBox*>(holder)) ticks[box] = box->GetValue();
    UnexpectedDialogs dialogs(c.window);
    wxWeakRef<wxTopLevelWindow> alive(c.window);
    std::vector<wxWindow*> reached;
    wxWindow* last = holding();
    for (size_t press = 0; press <= holders.size(); ++press) {
        send_keys(sent);
        wxWindow* now = nullptr;
        const bool moved = wait_until([&] {
            if (!alive) return true;
            now = holding();
            return now && now != last;
        });
        if (!alive) {
            ADD_FAILURE() << c.name << ": " << name << " closed the window";
            return true;
        }
        if (!moved) {
            ADD_FAILURE() << c.name << ": press " << press + 1 << " of " << name << ", which "
                          << holders.size() << " controls carry, left the focus on "
                          << (focused_control_of(c.window) ? describe(focused_control_of(c.window))
                                                           : std::string("nothing"));
            break;
        }
        reached.push_back(last = now);
    }
    if (reached.size() == holders.size() + 1) {
        const std::set<wxWindow*> each(reached.begin(), reached.end() - 1);
        EXPECT_EQ(each.size(), holders.size())
            << c.name << ": " << holders.size() << " presses of " << name
            << " did not reach each control that carries it";
        EXPECT_EQ(reached.back(), reached.front())
            << c.name << ": a further press of " << name << " did not come back to "
            << describe(reached.front());
    }
    for (const auto& [box, ticked] : ticks)
        EXPECT_EQ(box->GetValue(), ticked)
            << c.name << ": " << name << " toggled " << describe(box) << " on its way";
    for (const std::string& title : dialogs.take())
        ADD_FAILURE() << c.name << ": " << name << " opened the dialog \"" << title << "\"";
    return true;
}

void check_access_keys(WindowCheckContext& c) {
    std::set<std::string> shared;
    if (auto it = c.line.shared_keys.find(c.name); it != c.line.shared_keys.end())
        shared = it->second;
    // The check of shared keys looks at every page itself.
    for (const std::string& line : shared_access_keys(c.window, true))
        if (!shared.count(line.substr(0, line.find(':'))))
            ADD_FAILURE() << c.name << ": two controls share an access key: " << line;
    std::set<std::string> carried;
    on_every_page(c, [&] {
        for (const std::string& name : shared)
            if (check_shared_key_here(c, name)) carried.insert(name);
        check_label_keys_here(c, shared);
    });
    for (const std::string& name : shared)
        EXPECT_TRUE(carried.count(name))
            << c.name << ": " << name << " is named shared, but no two controls carry it at once";
}

void check_label_keys_here(WindowCheckContext& c, const std::set<std::string>& shared) {
    std::vector<wxWindow*> labels;
    collect_controls(
        c.window, c.window,
        [](wxWindow* w) {
            return dynamic_cast<wxStaticText*>(w) && access_key_of(w->GetLabel()) != 0;
        },
        labels);
    const auto controls = focusable_controls(c.window);
    UnexpectedDialogs dialogs(c.window);
    for (wxWindow* label : labels) {
        const std::string text = label->GetLabel().utf8_string();
        wxWindow* target = labelled_control(label);
        if (!target) {
            ADD_FAILURE() << c.name << ": the label \"" << text
                          << "\" has an access key that reaches no control";
            continue;
        }
        // A greyed label, or one over a greyed control, offers no key; a shared key
        // went round its controls above.
        if (!label->IsEnabled() || !target->IsEnabled()) continue;
        const wchar_t letter = access_key_of(label->GetLabel());
        const std::string key = xdotool_key(letter);
        if (key.empty()) continue;
        const std::string name = "Alt+" + std::string(1, static_cast<char>(std::toupper(key[0])));
        if (key.size() == 1 && shared.count(name) && key_holders(c.window, letter).size() > 1)
            continue;
        // Start from another control, so that the key has somewhere to go.
        wxWindow* start = nullptr;
        for (wxWindow* control : controls)
            if (control != target && !focus_within(control, target)) {
                start = control;
                break;
            }
        if (start && !focus_on(c.window, start)) continue;
        send_keys("alt+" + key);
        EXPECT_TRUE(wait_until([&] { return holds(c.window, target); }))
            << c.name << ": Alt+" << key << " of the label \"" << text << "\" left the focus on "
            << (focused_control_of(c.window) ? describe(focused_control_of(c.window))
                                             : std::string("nothing"))
            << " instead of " << describe(target);
        for (const std::string& title : dialogs.take())
            ADD_FAILURE() << c.name << ": Alt+" << key << " of the label \"" << text
                          << "\" opened the dialog \"" << title << "\"";
    }
}

void check_escape(WindowCheckContext& c) {
    if (!is_dialog(c.window)) return;
    const auto controls = focusable_controls(c.window);
    if (!controls.empty()) focus_on(c.window, controls.front());
    wxWeakRef<wxTopLevelWindow> dialog(c.window);
    send_keys("Escape");
    EXPECT_TRUE(wait_until([&] { return !dialog || !dialog->IsShown(); }))
        << c.name << ": Escape did not close the dialog";
}

// A dialog the line says has no default button: none is, and Enter on the button
// that has the focus presses that one.
void check_without_default_button(WindowCheckContext& c) {
    EXPECT_EQ(c.window->GetDefaultItem(), nullptr)
        << c.name << ": Enter would press " << describe(c.window->GetDefaultItem())
        << ", where the dialog has no default button";
    // Its first focus may come once its pending events have run.
    wait_until([&] { return dynamic_cast<wxButton*>(focused_control_of(c.window)) != nullptr; },
               2s);
    auto* focused = dynamic_cast<wxButton*>(focused_control_of(c.window));
    if (!focused) return;
    auto pressed = std::make_shared<wxWindow*>(nullptr);
    for (wxWindow* control : focusable_controls(c.window))
        if (auto* button = dynamic_cast<wxButton*>(control))
            button->Bind(wxEVT_BUTTON, [pressed, button](wxCommandEvent& event) {
                *pressed = button;
                event.Skip();
            });
    send_keys("Return");
    EXPECT_TRUE(wait_until([&] { return *pressed != nullptr; }))
        << c.name << ": Enter on " << describe(focused) << " pressed nothing";
    EXPECT_EQ(*pressed, focused) << c.name << ": Enter on " << describe(focused)
                                 << " pressed another button";
}

void check_default_button(WindowCheckContext& c) {
    if (!is_dialog(c.window)) return;
    if (c.line.without_default_button.count(c.name)) {
        check_without_default_button(c);
        return;
    }
    auto* button = dynamic_cast<wxButton*>(c.window->GetDefaultItem());
    EXPECT_TRUE(button && button->IsShownOnScreen())
        << c.name << ": the dialog has no default button for Enter";
}

// A control whose Enter is not its own: a one-line field, a check box, a choice.
bool passes_enter_on(wxWindow* w) {
    if (auto* text = dynamic_cast<wxTextCtrl*>(w))
        return !text->IsMultiLine() && !text->HasFlag(wxTE_PROCESS_ENTER) && text->IsEditable();
    return dynamic_cast<wxCheckBox*>(w) || dynamic_cast<wxChoice*>(w);
}

void check_enter(WindowCheckContext& c) {
    if (!is_dialog(c.window)) return;
    auto* button = dynamic_cast<wxButton*>(c.window->GetDefaultItem());
    if (!button || !button->IsEnabled()) return;  // the default button's own check says why
    wxWindow* from = nullptr;
    for (wxWindow* control : focusable_controls(c.window))
        if (passes_enter_on(control)) {
            from = control;
            break;
        }
    if (!from) return;
    auto pressed = std::make_shared<bool>(false);
    button->Bind(wxEVT_BUTTON, [pressed](wxCommandEvent& event) {
        *pressed = true;
        event.Skip();
    });
    if (!focus_on(c.window, from)) return;
    wxWeakRef<wxDialog> dialog(dynamic_cast<wxDialog*>(c.window));
    const int id = button->GetId();
    send_keys("Return");
    // Pressed, or the dialog ended as that button ends it.
    EXPECT_TRUE(wait_until([&] {
        return *pressed || !dialog || (!dialog->IsShown() && dialog->GetReturnCode() == id);
    })) << c.name
        << ": Enter in " << describe(from) << " did not press the default button "
        << describe(button);
}

int list_rows(wxWindow* list) {
    if (auto* box = dynamic_cast<wxListBox*>(list)) return static_cast<int>(box->GetCount());
    if (auto* view = dynamic_cast<wxDataViewListCtrl*>(list)) return view->GetItemCount();
    return 0;
}

std::string row_text(wxWindow* list, int row) {
    if (auto* box = dynamic_cast<wxListBox*>(list)) return box->GetString(row).utf8_string();
    if (auto* view = dynamic_cast<wxDataViewListCtrl*>(list))
        for (unsigned column = 0; column < view->GetColumnCount(); ++column) {
            const std::string cell = view->GetTextValue(row, column).utf8_string();
            if (!cell.empty()) return cell;
        }
    return "";
}

// The keyboard's cursor too: a list the window opened on another row would
// otherwise move on from there at the first Down.
void select_first_row(wxWindow* list) { focus_list_row(list, 0); }

void check_lists_here(WindowCheckContext& c);

void check_lists(WindowCheckContext& c) {
    on_every_page(c, [&] { check_lists_here(c); });
}

void check_lists_here(WindowCheckContext& c) {
    std::vector<wxWindow*> lists;
    collect_controls(
        c.window, c.window,
        [](wxWindow* w) {
            return w->IsEnabled() &&
                   (dynamic_cast<wxListBox*>(w) || dynamic_cast<wxDataViewListCtrl*>(w));
        },
        lists);
    for (wxWindow* list : lists) {
        const int rows = list_rows(list);
        if (rows < 2) continue;
        select_first_row(list);
        if (!focus_on(c.window, list)) {
            ADD_FAILURE() << c.name << ": " << describe(list) << " does not take the focus";
            continue;
        }
        for (int row = 1; row < std::min(rows, 4); ++row) {
            c.run.heard.mark();
            const std::string text = row_text(list, row);
            const std::string place =
                ", " + std::to_string(row + 1) + " of " + std::to_string(rows);
            send_keys("Down");
            const bool heard = wait_until([&] {
                for (const Heard& h : c.run.heard.since_mark())
                    if (h.kind == "read" && h.text.find(text) != std::string::npos &&
                        h.text.find(place) != std::string::npos)
                        return true;
                return false;
            });
            EXPECT_TRUE(heard) << c.name << ": Down in " << describe(list) << " to \"" << text
                               << place << "\" was heard as" << joined(c.run.heard.since_mark());
            if (!heard) break;
        }
    }
}

// A dialog is a dialog to the screen reader, which reads a new window's text for
// dialogs and alerts only.
void check_dialog_role(WindowCheckContext& c) {
    if (!is_dialog(c.window)) return;
    const std::string script =
        (quilmo::testing::source_dir() / "tests/e2e/atspi_check.py").string();
    const auto result = platform::testing::run(
        "/usr/bin/python3 " + platform::testing::quoted(script) + " --pid " +
        std::to_string(::getpid()) + " --title " +
        platform::testing::quoted(c.window->GetTitle().utf8_string()) + " --role dialog 2>&1");
    EXPECT_EQ(result.exit_code, 0) << c.name << ": " << result.output;
}

// A radio group: its buttons in order, and the group's name when it has one.
struct RadioGroup {
    std::vector<wxWindow*> buttons;  // a radio box holds its own
    wxRadioBox* box = nullptr;
    std::string name;
};

std::vector<RadioGroup> radio_groups(wxWindow* top) {
    std::vector<wxWindow*> found;
    collect_controls(
        top, top,
        [](wxWindow* w) {
            return w->IsEnabled() &&
                   (dynamic_cast<wxRadioBox*>(w) || dynamic_cast<wxRadioButton*>(w));
        },
        found);
    std::vector<RadioGroup> groups;
    for (wxWindow* w : found) {
        if (auto* box = dynamic_cast<wxRadioBox*>(w)) {
            if (box->GetCount() >= 2)
                groups.push_back({{box}, box, strip_mnemonic(box->GetLabel().utf8_string())});
        } else if (w->HasFlag(wxRB_GROUP) || groups.empty() || groups.back().box) {
            groups.push_back({{w}, nullptr, ""});
        } else {
            groups.back().buttons.push_back(w);
        }
    }
    std::erase_if(groups, [](const RadioGroup& g) { return !g.box && g.buttons.size() < 2; });
    return groups;
}

// In a radio group Down chooses the next button and is heard once, checked; the
// group's name is heard as the focus enters the group.
void check_radio_groups(WindowCheckContext& c) {
    const std::vector<RadioGroup> groups = radio_groups(c.window);
    // The screen reader reads a window it opened out once it is in front, late on a
    // loaded machine: that reading, come after the mark, would count as Down's.
    if (!groups.empty() && !c.is_main) {
        const std::string title = c.window->GetTitle().utf8_string() + ", ";
        const HeardLog whole = HeardLog::from_start();
        wait_until([&] {
            for (const Heard& h : whole.since_mark())
                if (h.pid == ::getpid() && h.kind == "read" && h.event == "window" &&
                    h.text.rfind(title, 0) == 0)
                    return true;
            return false;
        });
    }
    for (const RadioGroup& group : groups) {
        std::string next;
        wxWindow* start = nullptr;
        if (group.box) {
            const int n = static_cast<int>(group.box->GetCount());
            const int chosen = std::max(group.box->GetSelection(), 0);
            next = group.box->GetString(static_cast<unsigned>((chosen + 1) % n)).utf8_string();
            start = group.box;
        } else {
            size_t chosen = 0;
            for (size_t i = 0; i < group.buttons.size(); ++i)
                if (static_cast<wxRadioButton*>(group.buttons[i])->GetValue()) chosen = i;
            start = group.buttons[chosen];
            wxWindow* after = group.buttons[(chosen + 1) % group.buttons.size()];
            next = platform::accessible_name(after).utf8_string();
            if (next.empty()) next = after->GetLabel().utf8_string();
        }
        next = strip_mnemonic(next);
        // From another control, so that the focus enters the group.
        for (wxWindow* control : focusable_controls(c.window))
            if (control != start && !focus_within(control, start)) {
                focus_on(c.window, control);
                break;
            }
        c.run.heard.mark();
        if (!focus_on(c.window, start)) {
            ADD_FAILURE() << c.name << ": " << describe(start) << " does not take the focus";
            continue;
        }
        if (!group.name.empty()) {
            const bool named = wait_until([&] {
                for (const Heard& h : c.run.heard.since_mark())
                    if (h.kind == "read" && h.text.rfind(group.name + ", ", 0) == 0) return true;
                return false;
            });
            EXPECT_TRUE(named) << c.name << ": entering " << describe(start)
                               << " did not name the group; heard"
                               << joined(c.run.heard.since_mark());
        }
        c.run.heard.settle(300ms, 3s);
        c.run.heard.mark();
        send_keys("Down");
        const std::string want = next + ", radio button, checked";
        const bool moved = wait_until([&] { return c.run.heard.heard("read", want); });
        c.run.heard.settle(300ms, 3s);
        // The program may say what the choice does; the screen reads it once.
        std::vector<Heard> heard;
        for (const Heard& h : c.run.heard.since_mark())
            if (h.kind == "read") heard.push_back(h);
        EXPECT_TRUE(moved && heard.size() == 1)
            << c.name << ": Down in " << describe(start) << " should be heard once as \"" << want
            << "\"; heard" << joined(heard);
    }
}

// ---- heard by Orca ----

constexpr std::streamoff log_end = std::numeric_limits<std::streamoff>::max();

// What Orca says since the mark, from its last interruption on: one announcement
// may come in several messages ("Updater.", "2 of 5."). Only what began before
// `until` counts; `began` is where the announcement began (the mark when nothing
// interrupted since).
std::string orca_says(const HeardLog& orca, std::streamoff until = log_end,
                      std::streamoff* began = nullptr) {
    std::string said;
    std::streamoff start = orca.marked();
    for (const Heard& h : orca.since_mark()) {
        if (h.at >= until) break;
        if (h.interrupt) start = h.at;
        said = h.interrupt || said.empty() ? h.text : said + " " + h.text;
    }
    if (began) *began = start;
    return said;
}

std::string joined_orca(const HeardLog& orca, std::streamoff until = log_end) {
    std::vector<Heard> heard;
    for (Heard h : orca.since_mark())
        if (h.at < until) {
            if (h.cut) h.text += " (cut off)";
            heard.push_back(std::move(h));
        }
    if (heard.size() > 12) heard.erase(heard.begin(), heard.end() - 12);
    return joined(heard);
}

// A radio button's place in its group as the user meets it, "2 of 4", among the
// group's shown buttons in their order (a radio box: its chosen one, which takes
// the focus); "" for any other control. wx groups a parent's radio buttons from
// one that starts a group to the next that does.
std::string group_place(wxWindow* control) {
    if (auto* box = dynamic_cast<wxRadioBox*>(control)) {
        int place = 0, count = 0;
        for (unsigned i = 0; i < box->GetCount(); ++i)
            if (box->IsItemShown(i)) {
                ++count;
                if (static_cast<int>(i) <= std::max(box->GetSelection(), 0)) place = count;
            }
        return count >= 2 ? std::to_string(place) + " of " + std::to_string(count) : "";
    }
    if (!dynamic_cast<wxRadioButton*>(control) || !control->GetParent()) return "";
    std::vector<wxWindow*> group;
    bool found = false;
    for (wxWindow* sibling : control->GetParent()->GetChildren()) {
        if (!dynamic_cast<wxRadioButton*>(sibling)) continue;
        if (sibling->HasFlag(wxRB_GROUP)) {
            if (found) break;
            group.clear();
        }
        if (sibling->IsShown()) group.push_back(sibling);
        found = found || sibling == control;
    }
    const auto at = std::find(group.begin(), group.end(), control);
    if (!found || at == group.end() || group.size() < 2) return "";
    return std::to_string(at - group.begin() + 1) + " of " + std::to_string(group.size());
}

// Whether `said` holds `place` ("2 of 4") as a whole, not inside "12 of 40".
bool says_place(const std::string& said, const std::string& place) {
    for (size_t at = said.find(place); at != std::string::npos; at = said.find(place, at + 1)) {
        const size_t end = at + place.size();
        if ((at == 0 || !std::isdigit(static_cast<unsigned char>(said[at - 1]))) &&
            (end == said.size() || !std::isdigit(static_cast<unsigned char>(said[end]))))
            return true;
    }
    return false;
}

// One test of a line's Orca check: one window (0 the main window), or half of
// one, so that a long line's tests spread over the desktops. Orca takes from 2 to
// 25 s over a window (its focus moves and lists read one by one), and tests of
// three windows took up to a minute on a loaded machine; a test costs under a
// second more than what it checks.
struct OrcaPart {
    size_t window = 0;
    bool focus_moves = true;
    bool lists = true;
};

std::vector<const ConformanceWindow*> orca_windows(const ConformanceLine& line) {
    std::vector<const ConformanceWindow*> windows;
    for (const ConformanceWindow& window : line.windows)
        if (!window.screen) windows.push_back(&window);
    return windows;
}

std::vector<OrcaPart> orca_parts(const ConformanceLine& line) {
    std::vector<OrcaPart> parts{{}};
    const auto windows = orca_windows(line);
    for (size_t i = 0; i < windows.size(); ++i) {
        if (!windows[i]->orca_in_halves) {
            parts.push_back({i + 1});
            continue;
        }
        parts.push_back({i + 1, true, false});
        parts.push_back({i + 1, false, true});
    }
    return parts;
}

// Orca reads what the stand-in reads: the window's title as it opens (whole: one
// that Orca's next reading cuts off is not heard by its user), each
// control's name as the focus reaches it, a dialog as a dialog, each list row with
// its place, and the help of Ctrl+Alt+Z whole. Test `part_number` of orca_parts
// (the main window the first).
// On a desktop with Orca only (scripts/with-desktop --orca).
void check_heard_by_orca(const ConformanceLine& line, int part_number) {
    if (orca_speech_log().empty()) GTEST_SKIP() << "no Orca on this desktop (with-desktop --orca)";
    const OrcaPart part = orca_parts(line).at(static_cast<size_t>(part_number - 1));
    Pending pending;
    HeardLog orca(HeardFrom::Orca);
    ConformanceRun run(line);
    if (!open_main(run, line)) return;
    const auto heard_by_orca = [&](WindowCheckContext& c) {
        if (!c.is_main && is_dialog(c.window)) {
            const std::string dialog = c.window->GetTitle().utf8_string();
            EXPECT_TRUE(orca.wait_heard_whole(dialog + " dialog", 5s))
                << c.name << ": not heard as the dialog \"" << dialog << "\"; Orca said"
                << joined_orca(orca);
        }
        // Where the window opens is heard before the focus moves on, as its user
        // hears it: Orca takes the window's events in turn, and one it reaches only
        // after the focus has come back to its control (a field filled as the window
        // opened, the focus then moved on) stands for the move, which is not read.
        // Orca reads the focus after the window's title: a control it names otherwise
        // (by its label) is read once anything follows the title.
        if (wxWindow* focus = wxWindow::FindFocus()) {
            const std::string opened =
                strip_mnemonic(platform::accessible_name(focus).utf8_string());
            const std::string title = c.window->GetTitle().utf8_string();
            if (!opened.empty())
                wait_until(
                    [&] {
                        bool after_title = false;
                        for (const Heard& h : orca.since_mark()) {
                            if (after_title || h.text.find(opened) != std::string::npos)
                                return true;
                            after_title = !title.empty() && h.text.rfind(title, 0) == 0;
                        }
                        return false;
                    },
                    5s);
        }
        // A focus move is heard once Orca says the control's name; what the move
        // ends with is what stays, so its announcement is judged whole once the next
        // one has begun (or Orca has gone quiet after the window's last move): a
        // second focus event that Orca reads without the name ("5 selected") fails it.
        // A radio group is read by its own title, never by another group's, and each
        // of its buttons with its place in the group.
        struct Move {
            std::string control, name;
            HeardLog from;
            std::vector<std::string> other_groups;
            std::string place;
        };
        std::optional<Move> move;
        const auto judge = [&](std::streamoff until) {
            if (!move) return;
            const std::string said = orca_says(move->from, until);
            EXPECT_NE(said.find(move->name), std::string::npos)
                << c.name << ": the focus on " << move->control << " was heard without its name;"
                << " Orca said" << joined_orca(move->from, until);
            for (const std::string& other : move->other_groups)
                EXPECT_EQ(said.find(other), std::string::npos)
                    << c.name << ": the focus on " << move->control
                    << " was heard with the group \"" << other << "\"; Orca said"
                    << joined_orca(move->from, until);
            if (!move->place.empty()) {
                EXPECT_TRUE(says_place(said, move->place))
                    << c.name << ": the focus on " << move->control
                    << " was heard without its place \"" << move->place
                    << "\" in its group; Orca said" << joined_orca(move->from, until);
            }
            move.reset();
        };
        std::vector<wxWindow*> boxes;
        collect_controls(
            c.window, c.window, [](wxWindow* w) { return dynamic_cast<wxRadioBox*>(w) != nullptr; },
            boxes);
        const auto other_groups = [&](wxWindow* control) {
            std::vector<std::string> others;
            if (!dynamic_cast<wxRadioBox*>(control)) return others;
            for (wxWindow* box : boxes) {
                const std::string title = strip_mnemonic(box->GetLabel().utf8_string());
                if (box != control && !title.empty() &&
                    strip_mnemonic(control->GetLabel().utf8_string()).find(title) ==
                        std::string::npos)
                    others.push_back(title);
            }
            return others;
        };
        for (wxWindow* control :
             part.focus_moves ? focusable_controls(c.window) : std::vector<wxWindow*>{}) {
            std::string name = strip_mnemonic(platform::accessible_name(control).utf8_string());
            // The focus on a notebook is on its current page's tab, read by its title.
            if (auto* book = dynamic_cast<wxNotebook*>(control); book && book->GetCurrentPage())
                name = strip_mnemonic(
                    book->GetPageText(static_cast<size_t>(book->GetSelection())).utf8_string());
            // Nothing moves to where the focus is, nor into pages without tabs whose page
            // has it: their name was heard as the focus came. The Names check tells of a
            // control without a name.
            const bool pages_holding = dynamic_cast<wxBookCtrlBase*>(control) &&
                                       !dynamic_cast<wxNotebook*>(control) &&
                                       holds(c.window, control);
            // Where the focus is, the toolkit's own view is asked too: on a loaded
            // machine the window can open with the focus in a combo box before wx has
            // heard of it, and a move there would be heard as nothing.
            if (name.empty() || wxWindow::FindFocus() == control ||
                platform::holds_focus(control) || pages_holding)
                continue;
            // Orca done with the last move: a move while it still speaks may be read
            // without the control's name (a list's) on a loaded machine.
            orca.settle(200ms, 3s);
            HeardLog from = orca;
            from.mark();
            if (!focus_on(c.window, control)) continue;
            std::streamoff began = log_end;
            wait_until(
                [&] {
                    std::streamoff start = 0;
                    if (orca_says(from, log_end, &start).find(name) == std::string::npos)
                        return false;
                    began = start;
                    return true;
                },
                5s);
            judge(began == log_end ? from.marked() : began);
            move = Move{describe(control), name, from, other_groups(control), group_place(control)};
            if (began == log_end) judge(log_end);
        }
        if (move) {
            orca.settle(300ms, 3s);
            judge(log_end);
        }
        std::vector<wxWindow*> lists;
        collect_controls(
            c.window, c.window,
            [&](wxWindow* w) {
                return part.lists && w->IsEnabled() &&
                       (dynamic_cast<wxListBox*>(w) || dynamic_cast<wxDataViewListCtrl*>(w));
            },
            lists);
        for (wxWindow* list : lists) {
            const int rows = list_rows(list);
            if (rows < 2) continue;
            const bool moving = !holds(c.window, list);
            HeardLog focus_heard = orca;
            focus_heard.mark();
            select_first_row(list);
            if (!focus_on(c.window, list)) continue;
            // The focus's own reading first: begun only after a quiet moment on a loaded
            // machine, its first row (that may begin as the second does) would be taken
            // for the Down's.
            const std::string list_name =
                strip_mnemonic(platform::accessible_name(list).utf8_string());
            if (moving && !list_name.empty())
                wait_until(
                    [&] {
                        for (const Heard& h : focus_heard.since_mark())
                            if (h.text.find(list_name) != std::string::npos) return true;
                        return false;
                    },
                    5s);
            orca.settle(200ms, 3s);
            orca.mark();
            const std::string text = row_text(list, 1);
            const std::string place = "2 of " + std::to_string(rows);
            send_keys("Down");
            // The place comes with the row, in the same announcement: once Orca has
            // begun a message with the row and said nothing more for a second, it is
            // not coming.
            bool heard = false;
            size_t messages = 0;
            auto since = std::chrono::steady_clock::now();
            wait_until(
                [&] {
                    const std::string said = orca_says(orca);
                    heard = said.find(text) != std::string::npos &&
                            said.find(place) != std::string::npos;
                    const std::vector<Heard> all = orca.since_mark();
                    const bool row = std::any_of(all.begin(), all.end(), [&](const Heard& h) {
                        return h.text.rfind(text, 0) == 0;
                    });
                    const auto now = std::chrono::steady_clock::now();
                    if (all.size() != messages) {
                        messages = all.size();
                        since = now;
                    }
                    return heard || (row && now - since >= 1s);
                },
                5s);
            EXPECT_TRUE(heard) << c.name << ": Down in " << describe(list) << " to \"" << text
                               << "\", " << place << " was heard as" << joined_orca(orca);
        }
    };
    const std::string title = run.main->GetTitle().utf8_string();
    const auto heard_title = [&] { return orca.wait_heard_whole(title, 10s); };
    const auto main_window = [&] {
        EXPECT_TRUE(heard_title()) << "the main window's title \"" << title
                                   << "\" was not heard at start; Orca said" << joined_orca(orca);
        WindowCheckContext context{run, line, run.main, "main window", true};
        heard_by_orca(context);
        // The help of the first control, to its last words.
        const auto controls = focusable_controls(run.main);
        if (controls.empty() || !focus_on(run.main, controls.front())) return;
        orca.settle(200ms, 3s);
        const auto before = shown_top_levels();
        const auto flat = [](const std::string& t) {
            std::istringstream words(t);
            std::string word, out;
            while (words >> word) out += (out.empty() ? "" : " ") + word;
            return out;
        };
        // The help's last words; looked for while its modal loop runs.
        std::string end;
        std::optional<std::chrono::steady_clock::time_point> shown;
        bool heard_end = false;
        Poller poller(
            [&] {
                auto* help = dynamic_cast<ContextHelpDialog*>(new_top_level(before));
                if (!help || !help->IsActive()) return false;
                if (!shown) {
                    shown = std::chrono::steady_clock::now();
                    end = flat(help->help_text_control()->GetValue().utf8_string());
                    end = end.substr(end.size() > 40 ? end.size() - 40 : 0);
                    if (const size_t space = end.find(' '); space != std::string::npos)
                        end.erase(0, space + 1);
                }
                std::string said;
                for (const auto& t : orca.texts()) said += " " + t;
                heard_end = flat(said).find(end) != std::string::npos;
                if (!heard_end &&
                    std::chrono::steady_clock::now() - *shown < platform::testing::scaled(5s))
                    return false;
                close_window(help);
                return true;
            },
            [&] {
                if (wxTopLevelWindow* help = new_top_level(before)) close_window(help);
            },
            20s);
        orca.mark();
        send_keys("ctrl+alt+z");
        wait_until([&] { return poller.done() && !new_top_level(before); }, 25s);
        if (!shown) return;  // the HelpKey check tells
        EXPECT_TRUE(heard_end) << "the help of " << describe(controls.front())
                               << " was not heard to its end (\"" << end << "\"); Orca said"
                               << joined_orca(orca);
    };
    // Orca knows the program once it has read its window: a window opened before may
    // go unheard. Whether the title is heard is the first part's check.
    if (part.window == 0) {
        pending.run(line, "HeardByOrca", "main window", main_window);
    } else {
        heard_title();
        const ConformanceWindow& window = *orca_windows(line).at(part.window - 1);
        SCOPED_TRACE(window.name);
        pending.run(line, "HeardByOrca", window.name, [&] {
            orca.mark();
            with_window(run, window, [&](wxTopLevelWindow* top) {
                WindowCheckContext context{run, line, top, window.name, false};
                heard_by_orca(context);
            });
        });
    }
    pending.finish();
}

// ---- the first focus ----

// The focus readings heard since the mark.
std::vector<std::string> focus_readings(const HeardLog& heard) {
    std::vector<std::string> out;
    for (const Heard& h : heard.since_mark())
        if (h.kind == "read" && h.event == "focus") out.push_back(h.text);
    return out;
}

// What is wrong with what the user heard since Tab moved the focus from `first` to
// `moved`: the last focus heard naming `first` is the focus heard jumping back.
std::string heard_jump(const HeardLog& heard, wxWindow* first, wxWindow* moved) {
    if (!first) return "";
    heard.settle();
    const auto read = focus_readings(heard);
    const std::string from = platform::accessible_name(first).utf8_string();
    const std::string to = platform::accessible_name(moved).utf8_string();
    if (read.empty() || from.empty() || read.back().find(from) == std::string::npos ||
        (!to.empty() && read.back().find(to) != std::string::npos))
        return "";
    return "the focus stayed on " + describe(moved) + ", but the user last heard \"" + read.back() +
           "\"";
}

// Opens the window, presses Tab as soon as it shows its first focus, then lets the
// window's queued calls run and its timed ones come due on the line's schedulers.
void first_focus_holds(ConformanceRun& run, const ConformanceWindow& window) {
    const auto before = shown_top_levels();
    LateCalls late(before);
    const HeardLog whole;
    HeardLog heard;
    wxWeakRef<wxTopLevelWindow> top;
    wxWindow* first = nullptr;
    wxWindow* moved = nullptr;
    std::string failure;
    bool done = false;
    bool checking = false;  // Tab has moved the focus; the late calls are still to come
    int stage = 0;          // 0: waiting for the first focus, 1: Tab sent, 2: Ctrl+Tab sent
    const auto now = [] { return std::chrono::steady_clock::now(); };
    const std::chrono::steady_clock::time_point never{};
    std::chrono::steady_clock::time_point sent, active_since = never;
    int tries = 0;
    // A drop-down's inner button tells the toolkit of no window.
    const auto named = [](wxWindow* w) { return w ? describe(w) : describe_window(w); };
    Poller watcher(
        [&] {
            if (!top) {
                top = new_top_level(before);
                if (!top) return false;
            }
            // The controls are asked too: the toolkit's own query knows nothing of a
            // choice's inner button or a radio box's buttons.
            wxWindow* focus = focused_control_of(top.get());
            const bool inside = focus != nullptr;
            if (stage == 0) {
                if (top->IsActive() && active_since == never) active_since = now();
                // The toolkit's own focus, or after a moment whatever it is: a
                // drop-down's inner button holds it, which the toolkit tells no window.
                const bool shown =
                    top->IsActive() && ((inside && platform::holds_focus(focus)) ||
                                        (active_since != never &&
                                         now() - active_since > platform::testing::scaled(2s)));
                if (!shown) {
                    // Only the window manager is asked: a focus given by the test
                    // would hide the window's own.
                    if (!top->IsActive() && tries++ % 100 == 99)
                        set_foreground_native(window_handle(top));
                    return false;
                }
                if (focusable_controls(top).size() < 2) {
                    done = true;  // nowhere for a key to move the focus to
                    return true;
                }
                first = inside ? focus : nullptr;
                heard.mark();
                send_keys("Tab");
                stage = 1;
                sent = now();
                return false;
            }
            // Off the first focus: to a control of the window, or to a drop-down's
            // inner button, which the toolkit tells no window of.
            if (focus != first && (inside || (!focus && top->IsActive()))) {
                moved = focus;
                checking = done = true;
                return true;
            }
            // A control that takes Tab itself (a multi-line text) lets Ctrl+Tab out.
            if (now() - sent > platform::testing::scaled(3s)) {
                if (stage == 2) {
                    done = true;  // the keys move the focus nowhere: there is nothing to jump
                    return true;
                }
                send_keys("ctrl+Tab");
                stage = 2;
                sent = now();
            }
            return false;
        },
        [&] {
            failure =
                "no first focus came: the focus is on " + describe_window(wxWindow::FindFocus());
            done = true;
        },
        30s);
    // Once checked, whatever the opener shows next is ended, so that it returns.
    Poller janitor(
        [&] {
            if (!done) return false;
            if (checking && top) {
                late.release();
                let_queued_calls_run(top);
                for (ManualScheduler* scheduler : run.schedulers) {
                    scheduler->run_posted();
                    scheduler->advance(Milliseconds(2000));
                }
                let_queued_calls_run(top);
                wxWindow* now = top ? focused_control_of(top.get()) : nullptr;
                if (!top)
                    failure = "the window went away once its queued calls had run";
                else if (moved ? now != moved && !focus_within(now, moved) : now == first)
                    failure = "Tab moved the focus from " + named(first) + " to " + named(moved) +
                              ", and a late call took it to " + named(now);
                else if (moved)
                    failure = heard_jump(heard, first, moved);
                checking = false;
            }
            late.release();
            if (wxTopLevelWindow* next = new_top_level(before)) close_window(next);
            return false;
        },
        {}, 180s);
    window.open(run);
    wait_until([&] { return (done && !checking) || watcher.timed_out(); }, 180s);
    late.release();
    EXPECT_TRUE(done) << window.name << " showed no first focus";
    EXPECT_TRUE(failure.empty()) << window.name << ": " << failure
                                 << "; heard: " << HeardLog::joined(whole.texts());
    wait_until([&] { return !new_top_level(before); }, 5s);
}

void check_first_focus(const ConformanceLine& line, int part) {
    Pending pending;
    ConformanceRun run(line);
    if (!open_main(run, line)) return;
    for (size_t i = 0; i < line.windows.size(); ++i) {
        const ConformanceWindow& window = line.windows[i];
        if (window.screen || !in_part(i + 1, "FirstFocus", part)) continue;
        SCOPED_TRACE(window.name);
        pending.run(line, "FirstFocus", window.name, [&] { first_focus_holds(run, window); });
    }
    pending.finish();
}

// ---- the line checks ----

void check_read_only_saves(const ConformanceLine& line) {
    Pending pending;
    if (line.saves.empty()) GTEST_SKIP() << line.program << " saves no data file";
    for (const ConformanceSave& save : line.saves) {
        SCOPED_TRACE(save.name);
        pending.run(line, "ReadOnlySaves", save.name, [&] {
            ConformanceRun run(line);
            if (!open_main(run, line)) return;
            wxWeakRef<wxTopLevelWindow> main(run.main);
            const Snapshot before = snapshot(run.data_folder);
            {
                ReadOnlyFolder read_only(run.data_folder);
                if (!read_only.ready())
                    GTEST_SKIP() << "the data folder cannot be made read-only here";
                const size_t boxes = run.prompts.shown.size();
                run.heard.mark();
                save.run(run);
                const bool shown = wait_until([&] {
                    for (size_t i = boxes; i < run.prompts.shown.size(); ++i)
                        if (run.prompts.shown_kinds[i] == MessageKind::Error) return true;
                    return false;
                });
                EXPECT_TRUE(shown) << save.name << ": no error box when the save failed";
                // Speech is logged before the program's call returns: all of it is there.
                const auto heard = run.heard.since_mark();
                for (const std::string& success : save.success)
                    for (const Heard& h : heard)
                        EXPECT_TRUE(h.kind != "speak" || h.text.find(success) == std::string::npos)
                            << save.name << ": \"" << h.text << "\" said after a failed save";
                EXPECT_TRUE(main) << save.name << ": the program ended";
                EXPECT_EQ(differences(before, snapshot(run.data_folder)), "") << save.name;
            }
        });
    }
    pending.finish();
}

// A save that keeps failing holds what the window has: the second failure is heard
// once in a few words (a second box would take the keys), and Alt+F4 past it is
// asked or refused, so the change only the window holds is never lost unsaid.
void check_failed_saves_kept(const ConformanceLine& line) {
    Pending pending;
    for (const ConformanceSave& save : line.saves) {
        SCOPED_TRACE(save.name);
        pending.run(line, "FailedSaveKept", save.name, [&] {
            ConformanceRun run(line);
            if (!open_main(run, line)) return;
            wxWeakRef<wxTopLevelWindow> main(run.main);
            ReadOnlyFolder read_only(run.data_folder);
            if (!read_only.ready()) GTEST_SKIP() << "the data folder cannot be made read-only here";
            const auto error_boxes = [&] {
                return std::count(run.prompts.shown_kinds.begin(), run.prompts.shown_kinds.end(),
                                  MessageKind::Error);
            };
            // A save may write twice (a view and then the record): the failure after
            // the box may come in the first run already.
            run.heard.mark();
            save.run(run);
            if (!wait_until([&] { return error_boxes() > 0; })) {
                ADD_FAILURE() << save.name << ": no error box when the save failed";
                return;
            }
            (save.again ? save.again : save.run)(run);
            const auto again = [&]() -> std::optional<Heard> {
                for (const Heard& h : run.heard.since_mark())
                    if (h.kind == "speak" && h.text.find("still could not") != std::string::npos)
                        return h;
                return std::nullopt;
            };
            const bool heard = wait_until([&] { return again().has_value() || error_boxes() > 1; });
            EXPECT_EQ(error_boxes(), 1)
                << save.name << ": the second failure raised another box: "
                << (run.prompts.shown.empty() ? std::string("(none)")
                                              : std::string(run.prompts.shown.back().first));
            EXPECT_TRUE(heard && again())
                << save.name << ": the second failure was not heard; heard: "
                << HeardLog::joined(run.heard.texts());
            if (!line.failed_saves_kept) return;
            if (!main || !bring_to_front(main)) {
                ADD_FAILURE() << save.name << ": the main window did not come to the front";
                return;
            }
            const size_t asked = run.prompts.questions.size();
            run.prompts.answer_all(false);
            run.heard.mark();
            send_keys("alt+F4");
            // Asked and answered No, or refused: the window stays.
            wait_until([&] {
                if (!main || run.prompts.questions.size() > asked) return true;
                for (const Heard& h : run.heard.since_mark())
                    if (h.kind == "speak") return true;
                return false;
            });
            let_queued_calls_run(main);
            EXPECT_TRUE(main) << save.name
                              << ": Alt+F4 after the failed save closed the window without a word";
        });
    }
    pending.finish();
}

// A save's confirmation is heard whole: nothing that interrupts speech comes while
// it is still being said (a reading the save caused waits behind it).
void check_confirmations_whole(const ConformanceLine& line) {
    Pending pending;
    bool any = false;
    for (const ConformanceSave& save : line.saves) {
        if (save.success.empty()) continue;
        any = true;
        SCOPED_TRACE(save.name);
        pending.run(line, "ConfirmationsWhole", save.name, [&] {
            ConformanceRun run(line);
            if (!open_main(run, line)) return;
            run.heard.mark();
            save.run(run);
            auto said = [&]() -> std::optional<Heard> {
                for (const Heard& h : run.heard.since_mark())
                    for (const std::string& success : save.success)
                        if (h.kind == "speak" && h.text.find(success) != std::string::npos)
                            return h;
                return std::nullopt;
            };
            ASSERT_TRUE(wait_until([&] { return said().has_value(); }))
                << save.name << ": the confirmation was not said; heard"
                << joined(run.heard.since_mark());
            const Heard confirmation = *said();
            run.heard.settle(300ms, 5s);
            const long long ends = confirmation.t + screenreader::speaking_ms(confirmation.text);
            for (const Heard& h : run.heard.since_mark())
                if (h.t > confirmation.t && h.t < ends) {
                    EXPECT_FALSE(h.interrupt && !h.text.empty())
                        << save.name << ": \"" << confirmation.text << "\" was cut off "
                        << h.t - confirmation.t << " ms in by \"" << h.text << "\"";
                }
        });
    }
    if (!any) GTEST_SKIP() << line.program << " confirms no save";
    pending.finish();
}

// The toolkit's critical complaints a program's windows cause, as its terminal
// session would print them among what is heard. (Its warnings of a control laid
// out too small also come, now and then, from a window's first moments while the
// window manager is still settling its size: not held against the program.)
std::vector<std::string> criticals(const std::string& printed) {
    std::vector<std::string> found;
    std::istringstream lines(printed);
    for (std::string line; std::getline(lines, line);)
        if (line.find("-CRITICAL **") != std::string::npos) found.push_back(line);
    return found;
}

// Goes through a window as its user would, every control in turn.
void go_through(wxTopLevelWindow* window) {
    for (wxWindow* control : focusable_controls(window)) {
        focus_on(window, control);
        pump(std::chrono::milliseconds(30));
    }
}

// What the built program prints from its start until its first window is up and
// the screen reader has read it, started by itself on the line's fixture.
std::string started_program_output(const ConformanceLine& line) {
    std::optional<base::FileLock> lock;
    if (!line.start_lock.empty()) lock.emplace(line.start_lock);
    ConformanceRun run(line);
    if (line.fixture) line.fixture(run.data_folder);
    platform::SpawnOptions options;
    options.stderr_mode = platform::StdioMode::Pipe;
    platform::ChildProcess program({(quilmo::testing::bin_dir() / line.program).string()}, options);
    const bool shown = wait_until(
        [&] {
            for (const auto& window : platform::top_level_windows())
                if (window.pid == program.pid()) return true;
            return false;
        },
        std::chrono::seconds(30));
    EXPECT_TRUE(shown) << line.program << " showed no window";
    run.heard.settle(std::chrono::milliseconds(500), std::chrono::seconds(10));
    program.terminate();
    return program.read_all_stderr();
}

// Starting the program, and opening, going through and closing its windows (the
// main window last), prints no critical complaint of the toolkit.
void check_no_criticals(const ConformanceLine& line) {
    Pending pending;
    auto told = [](const std::string& printed) {
        for (const std::string& critical : criticals(printed)) ADD_FAILURE() << critical;
    };
    if (line.start_program)
        pending.run(line, "NoCriticals", "program start",
                    [&] { told(started_program_output(line)); });
    StderrCapture opening;
    std::optional<ConformanceRun> started(std::in_place, line);
    ConformanceRun& run = *started;
    if (!open_main(run, line)) return;
    std::string printed = opening.text();
    pending.run(line, "NoCriticals", "main window", [&] {
        StderrCapture going;
        go_through(run.main);
        told(printed + going.text());
    });
    for (const ConformanceWindow& window : line.windows) {
        SCOPED_TRACE(window.name);
        pending.run(line, "NoCriticals", window.name, [&] {
            StderrCapture going;
            if (window.screen) {
                window.open(run);
                bring_to_front(run.main);
                go_through(run.main);
                if (window.leave) window.leave(run);
            } else {
                with_window(run, window, [&](wxTopLevelWindow* top) { go_through(top); });
            }
            told(going.text());
        });
    }
    // The windows going at the end, the main window last, are heard too.
    pending.run(line, "NoCriticals", "closing", [&] {
        SCOPED_TRACE("the windows closing");
        StderrCapture closing;
        started.reset();
        told(closing.text());
    });
    pending.finish();
}

// A start of the built program by itself over the data folder as the line's
// fixture leaves it with `bytes` planted as the data file at `path`: how long its
// first window took, what its user heard, and whether it ended once that window
// was answered with Enter.
struct RefusedStart {
    fs::path path;
    bool untouched = false;  // the file holds `bytes` still
    std::optional<std::chrono::milliseconds> to_window;
    std::vector<std::string> heard;
    std::optional<int> exit_code;
};

RefusedStart start_over(const ConformanceLine& line, const std::string& file,
                        const std::string& bytes) {
    std::optional<base::FileLock> lock;
    if (!line.start_lock.empty()) lock.emplace(line.start_lock);
    ConformanceRun run(line);
    if (line.fixture) line.fixture(run.data_folder);
    const fs::path path = run.data_folder / file;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    RefusedStart start;
    start.path = path;
    HeardLog heard;
    const auto started = std::chrono::steady_clock::now();
    platform::ChildProcess program({(quilmo::testing::bin_dir() / line.program).string()});
    platform::WindowHandle window = 0;
    wait_until(
        [&] {
            for (const auto& shown : platform::top_level_windows())
                if (shown.pid == program.pid()) window = shown.handle;
            return window != 0 || program.wait(std::chrono::milliseconds(0)).has_value();
        },
        30s);
    if (window)
        start.to_window = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - started);
    // Read whole before it is answered.
    heard.wait_heard([&](const std::string& text) { return text.find(path.string()) != text.npos; },
                     10s, program.pid());
    start.heard = heard.texts(program.pid());
    if (window) {
        platform::raise_and_activate(window);
        wait_until([&] { return platform::foreground_window() == window; }, 5s);
        send_keys("Return");
    }
    start.exit_code = program.wait(platform::testing::scaled(10s));
    if (!start.exit_code) program.terminate();
    start.untouched = file_bytes(path) == bytes;
    return start;
}

// The refusal of a start over `bytes`: the file left byte for byte, its path and
// the reason heard, the program ended (within `within` beyond a start over a small
// damaged file, when set).
void check_refused_start(const ConformanceLine& line, const std::string& name,
                         const std::string& file, const std::string& bytes,
                         std::optional<std::chrono::milliseconds> beyond = std::nullopt,
                         std::chrono::milliseconds within = 0ms) {
    const RefusedStart start = start_over(line, file, bytes);
    const fs::path& path = start.path;
    ASSERT_TRUE(start.to_window) << name << ": the program showed nothing and "
                                 << (start.exit_code ? "ended" : "went on");
    // The path, and something beside it: the reason.
    bool told = false;
    for (const std::string& text : start.heard)
        if (const size_t at = text.find(path.string()); at != std::string::npos) {
            std::string rest = text;
            rest.erase(at, path.string().size());
            told = told || base::trim(rest).size() > 10;
        }
    std::string said;
    for (const std::string& text : start.heard) said += "\n  " + text;
    EXPECT_TRUE(told) << name << ": the program did not say the file's path and why; heard" << said;
    EXPECT_TRUE(start.exit_code.has_value()) << name << ": the program went on after its refusal";
    if (start.exit_code) {
        EXPECT_LT(*start.exit_code, 128) << name << ": the program ended by a signal";
    }
    EXPECT_TRUE(start.untouched) << name << " was changed";
    if (beyond) {
        EXPECT_LE(*start.to_window, *beyond + platform::testing::scaled(within))
            << name << ": refused and told only after " << start.to_window->count()
            << " ms, where a small damaged file took " << beyond->count() << " ms";
    }
}

// How long the program's refusal of a small damaged file takes to show.
std::chrono::milliseconds small_refusal(const ConformanceLine& line, const std::string& file) {
    return start_over(line, file, "{\"broken\": [1, 2,").to_window.value_or(0ms);
}

// Each data file planted as `bytes` before a start: a whole copy of it is kept
// beside it and the user is told of the copy, within `within` of the start when
// that is set.
struct Planting {
    std::string what;  // how the case is named after the file, "" for the file alone
    std::string bytes;
};

void check_set_aside_at_start(const ConformanceLine& line, const std::string& check,
                              const std::vector<Planting>& plantings,
                              std::optional<std::chrono::milliseconds> within = std::nullopt) {
    Pending pending;
    if (line.data_files.empty()) GTEST_SKIP() << line.program << " reads no data file";
    if (line.refuses_unreadable_data) {
        for (const std::string& file : line.data_files) {
            std::optional<std::chrono::milliseconds> beyond;
            if (within) beyond = small_refusal(line, file);
            for (const auto& [what, bytes] : plantings) {
                const std::string name = what.empty() ? file : file + " " + what;
                SCOPED_TRACE(name);
                pending.run(line, check, name, [&] {
                    check_refused_start(line, name, file, bytes, beyond, within.value_or(0ms));
                });
            }
        }
        pending.finish();
        return;
    }
    for (const std::string& file : line.data_files)
        for (const auto& [what, bytes] : plantings) {
            const std::string name = what.empty() ? file : file + " " + what;
            SCOPED_TRACE(name);
            pending.run(line, check, name, [&] {
                ConformanceRun run(line);
                const fs::path path = run.data_folder / file;
                auto fixture = line.fixture;
                ConformanceLine broken_line = line;
                auto started = std::chrono::steady_clock::now();
                broken_line.fixture = [&](const fs::path& folder) {
                    if (fixture) fixture(folder);
                    fs::create_directories(path.parent_path());
                    std::ofstream(path, std::ios::binary) << bytes;
                    started = std::chrono::steady_clock::now();  // the program's part alone
                };
                if (!open_main(run, broken_line)) return;
                // Kept beside it under a name of its own: <file>.unreadable-<stamp>, or
                // the program's own name for such copies where its users know that one.
                // Found by its size while the program works, its bytes compared once
                // after: reading a file of the program's own bound at every poll would
                // be counted as the program's time.
                fs::path kept;
                wait_until(
                    [&] {
                        std::error_code ec;
                        for (const auto& entry : fs::directory_iterator(path.parent_path(), ec)) {
                            std::error_code size_ec;
                            if (entry.path() == path || !entry.is_regular_file(size_ec) ||
                                entry.file_size(size_ec) != bytes.size())
                                continue;
                            kept = entry.path();
                        }
                        return !kept.empty();
                    },
                    10s);
                ASSERT_FALSE(kept.empty())
                    << name << " was not kept beside it under a name of its own";
                const std::string kept_name = kept.filename().string();
                const bool told = wait_until([&] {
                    for (const auto& [text, title] : run.prompts.shown)
                        if (text.find(kept_name) != std::string::npos) return true;
                    return run.heard.heard("speak", kept_name);
                });
                const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - started);
                EXPECT_TRUE(file_bytes(kept) == bytes)
                    << name << " was kept as " << kept_name << " with other bytes";
                EXPECT_TRUE(told) << name << ": the program did not say that it kept " << kept_name
                                  << "; heard" << joined(run.heard.since_mark());
                if (within) {
                    EXPECT_LE(took, platform::testing::scaled(*within))
                        << name << ": refused and told only after " << took.count() << " ms";
                }
            });
        }
    pending.finish();
}

void check_unreadable_files(const ConformanceLine& line) {
    check_set_aside_at_start(line, "UnreadableFile", {{"", "{\"broken\": [1, 2,"}});
}

// A data file nested past any reader's depth, and one far larger than a program's
// own data, are refused as damage within two seconds: never a crash or a freeze.
void check_outsized_data_files(const ConformanceLine& line) {
    // Past the program's own bound, however high it is raised.
    std::string large = "{\"filler\": \"";
    large.append(line.data_file_max_bytes + (std::size_t(2) << 20), 'a');
    large += "\"}";
    check_set_aside_at_start(
        line, "OutsizedDataFiles",
        {{"100,000 levels deep", std::string(100'000, '[') + std::string(100'000, ']')},
         {"past its bound", std::move(large)}},
        2000ms);
}

// ---- the write road and the set-aside road ----

// Runs one save as the user starts it, until its confirmation is heard (a short
// settle for one without).
void run_save(ConformanceRun& run, const ConformanceSave& save) {
    run.heard.mark();
    save.run(run);
    if (save.success.empty()) {
        pump(300ms);
        return;
    }
    wait_until(
        [&] {
            for (const std::string& success : save.success)
                if (run.heard.heard("speak", success)) return true;
            return false;
        },
        10s);
}

// The line's data files that are regular files in the folder now.
std::vector<std::string> regular_data_files(const ConformanceLine& line, const fs::path& folder) {
    std::vector<std::string> found;
    for (const std::string& name : line.data_files) {
        std::error_code ec;
        if (fs::is_regular_file(fs::symlink_status(folder / name, ec))) found.push_back(name);
    }
    return found;
}

using PrepareFile = std::function<void(const fs::path& folder, const std::string& name)>;
using VerifyFiles = std::function<void(ConformanceRun&, const std::set<std::string>& prepared)>;

// For each save of the line (the start alone for a line without): a start with
// `prepare` run on each data file the fixture made and on those the start made,
// then the save, then `verify` on the files prepared.
void with_prepared_data_files(const ConformanceLine& line, const std::string& check,
                              const PrepareFile& prepare, const VerifyFiles& verify) {
    if (line.data_files.empty()) GTEST_SKIP() << line.program << " reads no data file";
    Pending pending;
    std::vector<const ConformanceSave*> saves;
    for (const ConformanceSave& save : line.saves) saves.push_back(&save);
    if (saves.empty()) saves.push_back(nullptr);
    for (const ConformanceSave* save : saves) {
        const std::string name = save ? save->name : "the start";
        SCOPED_TRACE(name);
        pending.run(line, check, name, [&] {
            ConformanceRun run(line);
            std::set<std::string> prepared;
            auto prepare_all = [&](const fs::path& folder) {
                for (const std::string& file : regular_data_files(line, folder))
                    if (prepared.insert(file).second) prepare(folder, file);
            };
            ConformanceLine prepared_line = line;
            prepared_line.fixture = [&](const fs::path& folder) {
                if (line.fixture) line.fixture(folder);
                prepare_all(folder);
            };
            if (!open_main(run, prepared_line)) return;
            prepare_all(run.data_folder);
            if (save) run_save(run, *save);
            verify(run, prepared);
        });
    }
    pending.finish();
}

// A data file that is a link to a file outside the data folder is never written
// through: the file it names keeps its bytes whatever the program saves.
void check_linked_data_files(const ConformanceLine& line) {
    std::map<std::string, std::string> planted;
    auto outside = [](ConformanceRun& run) {
        return run.data_folder.parent_path() / "Outside the data folder";
    };
    with_prepared_data_files(
        line, "LinkedDataFiles",
        [&](const fs::path& folder, const std::string& name) {
            // The run's data root holds the data folder: a folder beside it is outside.
            const fs::path there = folder.parent_path() / "Outside the data folder" / name;
            fs::create_directories(there.parent_path());
            fs::rename(folder / name, there);
            fs::create_symlink(there, folder / name);
            planted[name] = file_bytes(there).value_or("");
        },
        [&](ConformanceRun& run, const std::set<std::string>& linked) {
            for (const std::string& name : linked)
                EXPECT_EQ(file_bytes(outside(run) / name), planted[name])
                    << name << ": the file its link named was written through";
        });
}

// A data file only its owner may read stays so across the program's saves.
void check_private_data_files(const ConformanceLine& line) {
    with_prepared_data_files(
        line, "PrivateDataFiles",
        [](const fs::path& folder, const std::string& name) {
            fs::permissions(folder / name, fs::perms::owner_read | fs::perms::owner_write);
        },
        [](ConformanceRun& run, const std::set<std::string>& private_files) {
            for (const std::string& name : private_files) {
                std::error_code ec;
                const fs::file_status status = fs::symlink_status(run.data_folder / name, ec);
                EXPECT_TRUE(fs::is_regular_file(status)) << name << " is gone";
                EXPECT_EQ(status.permissions() & fs::perms::all,
                          fs::perms::owner_read | fs::perms::owner_write)
                    << name << " is no longer readable by its owner only";
            }
        });
}

// Files under the data folder other than `except` that hold `bytes`, by relative name.
std::vector<std::string> files_holding(const fs::path& folder, const std::string& bytes,
                                       const std::string& except) {
    std::vector<std::string> found;
    for (const auto& [name, held] : snapshot(folder))
        if (name != except && held == bytes) found.push_back(name);
    return found;
}

// Two damaged data files in a row, one per start: the copy kept of the first is
// still there, whole, beside the copy of the second.
void check_damaged_twice(const ConformanceLine& line) {
    if (line.data_files.empty()) GTEST_SKIP() << line.program << " reads no data file";
    Pending pending;
    const std::string first = "{\"the first damage\": [1, 2,", second = "{\"the second damage\": [";
    for (const std::string& file : line.data_files) {
        SCOPED_TRACE(file);
        if (line.refuses_unreadable_data) {
            // Refused twice, the second damage as the first: each left as it is.
            pending.run(line, "DamagedTwice", file, [&] {
                check_refused_start(line, file + " damaged first", file, first);
                check_refused_start(line, file + " damaged again", file, second);
            });
            continue;
        }
        pending.run(line, "DamagedTwice", file, [&] {
            // One start over damaged data, with what an earlier start kept planted too.
            auto start_over = [&](const std::string& damaged,
                                  const std::map<std::string, std::string>& earlier) {
                ConformanceRun run(line);
                ConformanceLine damaged_line = line;
                damaged_line.fixture = [&](const fs::path& folder) {
                    if (line.fixture) line.fixture(folder);
                    for (const auto& [name, bytes] : earlier) {
                        fs::create_directories((folder / name).parent_path());
                        std::ofstream(folder / name, std::ios::binary) << bytes;
                    }
                    fs::create_directories((folder / file).parent_path());
                    std::ofstream(folder / file, std::ios::binary) << damaged;
                };
                std::vector<std::string> kept;
                if (!open_main(run, damaged_line)) return kept;
                wait_until(
                    [&] { return !(kept = files_holding(run.data_folder, damaged, file)).empty(); },
                    10s);
                std::map<std::string, std::string> now;
                for (const auto& [name, bytes] : earlier)
                    now[name] = file_bytes(run.data_folder / name).value_or("(gone)");
                EXPECT_EQ(now, earlier) << "an earlier copy was replaced or lost";
                return kept;
            };
            const std::vector<std::string> kept_first = start_over(first, {});
            ASSERT_FALSE(kept_first.empty()) << file << ": no copy of the damaged file was kept";
            const std::vector<std::string> kept_second =
                start_over(second, {{kept_first.front(), first}});
            EXPECT_FALSE(kept_second.empty())
                << file << ": the second damaged file was not kept beside the first copy";
        });
    }
    pending.finish();
}

// A document opened through a link is saved to the file the link names: the link
// stays, the file keeps its owner-only mode, and no temporary is left beside it.
void check_document_through_link(const ConformanceLine& line) {
    if (!line.save_document) GTEST_SKIP() << line.program << " saves no document";
    ConformanceRun run(line);
    if (!open_main(run, line)) return;
    const fs::path folder = run.data_folder.parent_path() / "Documents";
    fs::create_directories(folder / "Real");
    const fs::path target = folder / "Real" / "letter.txt", link = folder / "letter.txt";
    const std::string before = "Dear Sam,\nthe first line.\n";
    std::ofstream(target, std::ios::binary) << before;
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(fs::path("Real") / "letter.txt", link);
    run.heard.mark();
    line.save_document(run, link);
    const bool written = wait_until([&] { return file_bytes(target) != before; }, 10s);
    EXPECT_TRUE(written) << "the file the link names was not saved; heard"
                         << joined(run.heard.since_mark());
    EXPECT_TRUE(fs::is_symlink(link)) << "the link was replaced by a file";
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write)
        << "the document is no longer readable by its owner only";
    std::vector<std::string> beside;
    for (const auto& entry : fs::directory_iterator(folder / "Real"))
        beside.push_back(entry.path().filename().string());
    EXPECT_EQ(beside, std::vector<std::string>{"letter.txt"}) << "left beside the document";
}

void check_data_location(const ConformanceLine& line) {
    Pending pending;
    if (!line.move_data) GTEST_SKIP() << line.program << " does not move its data folder";
    struct Move {
        std::string name;
        std::function<std::string(const fs::path& data)> typed;
    };
    std::vector<Move> moves = {
        {"into itself", [](const fs::path& data) { return (data / "Inside").string(); }},
    };
    if (!line.record->data_location.empty_typed_is_default)
        moves.push_back({"to an empty location", [](const fs::path&) { return std::string(); }});
    for (const Move& move : moves) {
        SCOPED_TRACE(move.name);
        pending.run(line, "DataLocation", move.name, [&] {
            ConformanceRun run(line);
            if (!open_main(run, line)) return;
            wxWeakRef<wxTopLevelWindow> main(run.main);
            const fs::path pointer = line.pointer_file
                                         ? line.pointer_file()
                                         : pointer_file_path(line.record->data_location);
            const auto pointer_before = file_bytes(pointer);
            const fs::path inside = run.data_folder / "Inside";
            const size_t boxes = run.prompts.shown.size();
            const fs::path relative_target = fs::current_path() / "QuilmoData";
            const bool relative_there = fs::exists(relative_target);
            line.move_data(run, move.typed(run.data_folder));
            const bool refused = wait_until([&] {
                for (size_t i = boxes; i < run.prompts.shown.size(); ++i)
                    if (run.prompts.shown_kinds[i] == MessageKind::Error) return true;
                return false;
            });
            EXPECT_TRUE(refused) << "moving the data " << move.name << " was not refused";
            EXPECT_EQ(file_bytes(pointer), pointer_before) << "the pointer file changed";
            EXPECT_EQ(differences({}, snapshot(inside)), "") << "data was copied into itself";
            EXPECT_EQ(fs::exists(relative_target), relative_there)
                << "a data folder was made in the working folder";
            EXPECT_TRUE(main) << "the program ended";
            // A pointer written in spite of the refusal must not move the next run's data.
            if (file_bytes(pointer) != pointer_before) {
                std::error_code ec;
                if (pointer_before)
                    std::ofstream(pointer, std::ios::binary) << *pointer_before;
                else
                    fs::remove(pointer, ec);
            }
        });
    }
    pending.finish();
}

void check_palette(const ConformanceLine& line) {
    if (!line.palette) GTEST_SKIP() << line.program << " has no Command Centre";
    const ConformancePalette& palette = *line.palette;
    const CommandCentreSpec& spec = palette.spec();
    ConformanceRun run(line);
    if (!open_main(run, line)) return;
    const std::vector<CommandDefinition> table = palette.table(run);
    for (const auto& match : palette.matches) {
        std::vector<std::string> lines;
        for (size_t row :
             matching_commands(table, match.typed, spec.rules.match, spec.rules.blank_lists_all))
            lines.push_back(command_line_text(table[row]));
        EXPECT_EQ(lines, match.lines) << "typed \"" << match.typed << "\"";
    }
    for (const auto& enter : palette.enters) {
        const EnterChoice got =
            choose_on_enter(spec.rules, enter.source, enter.field, enter.listed, enter.selected);
        EXPECT_EQ(got.kind, enter.kind) << enter.name;
        if (got.kind == EnterChoice::Run) {
            EXPECT_EQ(got.row, enter.row) << enter.name;
        }
    }
    for (const auto& where : palette.where_am_i)
        EXPECT_EQ(palette_where_am_i(spec.texts.where_am_i, where.state), where.sentence);
}

// Enter on a row of each list of the main window does something the user meets:
// something heard, a window or a box. Pressed through the desktop, so a list that
// swallows Enter (GTK's list box reports it as a double click) shows here.
void check_list_enter(const ConformanceLine& line) {
    ConformanceRun run(line);
    if (!open_main(run, line)) return;
    wxWeakRef<wxTopLevelWindow> main(run.main);
    std::vector<wxWindow*> found;
    collect_controls(
        run.main, run.main,
        [](wxWindow* w) {
            return w->IsEnabled() &&
                   (dynamic_cast<wxListBox*>(w) || dynamic_cast<wxDataViewListCtrl*>(w));
        },
        found);
    std::vector<wxWeakRef<wxWindow>> lists(found.begin(), found.end());
    auto dialogs = std::make_shared<int>(0);
    for (const wxWeakRef<wxWindow>& list : lists) {
        if (!main || !list || !list->IsShownOnScreen() || list_rows(list) < 1 ||
            line.lists_without_enter.count(platform::accessible_name(list).utf8_string()))
            continue;
        const std::string what = describe(list);
        select_first_row(list);
        if (!focus_on(main, list)) continue;
        pump(300ms);  // the row's own reading, before the mark
        run.heard.mark();
        const size_t boxes = run.prompts.shown.size();
        const int dialogs_before = *dialogs;
        run.in_next_dialog([dialogs](wxDialog& dialog) {
            ++*dialogs;
            close_window(&dialog);
        });
        const auto before = shown_top_levels();
        send_keys("Return");
        const bool answered = wait_until(
            [&] {
                return !main || !run.heard.since_mark().empty() ||
                       run.prompts.shown.size() > boxes || *dialogs > dialogs_before ||
                       new_top_level(before);
            },
            5s);
        EXPECT_TRUE(answered) << "Enter on the first row of " << what
                              << " did nothing: nothing heard, no window, no box";
        while (main)
            if (wxTopLevelWindow* top = new_top_level(before); top && top != main) {
                close_window(top);
                pump(100ms);
            } else {
                break;
            }
    }
}

// What a line declares the program does not do (move its data, save) is checked
// against what the program offers: its Command Centre's commands and its menus.
void check_declared_roads(const ConformanceLine& line) {
    ConformanceRun run(line);
    if (!open_main(run, line)) return;
    std::vector<std::string> offered;
    if (line.palette)
        for (const CommandDefinition& command : line.palette->table(run))
            offered.push_back(command.name);
    std::function<void(wxMenu*)> walk = [&](wxMenu* menu) {
        for (wxMenuItem* item : menu->GetMenuItems()) {
            if (item->IsSeparator()) continue;
            if (item->IsSubMenu()) walk(item->GetSubMenu());
            offered.push_back(item->GetItemLabelText().utf8_string());
        }
    };
    if (auto* frame = dynamic_cast<wxFrame*>(run.main); frame && frame->GetMenuBar())
        for (size_t i = 0; i < frame->GetMenuBar()->GetMenuCount(); ++i)
            walk(frame->GetMenuBar()->GetMenu(i));
    auto folded = [](const std::string& text) { return base::to_lower_ascii(text); };
    for (const std::string& name : offered) {
        const std::string text = folded(name);
        if (!line.move_data && (text.find("data location") != std::string::npos ||
                                text.find("data folder") != std::string::npos))
            ADD_FAILURE() << line.program << " declares no data move, but offers \"" << name
                          << "\"";
        if (!line.save_document && line.saves.empty() &&
            (text == "save" || text.rfind("save ", 0) == 0 || text.rfind("save...", 0) == 0))
            ADD_FAILURE() << line.program << " declares no save, but offers \"" << name << "\"";
    }
}

// The key as xdotool names it ("ctrl+shift+i", "F5"); empty for one it cannot press.
std::string xdotool_keys(const Key& key) {
    std::string name;
    const int code = key.code;
    if (code >= 'A' && code <= 'Z')
        name = std::string(1, static_cast<char>(code - 'A' + 'a'));
    else if (code >= '0' && code <= '9')
        name = std::string(1, static_cast<char>(code));
    else if (code >= WXK_F1 && code <= WXK_F24)
        name = "F" + std::to_string(code - WXK_F1 + 1);
    else {
        static const std::map<int, std::string> named = {
            {',', "comma"},         {'.', "period"},         {'/', "slash"},
            {'\\', "backslash"},    {';', "semicolon"},      {'-', "minus"},
            {'+', "plus"},          {'=', "equal"},          {WXK_SPACE, "space"},
            {WXK_RETURN, "Return"}, {WXK_ESCAPE, "Escape"},  {WXK_DELETE, "Delete"},
            {WXK_INSERT, "Insert"}, {WXK_BACK, "BackSpace"}, {WXK_TAB, "Tab"},
            {WXK_HOME, "Home"},     {WXK_END, "End"},        {WXK_PAGEUP, "Prior"},
            {WXK_PAGEDOWN, "Next"}, {WXK_UP, "Up"},          {WXK_DOWN, "Down"},
            {WXK_LEFT, "Left"},     {WXK_RIGHT, "Right"},
        };
        const auto it = named.find(code);
        if (it == named.end()) return "";
        name = it->second;
    }
    std::string keys;
    if (key.modifiers & wxMOD_CONTROL) keys += "ctrl+";
    if (key.modifiers & wxMOD_ALT) keys += "alt+";
    if (key.modifiers & wxMOD_SHIFT) keys += "shift+";
    return keys + name;
}

// The keys a table's shortcut names, each with its text: one, or each of
// "Control+F6 or Control+Tab".
std::vector<std::pair<std::string, Key>> shortcut_keys(const std::string& shortcut) {
    std::vector<std::pair<std::string, Key>> keys;
    size_t from = 0;
    while (true) {
        const size_t at = shortcut.find(" or ", from);
        const std::string text =
            base::trim(shortcut.substr(from, at == std::string::npos ? at : at - from));
        if (const auto key = parse_shortcut(text)) keys.emplace_back(text, *key);
        if (at == std::string::npos) break;
        from = at + 4;
    }
    return keys;
}

// The boxes, questions and choosers the program has asked for.
size_t prompts_made(const RecordingPrompts& p) {
    return p.shown.size() + p.asked.size() + p.text_requests.size() + p.choice_requests.size() +
           p.open_requests.size() + p.save_requests.size() + p.folder_requests.size();
}

// Whether a reading is of a focus move or a window brought to the front. The reader
// may log such a reading well after the move on a loaded machine, after the next key
// was pressed: of the check's own move to the start control, or of the screen the
// last key showed. A move the key makes is seen in the program, as it makes it.
bool moves_focus(const Heard& h) {
    return h.kind == "read" && (h.event == "focus" || h.event == "window");
}

// The controls the program puts the focus on, seen as it does so.
class FocusMoves : public wxEventFilter {
  public:
    FocusMoves() { wxEvtHandler::AddFilter(this); }
    ~FocusMoves() override { wxEvtHandler::RemoveFilter(this); }
    FocusMoves(const FocusMoves&) = delete;
    FocusMoves& operator=(const FocusMoves&) = delete;
    int FilterEvent(wxEvent& event) override {
        if (event.GetEventType() != wxEVT_SET_FOCUS) return Event_Skip;
        if (auto* window = dynamic_cast<wxWindow*>(event.GetEventObject()))
            moves_.emplace_back(window);
        return Event_Skip;
    }
    void forget() { moves_.clear(); }
    /// Whether the focus went to anything but `start` since the last forget(), or is
    /// elsewhere now (the toolkit tells of no move into some controls, a choice among
    /// them): a window since destroyed was not `start`.
    bool left(wxWindow* start) const {
        for (const wxWeakRef<wxWindow>& moved : moves_)
            if (!moved || elsewhere(moved.get(), start)) return true;
        wxWindow* now = wxWindow::FindFocus();
        return now && elsewhere(now, start);
    }

  private:
    // A part of a control is the control; a control on a page of a book, or in a
    // panel, is another one.
    static bool elsewhere(wxWindow* w, wxWindow* start) {
        if (!dynamic_cast<wxBookCtrlBase*>(start) && !dynamic_cast<wxPanel*>(start))
            while (w && w != start) w = w->GetParent();
        return w != start;
    }
    std::vector<wxWeakRef<wxWindow>> moves_;
};

// Every key of the Command Centre's table (each of "A or B"), pressed through the
// desktop in one start of the program, from the control the main window first focused
// or the one the line's key_start shows for it, is answered: something heard, a
// window, a box or a question (answered No, so that the keys after it meet the same
// data). Whatever opened is closed before the next key.
// The command table's keys are pressed in halves, each a test of its own: whole, the
// media centre's took over 30 s.
constexpr int command_key_parts = 2;

void check_command_keys(const ConformanceLine& line, int part) {
    if (auto all = line.keys_not_pressed.find("*"); all != line.keys_not_pressed.end())
        GTEST_SKIP() << "no key of the table is pressed: " << all->second;
    Pending pending;
    ConformanceRun run(line);
    if (!open_main(run, line)) return;
    run.prompts.answer_all(false);
    wxWeakRef<wxTopLevelWindow> main(run.main);
    pump(200ms);
    wxWeakRef<wxWindow> home(focused_control_of(run.main));
    // Where a key is pressed: the first focus (or the control the line shows for it),
    // unless that control needs the key for itself (Delete in a field); then, for a
    // key left unanswered there (a focus move to where it already is), a control of
    // another kind in the same window, a list or a button before a field.
    auto starts_for = [&](wxWindow* first, wxWindow* window, const Key& key) {
        std::vector<wxWeakRef<wxWindow>> starts;
        if (first && !focused_control_needs(first, key)) starts.emplace_back(first);
        std::vector<wxWindow*> others;
        for (wxWindow* control : focusable_controls(window))
            if (control != first && !focused_control_needs(control, key) &&
                (!first || control->GetClassInfo() != first->GetClassInfo()))
                others.push_back(control);
        std::stable_partition(others.begin(), others.end(),
                              [](wxWindow* w) { return !dynamic_cast<wxTextCtrl*>(w); });
        for (wxWindow* other : others)
            if (starts.size() < 2) starts.emplace_back(other);
        return starts;
    };
    UnexpectedDialogs dialogs(run.main, 100);
    // A menu a key opens runs its own loop until it is closed: Escape closes it again.
    auto menus = std::make_shared<int>(0);
    auto menu_open = std::make_shared<bool>(false);
    auto on_menu_open = [menus, menu_open](wxMenuEvent& event) {
        ++*menus;
        *menu_open = true;
        event.Skip();
    };
    main->Bind(wxEVT_MENU_OPEN, on_menu_open);
    Poller menu_closer(
        [menu_open] {
            if (std::exchange(*menu_open, false)) send_keys("Escape");
            return false;
        },
        {}, 600s);
    std::set<std::pair<std::string, wxWindow*>> pressed;  // a key, where (nullptr: the first focus)
    FocusMoves focus_moves;
    std::vector<std::string> unanswered;  // where a key went unanswered, and what was there
    // A close goes through the window manager and ends the window a moment later.
    auto ended = [&](const std::string& after) {
        if (main && !main->IsBeingDeleted() && main->IsShown()) return false;
        ADD_FAILURE() << after << " ended the program: the line names such keys with the reason";
        return true;
    };
    // One press from `start`, in its window; whatever it opened is closed again.
    auto answered_from = [&](wxWindow* start, const std::string& keys) {
        auto* window = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(start));
        if (!window) return false;
        // A list's commands act on its row: one is under the cursor, as the user has it.
        if (auto* box = dynamic_cast<wxListBox*>(start);
            box && box->GetCount() && box->GetSelection() == wxNOT_FOUND)
            select_first_row(box);
        if (auto* view = dynamic_cast<wxDataViewListCtrl*>(start);
            view && view->GetItemCount() && view->GetSelectedRow() == wxNOT_FOUND)
            select_first_row(view);
        if (!focus_on(window, start)) {
            unanswered.push_back(describe(start) + ", which did not take the focus");
            return false;
        }
        run.heard.settle(150ms, 2s);
        run.heard.mark();
        focus_moves.forget();
        dialogs.take();
        const size_t boxes = prompts_made(run.prompts);
        const int menus_before = *menus;
        const auto before = shown_top_levels();
        bool opened = false;
        send_keys(keys);
        const bool answered = wait_until(
            [&] {
                if (!dialogs.take().empty()) opened = true;
                for (const Heard& h : run.heard.since_mark())
                    if (!h.text.empty() && !moves_focus(h)) return true;
                return !main || opened || *menus > menus_before ||
                       prompts_made(run.prompts) > boxes || new_top_level(before) ||
                       focus_moves.left(start);
            },
            2s);
        if (!answered) {
            std::vector<std::string> heard;
            for (const Heard& h : run.heard.since_mark())
                if (!h.text.empty()) heard.push_back(h.kind + " " + h.event + ": " + h.text);
            unanswered.push_back(describe(start) + ", the focus then on " +
                                 describe_window(wxWindow::FindFocus()) + ", heard " +
                                 (heard.empty() ? "nothing" : HeardLog::joined(heard)));
        }
        while (main)
            if (wxTopLevelWindow* top = new_top_level(before);
                top && top != main && top != window) {
                close_window(top);
                pump(100ms);
            } else {
                break;
            }
        // A screen the key showed in place of the first one: Escape goes back. Where
        // it does not (a new document's page), the next keys start from what is shown.
        if (main && home && !visible_in(home, main)) {
            send_keys("Escape");
            if (!wait_until([&] { return !main || !home || visible_in(home, main); }, 2s) && main)
                home = focused_control_of(main);
        }
        return answered;
    };
    std::string last;
    const auto table = line.palette->table(run);
    const size_t per_part = (table.size() + command_key_parts - 1) / command_key_parts;
    for (size_t i = 0; i < table.size(); ++i) {
        const CommandDefinition& command = table[i];
        if (part && i / per_part != static_cast<size_t>(part - 1)) continue;
        if (line.keys_not_pressed.count(command.name) ||
            line.keys_not_pressed.count(command.shortcut))
            continue;
        const auto named = shortcut_keys(command.shortcut);
        for (const auto& [text, key] : named) {
            const std::string keys = xdotool_keys(key);
            if (keys.empty() || line.keys_not_pressed.count(text)) continue;
            if (!last.empty() && ended(last)) return;
            wxWeakRef<wxWindow> own(line.key_start ? line.key_start(run, command) : nullptr);
            if (!pressed.insert({keys, own.get()}).second) continue;
            last = (named.size() > 1 ? keys + " of " : "") + command.shortcut + " (" +
                   command.name + ")";
            unanswered.clear();
            bool answered = false;
            const auto starts =
                own ? starts_for(own, wxGetTopLevelParent(own), key) : starts_for(home, main, key);
            for (const wxWeakRef<wxWindow>& start : starts) {
                if (!start || !main || main->IsBeingDeleted()) break;
                if ((answered = answered_from(start, keys))) break;
            }
            if (!main || main->IsBeingDeleted()) continue;
            pending.run(line, "CommandKeys", command.name, [&] {
                EXPECT_TRUE(answered)
                    << last << " was not answered: nothing heard, no window, no box"
                    << " (pressed in " << base::join(unanswered, "; then in ") << ")";
            });
        }
    }
    if (!last.empty()) {
        pump(300ms);
        ended(last);
    }
    pending.finish();
}

// Every row of the main window's menu bar has a handler bound for it.
void check_menu_handlers(const ConformanceLine& line) {
    ConformanceRun run(line);
    if (!open_main(run, line)) return;
    const auto rows = menu_rows_without_handler(dynamic_cast<wxFrame*>(run.main));
    EXPECT_TRUE(rows.empty()) << "menu rows without a handler of their own: "
                              << base::join(rows, ", ");
}

// A private data root per run, so that each check starts on the line's fixture.
// A folder of its own each run: one a killed run left (made immutable by a
// read-only check, say) under a name a later process's id would give again
// cannot be removed, and failed that process's every check.
fs::path fresh_data_root() {
    std::string pattern = (fs::temp_directory_path() / "quilmo-conformance-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a conformance folder in " +
                                 fs::temp_directory_path().string());
    return pattern;
}

}  // namespace

void on_every_page(WindowCheckContext& c, const std::function<void()>& check) {
    check();
    std::vector<wxWindow*> books;
    collect_controls(
        c.window, c.window, [](wxWindow* w) { return dynamic_cast<wxNotebook*>(w) != nullptr; },
        books);
    for (wxWindow* found : books) {
        auto* book = static_cast<wxNotebook*>(found);
        const int first = book->GetSelection();
        for (size_t page = 0; page < book->GetPageCount(); ++page) {
            if (static_cast<int>(page) == first) continue;
            book->SetSelection(page);
            pump(std::chrono::milliseconds(100));
            SCOPED_TRACE("page " + book->GetPageText(page).utf8_string());
            check();
        }
        if (first != wxNOT_FOUND) book->SetSelection(static_cast<size_t>(first));
    }
}

// ---- ConformanceRun ----

struct ConformanceRun::Waiter {
    std::set<wxWindow*> before;
    std::function<void(wxDialog&)> act;
    std::unique_ptr<Poller> poller;
    // When the dialog was first seen shown but not yet in its modal loop.
    std::optional<std::chrono::steady_clock::time_point> seen_before_its_loop;
};

namespace {

// A modal dialog nothing of the run ends holds the test in its loop until ctest
// kills it (600 s, and as long again on the second try): past 90 s it fails the
// test, named, and is ended.
class ModalWatchdog : public wxTimer {
  public:
    ModalWatchdog() { Start(500); }

  private:
    void Notify() override {
        wxDialog* top = nullptr;
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsModal())
                top = dialog;
        const auto now = std::chrono::steady_clock::now();
        if (top != watched_.get()) {
            watched_ = top;
            since_ = now;
            return;
        }
        if (!top || now - since_ < platform::testing::scaled(std::chrono::seconds(90))) return;
        ADD_FAILURE() << "the dialog \"" << top->GetTitle().utf8_string()
                      << "\" stayed open 90 s with nothing of the test to end it, and was ended";
        watched_ = nullptr;
        top->EndModal(wxID_CANCEL);
    }
    wxWeakRef<wxDialog> watched_;
    std::chrono::steady_clock::time_point since_;
};

}  // namespace

ConformanceRun::ConformanceRun(const ConformanceLine& line) {
    print_wx_asserts();
    keep.push_back(std::make_shared<ModalWatchdog>());
    root_ = fresh_data_root();
    ::setenv("QUILMO_DATA_ROOT", root_.c_str(), 1);
    // Whatever the program writes to a relative path stays in the run's folder.
    working_folder_before_ = fs::current_path();
    fs::create_directories(root_ / "Working folder");
    fs::current_path(root_ / "Working folder");
    before_ = shown_top_levels();
    for (wxWindow* w : wxTopLevelWindows) before_.insert(w);
    set_program_context(*line.record, {});
    data_folder = default_data_folder(line.record->data_location);
    // A program without a data folder of its own keeps its files in a folder it is given.
    if (line.record->data_location.default_data_dir_windows.empty())
        data_folder = root_ / line.program;
    // A program that names its folder itself says where (under the run's data root).
    if (line.data_folder) data_folder = line.data_folder();
    fs::create_directories(data_folder);
    set_program_data_folder(data_folder);
    prompts.answer_all(true);
}

ConformanceRun::~ConformanceRun() {
    waiters_.clear();
    // Every window the run opened goes, the main window last.
    for (int round = 0; round < 3; ++round) {
        std::vector<wxWindow*> left;
        for (wxWindow* w : wxTopLevelWindows)
            if (!before_.count(w) && !w->IsBeingDeleted()) left.push_back(w);
        if (left.empty()) break;
        for (wxWindow* w : left) {
            if (auto* dialog = dynamic_cast<wxDialog*>(w); dialog && dialog->IsModal())
                dialog->EndModal(wxID_CANCEL);
            w->Destroy();
        }
        pump(50ms);
    }
    std::error_code ec;
    fs::current_path(working_folder_before_, ec);
    fs::remove_all(root_, ec);
}

void ConformanceRun::in_next_dialog(std::function<void(wxDialog&)> act) {
    auto waiter = std::make_unique<Waiter>();
    waiter->before = shown_top_levels();
    waiter->act = std::move(act);
    Waiter* w = waiter.get();
    w->poller = std::make_unique<Poller>(
        [w] {
            wxDialog* dialog = new_dialog(w->before);
            if (!dialog) return false;
            // ShowModal shows its dialog before its loop runs (the window manager may
            // map it later still): ended in between, the dialog takes no notice, and
            // the loop then waits for good. A dialog shown without a loop of its own
            // is acted on a moment later.
            if (!dialog->IsModal()) {
                const auto now = std::chrono::steady_clock::now();
                if (!w->seen_before_its_loop) w->seen_before_its_loop = now;
                if (now - *w->seen_before_its_loop < std::chrono::seconds(2)) return false;
            }
            wxWeakRef<wxDialog> alive(dialog);
            w->act(*dialog);
            // A dialog its act left up would hold the run in its modal loop.
            if (alive && alive->IsShown()) {
                ADD_FAILURE() << "the dialog \"" << alive->GetTitle().utf8_string()
                              << "\" stayed up after what was done in it";
                close_window(alive);
            }
            return true;
        },
        [w] {
            if (wxDialog* dialog = new_dialog(w->before)) close_window(dialog);
        },
        20s);
    waiters_.push_back(std::move(waiter));
}

PaletteState palette_state(PaletteFocus focus, std::string text, size_t listed,
                           std::optional<size_t> selected, std::string name, std::string line,
                           std::string control) {
    PaletteState s;
    s.focus = focus;
    s.field_text = std::move(text);
    s.listed = listed;
    s.selected = selected;
    s.selected_name = std::move(name);
    s.selected_line = std::move(line);
    s.control_name = std::move(control);
    return s;
}

void keys_to(wxTopLevelWindow* window, wxWindow* focus, const std::string& keys) {
    if (focus)
        focus_on(window, focus);
    else
        bring_to_front(window);
    // Sent before this returns, so that a later step never meets a key still on its way.
    platform::testing::run("xdotool key --clearmodifiers " + keys + " 2>&1");
    pump(std::chrono::milliseconds(50));
}

void press(wxWindow* button) {
    if (!button) return;
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

wxWindow* control_named(wxWindow* window, const std::string& name) {
    for (wxWindow* child : window->GetChildren()) {
        if (child->IsTopLevel()) continue;
        if (!child->IsShown()) continue;
        // A label carries its control's name too.
        if (!dynamic_cast<wxStaticText*>(child) &&
            platform::accessible_name(child).utf8_string() == name)
            return child;
        if (wxWindow* inner = control_named(child, name)) return inner;
    }
    return nullptr;
}

// ---- the suite ----

const std::vector<std::pair<std::string, WindowCheck>>& window_checks() {
    static const std::vector<std::pair<std::string, WindowCheck>> checks = {
        {"Names", check_names},
        {"HelpKey", check_help_key},
        {"AccessKeys", check_access_keys},
        {"DefaultButton", check_default_button},
        // It may close the dialog: a test of its own.
        {"Enter", check_enter},
        {"Lists", check_lists},
        {"DialogRole", check_dialog_role},
        {"RadioGroups", check_radio_groups},
        // Last: it closes the dialog.
        {"Escape", check_escape},
    };
    return checks;
}

const std::vector<std::pair<std::string, std::function<void(const ConformanceLine&)>>>&
line_checks() {
    static const std::vector<std::pair<std::string, std::function<void(const ConformanceLine&)>>>
        checks = {
            {"ReadOnlySaves", check_read_only_saves},
            {"ConfirmationsWhole", check_confirmations_whole},
            {"FailedSaveKept", check_failed_saves_kept},
            {"NoCriticals", check_no_criticals},
            {"UnreadableFile", check_unreadable_files},
            {"DataLocation", check_data_location},
            {"Palette", check_palette},
            {"LinkedDataFiles", check_linked_data_files},
            {"PrivateDataFiles", check_private_data_files},
            {"DamagedTwice", check_damaged_twice},
            {"DocumentThroughLink", check_document_through_link},
            {"OutsizedDataFiles", check_outsized_data_files},
            {"DeclaredRoads", check_declared_roads},
            {"ListEnter", check_list_enter},
            {"MenuHandlers", check_menu_handlers},
            {"StoppedOperations", check_stopped_operations},
            {"FullDiskOperations", check_operations_on_a_full_disk},
        };
    return checks;
}

// Whether a line check has anything to check on the line: one without is no case
// of it (DeclaredRoads holds the line to what it declares).
bool applies(const ConformanceLine& line, const std::string& check) {
    static const std::set<std::string> on_saves = {"ReadOnlySaves", "ConfirmationsWhole"};
    static const std::set<std::string> on_data_files = {"UnreadableFile", "LinkedDataFiles",
                                                        "PrivateDataFiles", "DamagedTwice",
                                                        "OutsizedDataFiles"};
    if (on_saves.count(check)) return !line.saves.empty();
    if (check == "FailedSaveKept")
        return (line.failed_saves_told_once || line.failed_saves_kept) && !line.saves.empty();
    if (on_data_files.count(check)) return !line.data_files.empty();
    if (check == "DataLocation") return bool(line.move_data);
    if (check == "Palette" || check == "CommandKeys") return line.palette.has_value();
    if (check == "DocumentThroughLink") return bool(line.save_document);
    if (check == "StoppedOperations" || check == "FullDiskOperations")
        return !line.operations.empty();
    return true;
}

std::vector<ConformanceCase> conformance_cases(const ConformanceLine& line) {
    std::vector<ConformanceCase> cases;
    // A check over the windows is split into parts on a long line.
    const auto over_windows = [&](const std::string& name) {
        const int parts = window_parts(line, name);
        if (parts == 1) return cases.push_back({&line, name});
        for (int part = 1; part <= parts; ++part) cases.push_back({&line, name, part});
    };
    for (const auto& [name, check] : window_checks()) over_windows(name);
    for (const auto& [name, check] : line_checks())
        if (applies(line, name)) cases.push_back({&line, name});
    over_windows("FirstFocus");
    if (applies(line, "CommandKeys"))
        for (int part = 1; part <= command_key_parts; ++part)
            cases.push_back({&line, "CommandKeys", part});
    // Run on desktops with Orca only (their own ctest tests, label orca); skipped
    // on any other.
    for (size_t part = 1; part <= orca_parts(line).size(); ++part)
        cases.push_back({&line, "HeardByOrca", static_cast<int>(part)});
    return cases;
}

void PrintTo(const ConformanceCase& c, std::ostream* out) {
    *out << c.line->program << " " << c.check;
    if (c.part) *out << " " << c.part;
}

// Runs one check of a line.
void run_case(const ConformanceCase& c) {
    const ConformanceLine& line = *c.line;
    std::function<void()> body;
    for (const auto& [name, check] : window_checks())
        if (name == c.check)
            body = [&line, name = name, check = check, part = c.part] {
                run_window_check(line, name, check, part);
            };
    for (const auto& [name, check] : line_checks())
        if (name == c.check) body = [&line, check = check] { check(line); };
    if (c.check == "FirstFocus") body = [&line, part = c.part] { check_first_focus(line, part); };
    if (c.check == "CommandKeys") body = [&line, part = c.part] { check_command_keys(line, part); };
    if (c.check == "HeardByOrca")
        body = [&line, part = c.part] { check_heard_by_orca(line, part); };
    if (!body) FAIL() << "no check named " << c.check;
    if (!line.pending.count(c.check)) return body();
    Pending pending;
    pending.run(line, c.check, "", body);
    pending.finish();
}

std::string conformance_case_name(const ::testing::TestParamInfo<ConformanceCase>& info) {
    return info.param.part ? info.param.check + std::to_string(info.param.part) : info.param.check;
}

}  // namespace quilmo::shell::testing

TEST_P(Conformance, Holds) { quilmo::shell::testing::run_case(GetParam()); }
