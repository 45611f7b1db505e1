// The conformance suite: what every program of the suite guarantees its users,
// checked on the program's real windows. A program's GUI tests state its line (its
// record, main window, the windows and dialogs it can open, its save commands,
// data files and data-folder road) and instantiate the suite with it:
//
//   QUILMO_CONFORMANCE_LINE(QuilmoSpellCheck, spellcheck_line());
//
// Each check is a test of its own. The window checks run on the main window and
// on every window of the line: the screen reader's names (the AT-SPI checker),
// Ctrl+Alt+Z on every control, each label's access key, no access key shared
// (but those the line names, whose presses go round the controls carrying them),
// Escape closing a dialog, a dialog's default button and Enter pressing it, each
// list read row by row through the stand-in screen reader, a dialog's dialog
// role, and each radio group moving with Down, heard once and named as the focus
// enters it. The line checks: each window's first focus keeping the Tab pressed
// as soon as it shows once the window's own late calls have run, every save command with a
// read-only data folder, each save's confirmation heard whole, no critical complaint of the toolkit
// at the program's own start (when its line asks) or while going through the
// windows, each data file found unreadable, the
// data folder moved into itself or to an empty location, the Command Centre
// on the program's record, data files that are links to a file outside the data
// folder (never written through), data files readable by their owner only (kept
// so), two damaged data files in a row (both kept under names of their own), and
// a document opened through a link (saved to the file it names), every key of the
// Command Centre's table pressed through the desktop (where the line says it acts)
// and answered, every menu row with a handler of its own, and each multi-step
// operation of the line run in the built program: killed at up to 10 points and
// ended by the next start (the state before or after, nothing partial, the journal
// gone, the user told), and run onto a small disk that fills (told once, undone). A case a program
// cannot pass yet is named in its line's `pending` with the fault; it still runs, and fails its
// test once it passes.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "base/files.h"
#include "shell/command_palette_rules.h"
#include "shell/command_table.h"
#include "shell/scheduler.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/recording_prompts.h"
#include "shell/variant.h"

class wxDialog;
class wxTopLevelWindow;
class wxWindow;

namespace quilmo::shell::testing {

/// The program under test: its data folder, its main window and the prompts that
/// record every box instead of showing it (questions are answered Yes).
struct ConformanceLine;

class ConformanceRun {
  public:
    /// A fresh data root with the line's data folder in it; the record as the
    /// program context.
    explicit ConformanceRun(const ConformanceLine& line);
    ~ConformanceRun();
    ConformanceRun(const ConformanceRun&) = delete;
    ConformanceRun& operator=(const ConformanceRun&) = delete;

    /// The program's data folder: its default folder under the test's data root.
    std::filesystem::path data_folder;
    /// The main window, set once the line has opened it.
    wxTopLevelWindow* main = nullptr;
    RecordingPrompts prompts;
    HeardLog heard;
    /// What the program's windows need beside them (a speaker, a scheduler), kept
    /// until the windows have gone.
    std::vector<std::shared_ptr<void>> keep;

    /// The test's schedulers made for the windows: the checks move their clocks on.
    std::vector<ManualScheduler*> schedulers;

    /// Makes a T for the windows and keeps it for the run.
    template <typename T, typename... Args>
    T& make(Args&&... args) {
        auto made = std::make_shared<T>(std::forward<Args>(args)...);
        keep.push_back(made);
        if constexpr (std::is_same_v<T, ManualScheduler>) schedulers.push_back(made.get());
        return *made;
    }

    template <typename T>
    T* main_as() const {
        return dynamic_cast<T*>(main);
    }

    /// Runs `act` on the next dialog that comes up (from a modal loop too), once it
    /// is shown; `act` ends it (see press). Ends a dialog still up after 20 s.
    void in_next_dialog(std::function<void(wxDialog&)> act);

  private:
    struct Waiter;
    std::filesystem::path root_;
    std::filesystem::path working_folder_before_;
    std::set<wxWindow*> before_;  // windows that were there before the run
    std::vector<std::unique_ptr<Waiter>> waiters_;
};

/// Puts `window` in front with the focus on `focus` (when given), then presses the
/// keys (xdotool's names, as send_keys takes them) and returns once they are sent.
void keys_to(wxTopLevelWindow* window, wxWindow* focus, const std::string& keys);
/// Presses the button as a click would (its handlers run).
void press(wxWindow* button);
/// The first shown control (not a label) inside `window` whose accessible name
/// is `name`; nullptr when none.
wxWindow* control_named(wxWindow* window, const std::string& name);

/// A window or dialog the program can open, over its main window, or a screen
/// the main window shows in place of its first one.
struct ConformanceWindow {
    std::string name;
    /// Opens it as the program does; may run the dialog's modal loop, which the
    /// suite ends once its checks are done.
    std::function<void(ConformanceRun&)> open;
    /// A screen: the checks run on the main window once `open` has shown it, and
    /// `leave` goes back (none: the main window stays as it is).
    bool screen = false;
    std::function<void(ConformanceRun&)> leave;
    /// Heard by Orca in two tests, its focus moves in one and its lists in the
    /// other: a window of many of both takes Orca most of half a minute.
    bool orca_in_halves = false;
};

/// A command that saves a data file, run as the user would start it.
struct ConformanceSave {
    std::string name;
    std::function<void(ConformanceRun&)> run;
    /// What the program says when the save succeeds: never heard when it fails.
    std::vector<std::string> success;
    /// A second change of the same file, where `run` cannot be repeated as it stands
    /// (a delete of the one row shown); empty: `run` again.
    std::function<void(ConformanceRun&)> again = {};
};

/// The program's Command Centre: its record and its table, and what each typed
/// text, Enter and where-am-I give there.
struct ConformancePalette {
    std::function<const CommandCentreSpec&()> spec;
    /// The commands as the main window gives them to its palette.
    std::function<std::vector<CommandDefinition>(ConformanceRun&)> table;
    struct Match {
        std::string typed;
        std::vector<std::string> lines;  // the list's lines, in order
    };
    std::vector<Match> matches;
    struct Enter {
        std::string name;
        EnterSource source;
        std::string field;
        size_t listed;
        std::optional<size_t> selected;
        EnterChoice::Kind kind;
        size_t row = 0;
    };
    std::vector<Enter> enters;
    struct WhereAmI {
        PaletteState state;
        std::string sentence;
    };
    std::vector<WhereAmI> where_am_i;
};

/// A palette state as where-am-I sees it.
PaletteState palette_state(PaletteFocus focus, std::string text, size_t listed,
                           std::optional<size_t> selected = std::nullopt, std::string name = "",
                           std::string line = "", std::string control = "");

/// A copy of the built program started by itself (outside this test's process),
/// driven through the desktop as its user would.
class StartedProgram {
  public:
    /// Starts `argv` (the program's path, or a wrapper that sets up its world and
    /// then runs it in its own process) and waits for its first window.
    explicit StartedProgram(const std::vector<std::string>& argv);
    ~StartedProgram();
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    int pid() const;
    bool shown() const { return window_ != 0; }
    /// Puts its main window in front and presses the keys (xdotool's names).
    void keys(const std::string& keys);
    /// Presses keys in the window in front (a dialog of its own).
    void keys_here(const std::string& keys);
    /// Types the text where its focus is.
    void type(const std::string& text);
    /// Waits until its user heard something holding `part`.
    bool heard(const std::string& part,
               std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
    /// Waits until a window of its own titled `title` is up, and puts it in front.
    bool window_in_front(const std::string& title,
                         std::chrono::milliseconds timeout = std::chrono::seconds(30));
    /// How many times it told its user something holding `part`, once its speech has
    /// settled: spoken, or read as a window that came up.
    size_t times_told(const std::string& part) const;
    /// What its user heard since it started, for a failure's message.
    std::string said() const;
    /// The exit code once it has ended, or nothing while it runs on past `timeout`.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    /// Ends it with SIGTERM, then SIGKILL.
    void stop();

  private:
    std::unique_ptr<struct StartedChild> child_;
    HeardLog heard_;
    std::uint64_t window_ = 0;
};

/// What a multi-step operation of the program works on, planted for one run.
struct OperationWork {
    /// The program's arguments (after its name).
    std::vector<std::string> arguments;
    /// Folders whose contents are as before the operation or as after it once the
    /// next start has ended a stopped one (its source and its target).
    std::vector<std::filesystem::path> kept;
    /// The folder its output goes into: watched for the kill points, and the one a
    /// small disk is mounted on (what it holds is copied onto that disk first).
    std::filesystem::path output;
    /// Where its journal goes; empty: "Journal" in the data folder.
    std::filesystem::path journal_folder;
    /// Presses the keys that start the operation, as its user would.
    std::function<void(StartedProgram&)> start;
};

/// A multi-step operation on the journal road, run in the built program.
struct ConformanceOperation {
    std::string name;
    /// Plants the input under `root` (a folder of the run's own; the data folder
    /// holds the line's fixture already).
    std::function<OperationWork(const std::filesystem::path& data_folder,
                                const std::filesystem::path& root)>
        plant;
    /// A part of what the user hears once the operation has ended whole.
    std::string finished;
    /// A part of what the next start says when it ended work a kill stopped.
    std::string told_at_start;
    /// Parts of what the user hears when the disk fills during it.
    std::vector<std::string> told_when_full;
    /// Names the operation makes of its own beside what it changes, never left once
    /// it has ended (besides the road's ".part-" names).
    std::vector<std::string> own_names;
    /// Parts of names under the kept folders that leave them out of the comparison
    /// (what the program writes besides the work: its settings and their backups).
    std::set<std::string> ignored;
};

struct ConformanceLine {
    std::string program;
    const ShellVariant* record = nullptr;
    /// Where the program keeps its data when nothing was moved, under the run's data
    /// root; empty: the record's default folder (or a folder of the program's name).
    std::function<std::filesystem::path()> data_folder;
    /// Puts what the windows show into the data folder (a few rows in each list).
    std::function<void(const std::filesystem::path& data_folder)> fixture;
    /// Opens and shows the main window on run.data_folder; returns it.
    std::function<wxTopLevelWindow*(ConformanceRun&)> open_main;
    std::vector<ConformanceWindow> windows;
    std::vector<ConformanceSave> saves;
    /// Runs FailedSaveKept on the saves: each run twice on a read-only data folder is
    /// one box and then a short sentence heard (failed_saves_told_once), and with
    /// failed_saves_kept, Alt+F4 after it is asked or refused, never a silent close
    /// (a program whose failed save leaves a change only in the window).
    bool failed_saves_told_once = false;
    bool failed_saves_kept = false;
    /// Data files, relative to the data folder, that the program reads at start.
    std::vector<std::string> data_files;
    /// The most they may hold (the bound their reader and writer share).
    std::size_t data_file_max_bytes = base::DATA_FILE_MAX_BYTES;
    /// The program's pointer file, when it is not the record's.
    std::function<std::filesystem::path()> pointer_file;
    /// Moves the data folder to the typed location through the program's own road
    /// (Options, say); empty when the program cannot move it.
    std::function<void(ConformanceRun&, const std::string& typed)> move_data;
    /// A program that will not start over an unreadable data file: it leaves the
    /// file as it is, says so with the file's path and the reason, and ends. The
    /// checks of damaged data files start the built program over such a file and
    /// hold it to that, where other programs set the file aside and start.
    bool refuses_unreadable_data = false;
    /// The Command Centre, when the program has one.
    std::optional<ConformancePalette> palette;
    /// A program that saves documents: opens the document at the path as the
    /// program does, changes it and saves it through the program's keys.
    std::function<void(ConformanceRun&, const std::filesystem::path& document)> save_document;
    /// Lists of the main window, by accessible name, whose Enter the program leaves
    /// without an action of its own (a selection already acts there).
    std::set<std::string> lists_without_enter;
    /// Keys of the Command Centre's table that the CommandKeys check leaves
    /// unpressed, by the command's name, its shortcut or one key of "A or B" ("*" for
    /// every key), to the reason (it ends the program, or deletes or changes data
    /// without a question).
    std::map<std::string, std::string> keys_not_pressed;
    /// Where the CommandKeys check presses a command's key when it is not the first
    /// focus: shows the command's screen or window, as the user would go there, and
    /// gives the control the key is pressed in (nullptr: the first focus).
    std::function<wxWindow*(ConformanceRun&, const CommandDefinition&)> key_start;
    /// NoCriticals also starts the built program by itself on the fixture, watching
    /// what it prints: its first window meets the toolkit as no test host's does.
    bool start_program = false;
    /// The lock file the started program shares with other tests while it runs (the
    /// one copy's activation port, say); empty for none.
    std::string start_lock;
    /// Dialogs, by name, without a default button: a question whose stray Enter must
    /// not pick an answer, where Enter presses only the button that has the focus.
    /// The DefaultButton check holds them to that.
    std::set<std::string> without_default_button;
    /// Access keys that two or more controls of one window carry by the program's
    /// own labels, by the window's name ("main window" too) to the keys ("Alt+P"):
    /// each further press of such a key moves the focus on to the next control that
    /// carries it, which the AccessKeys check presses through; any other key two
    /// controls share fails it.
    std::map<std::string, std::set<std::string>> shared_keys;
    /// Cases the program fails for a known fault: "<check>", "<check>/<window>" or
    /// "*/<window>" (the window's name, or the save's or file's) to the fault.
    std::map<std::string, std::string> pending;
    /// The HelpKey check also fails a help text that names a thing of another
    /// system (its keys, drives, dialogs), for a line whose words are this system's.
    bool help_in_own_words = false;
    /// Its multi-step operations: StoppedOperations starts the built program, kills it
    /// at up to 10 points of each and checks what the next start made of it, and
    /// FullDiskOperations runs each onto a disk that fills.
    std::vector<ConformanceOperation> operations;
};

// For checks: the windows and controls as the suite walks them.

/// The top-level windows shown now.
std::set<wxWindow*> shown_top_levels();
/// A shown top-level window that is not in `before`; nullptr when none.
wxTopLevelWindow* new_top_level(const std::set<wxWindow*>& before);
/// The shown, enabled controls inside `top` that the keyboard reaches (those on
/// a notebook's other pages left out).
std::vector<wxWindow*> focusable_controls(wxWindow* top);
/// The control as a failure names it: its accessible name and its kind.
std::string describe(wxWindow* control);
/// Puts `window` in front with the focus on `control`; false when it cannot.
bool focus_on(wxTopLevelWindow* window, wxWindow* control);
bool bring_to_front(wxTopLevelWindow* window);
/// Ends a window as its user would leave it (a dialog with Cancel).
void close_window(wxTopLevelWindow* window);

/// A check on one window: `window` is shown and in front.
struct WindowCheckContext {
    ConformanceRun& run;
    const ConformanceLine& line;
    wxTopLevelWindow* window;
    std::string name;  // the line's name for it
    bool is_main;
};
using WindowCheck = std::function<void(WindowCheckContext&)>;

/// Runs `check` on the window as it is, then again on each other page of each
/// notebook shown in it (a check that looks at what is shown uses it).
void on_every_page(WindowCheckContext& c, const std::function<void()>& check);

/// The checks run on every window, by name. Add one here to hold every program to it.
const std::vector<std::pair<std::string, WindowCheck>>& window_checks();
/// The checks run once per line, by name.
const std::vector<std::pair<std::string, std::function<void(const ConformanceLine&)>>>&
line_checks();

struct ConformanceCase {
    const ConformanceLine* line;
    std::string check;
    /// The part of a check split over several tests (from 1; a check over the windows
    /// on a long line, Orca's over each window), 0 for a whole one.
    int part = 0;
};

void PrintTo(const ConformanceCase& c, std::ostream* out);

/// The data folder's move, as a line's operation: 300 files of 64 KB in the data
/// folder, moved to a folder typed through the program's keys (`move_to` opens its
/// Options, types the folder and confirms); `finished`, what it says once done;
/// `ignored`, its own files that the Options save writes too. The move's journal
/// lies in the data folder, beside the pointer.
ConformanceOperation data_move_operation(
    std::function<void(StartedProgram&, const std::filesystem::path& typed)> move_to,
    std::string finished, std::set<std::string> ignored = {});

/// The checks of the line's operations (conformance_operations.cpp).
void check_stopped_operations(const ConformanceLine& line);
void check_operations_on_a_full_disk(const ConformanceLine& line);

/// Every check of the line, as the suite's parameters.
std::vector<ConformanceCase> conformance_cases(const ConformanceLine& line);
std::string conformance_case_name(const ::testing::TestParamInfo<ConformanceCase>& info);
/// Runs one check of a line: what each of the suite's tests does.
void run_case(const ConformanceCase& c);

class ConformanceTest : public ::testing::TestWithParam<ConformanceCase> {};

}  // namespace quilmo::shell::testing

// The suite's name in test names ("QuilmoSpellCheck/Conformance.Holds/Names").
using Conformance = ::quilmo::shell::testing::ConformanceTest;

// A line names only the fields it sets; the rest keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

/// A program's line: instantiates the suite on `line` (a ConformanceLine that
/// lives as long as the tests, a function's static).
#define QUILMO_CONFORMANCE_LINE(program, line)                                  \
    INSTANTIATE_TEST_SUITE_P(                                                   \
        program, Conformance,                                                   \
        ::testing::ValuesIn(::quilmo::shell::testing::conformance_cases(line)), \
        ::quilmo::shell::testing::conformance_case_name)
