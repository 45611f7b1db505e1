/*
 * Parses one command, runs it against the bookmark store and the desktop, and gives an exit code.
 * Messages go through say, which speaks or else prints, while longer findings go into report
 * files. The command functions read the slots afresh, and those that change them write the whole
 * set back. Going to a bookmark is the longest path: find the window, let force_foreground try
 * ever stronger steps, then judge the result separately. Speech, streams, clock and sleep come
 * from the RunContext, so the waits depend on its functions working together.
 */
#include "utilities/quilmo_window_bookmarks/command_line.h"

#include <algorithm>
#include <iostream>
#include <thread>

#include <quilmo/platform/keyboard.h>
#include <quilmo/platform/windows.h>

#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "shell/data_files.h"
#include "shell/speech.h"

using nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace quilmo::window_bookmarks {

namespace {

const char* const USAGE =
    "usage: QuilmoWindowBookmarks [-h] (--save N | --goto N | --clear N | --list | --diagnose "
    "TEXT)";

// Prints the message when the context has no speech function or when that function returns false,
// so a run without a screen reader still tells its outcome.
void say(const RunContext& c, const std::string& message) {
    if (!c.speak || !c.speak(message)) *c.out << message << "\n";
}

std::string json_text(const ordered_json& value) {
    base::JsonWriteOptions options;
    options.indent = 2;
    options.ensure_ascii = true;
    return base::to_python_json(value, options);
}

/// Writes a report with CR LF line ends; false (and said) when it could not be.
bool write_report(const RunContext& c, const char* name, const std::vector<std::string>& lines) {
    std::string text;
    // An entry can hold several lines, as the indented text from json_text does, so its inner line
    // ends are converted as well.
    for (const auto& line : lines) text += base::replace_all(line, "\n", "\r\n") + "\r\n";
    std::error_code ec;
    std::filesystem::create_directories(data_folder(), ec);
    shell::SaveResult saved = shell::write_data_file(data_folder() / name, text);
    if (saved) return true;
    say(c, std::string(name) + " could not be written. " + saved.reason());
    return false;
}

// The closing empty line separates one window from the next in a report.
void window_lines(std::vector<std::string>& lines, const WindowBookmark& w) {
    lines.push_back("Title: " + w.title);
    lines.push_back("Process: " + w.process_name);
    lines.push_back("PID: " + std::to_string(w.process_id));
    lines.push_back("Class: " + w.class_name);
    lines.push_back("HWND: " + std::to_string(w.hwnd));
    lines.push_back("");
}

// The routine's steps wait for the target's own window: another window of its
// program already in front would pass the looser test before anything was tried.
// That test decides only at the end (goto_slot).
bool wait_for_focus(const WindowBookmark& target, std::chrono::milliseconds limit,
                    const RunContext& c) {
    // Tests before it sleeps, so a window already in front costs no wait. A limit of 150 ms tests
    // at about 0, 50 and 100 ms, and the return line tests once more after the limit. The
    // context's now must advance while its sleep runs, or the loop does not end.
    const auto end = c.now() + limit;
    while (c.now() < end) {
        if (platform::foreground_window() == target.hwnd) return true;
        c.sleep(50ms);
    }
    return platform::foreground_window() == target.hwnd;
}

// The bookmarks, telling first of a damaged file that was set aside.
BookmarkSlots read_bookmarks(const RunContext& c) {
    std::string notice;
    BookmarkSlots slots = load_bookmarks(&notice);
    if (!notice.empty()) say(c, notice);
    return slots;
}

// Shares exit code 2 with a bookmark whose window was not found; the usage text on the error
// stream tells the two apart.
int refuse(const RunContext& c, const std::string& error) {
    *c.err << USAGE << "\nQuilmoWindowBookmarks: error: " << error << "\n";
    return EXIT_NOT_FOUND;
}

// The active window is taken before the file is read or anything is spoken. With no titled window
// in front, the stored bookmark stays untouched.
int save_slot(const std::string& slot, const RunContext& c) {
    const auto window = foreground_window();
    if (!window) {
        say(c, "Could not save bookmark " + slot + ". No active window was found.");
        return EXIT_NOTHING;
    }
    // The file is written whole, so the other slots must be read first to be kept. After a damaged
    // file was set aside, the new file holds this slot alone.
    BookmarkSlots slots = read_bookmarks(c);
    set_slot(slots, slot, window->to_json());
    std::string reason;
    if (!save_bookmarks(slots, &reason)) {
        say(c, "Could not save bookmark " + slot + ". " + reason);
        return EXIT_NOT_WRITTEN;
    }
    say(c, "Bookmark " + slot + " saved: " + window->title);
    return EXIT_DONE;
}

// The pointer leads into `slots` and holds only while that list lives unchanged. A null pointer
// means the slot is absent.
const ordered_json* slot_value(const BookmarkSlots& slots, const std::string& slot) {
    for (const auto& [key, value] : slots)
        if (key == slot) return &value;
    return nullptr;
}

int goto_slot(const std::string& slot, const RunContext& c) {
    const BookmarkSlots slots = read_bookmarks(c);
    const ordered_json* stored = slot_value(slots, slot);
    // An absent slot, a value that is no object and an empty object are all told as never saved.
    if (!stored || !stored->is_object() || stored->empty()) {
        say(c, "Bookmark " + slot + " has not been saved.");
        return EXIT_NOTHING;
    }
    const WindowBookmark bookmark = WindowBookmark::from_json(*stored);
    // A blank title matches nothing for certain, and any window by chance.
    if (base::python_strip(bookmark.title).empty()) {
        say(c, "Bookmark " + slot + " has not been saved.");
        return EXIT_NOTHING;
    }
    const auto found = find_matching_window(bookmark);
    if (!found) {
        std::vector<std::string> lines{
            std::string(PROGRAM_TITLE) + " failed lookup for bookmark " + slot,
            "",
            "Saved bookmark:",
            json_text(*stored),
            "",
            "Best visible window candidates:"};
        std::vector<std::pair<int, WindowBookmark>> scored;
        // The windows are listed anew, so the report shows the desktop just after the failed
        // search, and may differ slightly from what was searched.
        for (auto& w : enum_windows()) scored.emplace_back(window_score(bookmark, w), w);
        // Highest score first; the stable sort leaves equal scores in the order of the listing.
        // The report then keeps at most 30.
        std::stable_sort(scored.begin(), scored.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        if (scored.size() > 30) scored.resize(30);
        for (const auto& [score, w] : scored) {
            lines.push_back("Score: " + std::to_string(score));
            window_lines(lines, w);
        }
        // write_report has already told of its failure, so the message below is skipped and exit
        // code 4 takes precedence over the failed lookup.
        if (!write_report(c, FAILURE_REPORT, lines)) return EXIT_NOT_WRITTEN;
        say(c, "Bookmark " + slot + " was not found.");
        return EXIT_NOT_FOUND;
    }
    std::vector<std::string> attempts;
    try {
        // The returned steps say what was tried and not whether it worked; they end up only in the
        // focus report.
        attempts = force_foreground(*found, c);
    } catch (const std::exception& e) {
        // The exception loses the steps gathered so far, so the list starts again with its text.
        // One plain activation is still tried, and a second failure is recorded instead of ending
        // the run.
        attempts = {std::string("focus routine failed: ") + e.what()};
        try {
            platform::raise_and_activate(found->hwnd);
            attempts.push_back("emergency SetForegroundWindow");
        } catch (const std::exception& again) {
            attempts.push_back(std::string("emergency SetForegroundWindow failed: ") +
                               again.what());
        }
    }
    // Here the looser test decides, even after an exception. If another window of the same program
    // and class came to the front, such as a dialog with its own title, the command counts as
    // done.
    if (!focus_matches_target(*found)) {
        std::vector<std::string> lines{
            std::string(PROGRAM_TITLE) + " focus failure for bookmark " + slot,
            "",
            "Saved bookmark:",
            json_text(*stored),
            "",
            "Matched window:",
            json_text(found->to_json()),
            "",
            "Foreground window after focus attempt:"};
        // A foreground window with a blank title gives no record, so it is reported like having
        // none at all.
        if (auto now = bookmark_from_hwnd(platform::foreground_window()))
            lines.push_back(json_text(now->to_json()));
        else
            lines.push_back("No foreground window information was available.");
        if (!attempts.empty()) {
            lines.push_back("");
            lines.push_back("Focus methods attempted:");
            for (const auto& a : attempts) lines.push_back("- " + a);
        }
        if (!write_report(c, FOCUS_FAILURE_REPORT, lines)) return EXIT_NOT_WRITTEN;
        say(c, "Bookmark " + slot +
                   " was found, but the desktop would not allow it to receive focus.");
        return EXIT_NO_FOCUS;
    }
    say(c, "Bookmark " + slot + ": " + found->title);
    return EXIT_DONE;
}

int clear_slot(const std::string& slot, const RunContext& c) {
    BookmarkSlots slots = read_bookmarks(c);
    auto it = std::find_if(slots.begin(), slots.end(),
                           [&](const auto& entry) { return entry.first == slot; });
    // Clearing an empty slot is a success and leaves the file unwritten.
    if (it == slots.end()) {
        say(c, "Bookmark " + slot + " is already empty.");
        return EXIT_DONE;
    }
    slots.erase(it);
    std::string reason;
    if (!save_bookmarks(slots, &reason)) {
        say(c, "Could not clear bookmark " + slot + ". " + reason);
        return EXIT_NOT_WRITTEN;
    }
    say(c, "Bookmark " + slot + " cleared.");
    return EXIT_DONE;
}

int list_slots(const RunContext& c) {
    BookmarkSlots slots = read_bookmarks(c);
    if (slots.empty()) {
        say(c, "No window bookmarks have been saved.");
        return EXIT_DONE;
    }
    // Real slots come first and by number, so "10" follows "9" and not "1". Other keys come after
    // them in text order. std::stoi is reached only when both keys are slots, so it cannot throw
    // on a foreign key.
    std::stable_sort(slots.begin(), slots.end(), [](const auto& a, const auto& b) {
        const bool a_slot = is_slot(a.first), b_slot = is_slot(b.first);
        if (a_slot != b_slot) return a_slot;
        return a_slot ? std::stoi(a.first) < std::stoi(b.first) : a.first < b.first;
    });
    // The list itself is always printed and never spoken; speech carries only the messages from
    // say.
    for (const auto& [slot, value] : slots) {
        // An entry edited by hand into something else shows as untitled.
        const std::string title = value.is_object() ? WindowBookmark::from_json(value).title : "";
        *c.out << slot << ": " << (title.empty() ? "Untitled" : title) << "\n";
    }
    return EXIT_DONE;
}

// The report is written even when nothing matches, and the run still ends with 0. An empty TEXT
// lists all titled windows.
int diagnose_windows(const std::string& text, const RunContext& c) {
    std::vector<std::string> lines{std::string(PROGRAM_TITLE) + " diagnostics for: " + text, ""};
    size_t count = 0;
    for (const auto& w : enum_windows()) {
        if (!window_matches_search(w, text)) continue;
        window_lines(lines, w);
        ++count;
    }
    if (count == 0) lines.push_back("No matching windows found.");
    if (!write_report(c, DIAGNOSTICS_REPORT, lines)) return EXIT_NOT_WRITTEN;
    say(c, "Diagnostics written. " + std::to_string(count) + " matching windows found.");
    return EXIT_DONE;
}

}  // namespace

// Exceptions are turned into false here, so a failing speech output leads say to print the message
// instead of ending the run.
bool speak_with_screen_reader(const std::string& message) {
    try {
        auto output = shell::make_screen_reader_output();
        return output && output->speak(message, false);
    } catch (const std::exception&) {
        return false;
    }
}

// The stream pointers refer to the standard streams, which outlive the context. The steady clock
// keeps the focus waits right when the system time is changed.
RunContext console_context() {
    RunContext c;
    c.speak = speak_with_screen_reader;
    c.out = &std::cout;
    c.err = &std::cerr;
    c.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
    c.now = [] { return std::chrono::steady_clock::now(); };
    return c;
}

// Goes from mild to strong and returns as soon as the exact handle is in front. If nothing works,
// the waits add up to about 1.8 seconds: 150, three times 350, 80, 200 and 350 ms. The step names
// are report text, and several of them can stand for one platform call.
std::vector<std::string> force_foreground(const WindowBookmark& target, const RunContext& c) {
    std::vector<std::string> steps;
    const auto handle = target.hwnd;
    if (platform::is_minimised(handle)) {
        platform::restore_window(handle);
        steps.push_back("restored minimized window");
    } else {
        steps.push_back("showed window");  // a managed window is shown already
    }
    // No activation has been asked for yet. This wait catches a target that was already in front,
    // or one that restoring alone brought there.
    if (wait_for_focus(target, 150ms, c)) return steps;

    platform::raise_and_activate(handle);  // the window manager's activation
    steps.push_back("SwitchToThisWindow");
    if (wait_for_focus(target, 350ms, c)) return steps;

    // A refusal changes only the recorded name; the routine goes on either way.
    steps.push_back(platform::allow_set_foreground_window(-1) ? "AllowSetForegroundWindow"
                                                              : "AllowSetForegroundWindow failed");
    // X has no per-thread input to attach; the step is taken as done.
    steps.push_back("AttachThreadInput");
    // This single call stands behind the three step names that follow.
    platform::raise_and_activate(handle);
    steps.push_back("SetForegroundWindow");
    steps.push_back("BringWindowToTop");
    steps.push_back("SetActiveWindow");
    if (wait_for_focus(target, 350ms, c)) return steps;

    if (platform::foreground_window() != target.hwnd) {
        platform::restore_window(handle);
        steps.push_back("minimize and restore");
        platform::raise_and_activate(handle);
        steps.push_back("SetForegroundWindow after restore");
        if (wait_for_focus(target, 350ms, c)) return steps;
    }

    // If the key cannot be sent, the activations after it are skipped and only the closing wait
    // remains.
    if (!platform::send_keys("alt")) {
        steps.push_back("Alt fallback failed");
    } else {
        c.sleep(80ms);
        steps.push_back("last resort Alt key nudge");
        platform::raise_and_activate(handle);
        steps.push_back("SetForegroundWindow after Alt");
        // The activation is repeated only when the first one after the key has not brought the
        // target forward within 200 ms.
        if (!wait_for_focus(target, 200ms, c)) {
            platform::raise_and_activate(handle);
            steps.push_back("BringWindowToTop after Alt");
        }
    }
    // The result is dropped on purpose: this only gives a slow window manager time before
    // goto_slot makes its own test.
    wait_for_focus(target, 350ms, c);
    return steps;
}

// Arguments are checked from left to right and nothing is run until all have passed. "--save 3 -h"
// therefore prints the help and saves nothing, while an error before the -h is reported first.
int run_command_line(const std::vector<std::string>& args, const RunContext& c) {
    std::string command, value;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-h" || a == "--help") {
            *c.out << USAGE << "\n\n"
                   << PROGRAM_TITLE
                   << "\n\noptions:\n  -h, --help       show this help message and exit\n"
                      "  --save N         save the active window as bookmark N\n"
                      "  --goto N         bring bookmark N's window to the front\n"
                      "  --clear N        clear bookmark N\n"
                      "  --list           list the saved bookmarks\n"
                      "  --diagnose TEXT  write the open windows that match TEXT\n";
            return EXIT_DONE;
        }
        const bool takes_value =
            a == "--save" || a == "--goto" || a == "--clear" || a == "--diagnose";
        // Options must match in full, so "--save=3" is refused as unrecognized.
        if (!takes_value && a != "--list") return refuse(c, "unrecognized arguments: " + a);
        // Refuses a second command even when it is the same one, as in "--list --list".
        if (!command.empty())
            return refuse(c, "argument " + a + ": not allowed with argument " + command);
        command = a;
        if (takes_value) {
            if (i + 1 >= args.size()) return refuse(c, "argument " + a + ": expected one argument");
            // Advancing i uses up the value, so it is not read as an option: "--diagnose -h"
            // searches for the text "-h".
            value = args[++i];
            // Only --diagnose takes free text. For the other three the value is a valid slot from
            // here on, and the command functions do not check it again.
            if (a != "--diagnose" && !is_slot(value))
                return refuse(c, "argument " + a + ": Bookmark number must be from 1 through 10.");
        }
    }
    if (command.empty())
        return refuse(c,
                      "one of the arguments --save --goto --clear --list --diagnose is required");
    // What a killed run of ours left in the root: only its own files, the folders
    // below are other programs', swept at their starts.
    base::sweep_write_leftovers_here(data_folder());
    // Help and refused command lines have returned before this point, so they neither sweep the
    // data folder nor touch the bookmarks.
    if (command == "--save") return save_slot(value, c);
    if (command == "--goto") return goto_slot(value, c);
    if (command == "--clear") return clear_slot(value, c);
    if (command == "--list") return list_slots(c);
    // The parser lets through five commands and four are handled above, so what remains is
    // --diagnose.
    return diagnose_windows(value, c);
}

}  // namespace quilmo::window_bookmarks
