// A program's variant of the shell: every difference between programs' guards,
// activation, context help, data location, speech, diagnostics, confirmation,
// clipboard use and single instance is a field here. A program states its record
// in its own folder; values the whole suite shares are the fields' defaults.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quilmo::shell {

inline constexpr const char* HELP_FOOTER = "Press Escape to close this window.";
/// What the help key says inside a help window whose text is a read-only field
/// with the Close button after it.
inline constexpr const char* READ_ONLY_HELP_SELF_HELP =
    "This is the Quilmo Help window. The help text is in a read-only edit field so you can "
    "review it with the arrow keys. Press Tab to move to the Close button.";

/// A process whose presence makes the guard refuse, with the report's reason.
struct RefusedProcess {
    std::string executable;  // e.g. "nvda.exe"
    std::string reason;      // e.g. "NVDA process detected"
    /// The start-up error box for this process ("" = the guard's message).
    std::string message = {};
};

/// The guard report: one block per guard check appended to a file in the data folder.
struct GuardReportVariant {
    std::string file;                            // "" = no report
    std::vector<std::string> watched_processes;  // listed with paths and window titles
    // Contexts of the start-up check's blocks.
    std::string begin_context = "startup guard check begin";
    std::string blocked_context = "startup blocked";
    std::string passed_context = "startup guard check passed";
};

struct GuardVariant {
    /// Processes that must run (all of them).
    std::vector<std::string> required_processes = {"jfw.exe"};
    /// Reason given when a required process is missing.
    std::string missing_reason = "JAWS process not detected";
    /// Processes that refuse the start while they run, tested first, in order.
    std::vector<RefusedProcess> refused_processes;
    /// The start-up error box shown for any refusal, and the exit code then.
    std::string refused_message =
        "This application cannot be used unless a screen reader is running.";
    int refused_exit_code = 1;
    GuardReportVariant report;
    /// Shown instead of refused_message when a refused process runs ("" = the same).
    std::string refused_process_message;
    /// Test the required processes before the refused ones (the reason then names
    /// the missing screen reader even while a refused one runs).
    bool required_first = false;
    /// A refused start writes this, the reason and a line end to standard error
    /// ("" = nothing).
    std::string blocked_stderr_prefix;
};

struct ForegroundVariant {
    /// Delays after the first, immediate attempt of schedule_foreground_activation;
    /// empty means the program schedules no activation.
    std::vector<int> activation_delays_ms;
    /// How long a forced window keeps the stay-on-top style; 0 = no pulse.
    int stay_on_top_pulse_ms = 0;
    /// Also show, restore, raise, request attention and focus through the toolkit;
    /// false leaves only the native activation (the caller takes the other steps).
    bool toolkit_steps = true;
    /// A window already on top gets no pulse and stays on top.
    bool keep_stay_on_top = false;
    /// The native activation after the toolkit's raise, not before it.
    bool native_after_raise = false;
    /// A text control that takes the focus has all its text selected.
    bool select_text_on_focus = false;
    /// Once an attempt has found the window in front, later attempts do nothing even
    /// when it has lost the front since: the user has moved on.
    bool stop_once_seen = false;
};

struct ContextHelpVariant {
    std::string title = "Quilmo Help";
    int width = 620;
    int height = 360;
    int border = 10;                      // around the text, and left, right, below the button
    std::string footer = HELP_FOOTER;     // appended after a blank line
    std::string text_name = "Help text";  // accessible name of the help text
    std::string close_label = "Close";
    std::string close_name = "Close";  // accessible name of the Close button
    bool shift_allowed = true;         // whether Ctrl+Alt+Shift+Z also opens the help
    bool keep_existing_footer = true;  // a text already ending with the footer keeps one
    bool footer_anywhere = false;      // ... or holding it anywhere
    bool trim_start = false;           // trim the text at both ends, not only at the end
    std::string empty_text;            // shown instead of an empty help text ("" = none)
    bool click_to_activate = false;    // the word click becomes activate
    bool word_wrap = false;
    std::string self_help;  // the help key inside the help window shows this
    /// A help text of nothing but white space opens no window.
    bool blank_opens_nothing = false;
    /// Enter (and the keypad's) closes the window as Escape does.
    bool enter_closes = false;
    /// The window's smallest size; 0 = the size above is fixed as the start size only.
    int min_width = 0;
    int min_height = 0;
    /// The window is forced to the front after it opens and after each delay, the
    /// caret going back to the text's start each time (empty: no forcing).
    std::vector<int> refocus_delays_ms;
    ForegroundVariant foreground;
};

/// What a copy does with a file that already exists at the target.
enum class ExistingTargetPolicy {
    /// Move it aside to <name>.bak<N>, then copy.
    NumberedBackup,
    /// Leave it, and copy nothing at all into a target that holds the main data
    /// file; a copy that overwrites first moves it aside to <name>.backup-<stamp>.
    KeepUnlessOverwriting,
    /// The main data file goes over only when the target has none, or when
    /// overwriting, after a dated backup copy of the target's; other files at the
    /// top stay; folders merge, their files replacing those of the same name.
    MergeKeepingTopLevelFiles,
    /// A target holding the main data file gets nothing unless overwriting, which
    /// first makes a dated backup copy of it and then replaces every file; without
    /// overwriting, files at the top stay; folders merge, their files replacing.
    MergeIntoEmptyTarget,
    /// Merge into the target: every file it would overwrite, at any depth, is first
    /// copied aside as <name>.backup-<unix seconds>; a target inside the source is
    /// left out of the copy instead of refused.
    SecondsBackup,
    /// The main data file is copied only into a target without one (or, with
    /// overwrite, over it); the standard subfolders are merged, files of the same
    /// relative path replaced; nothing else is copied.
    MergeSubfolders,
};

struct DataLocationVariant {
    std::string app_name;                  // program folder name
    std::string default_data_dir_windows;  // C:\QuilmoData\<app_name>
    std::string pointer_file_windows;      // where the pointer lives (Windows form)
    std::string pointer_key;               // the pointer's one JSON key
    bool pointer_final_newline = false;    // a line end after the closing brace
    /// Resolve a stored pointer as a chosen base folder (true), or use it as written.
    bool resolve_stored_pointer = false;
    /// An empty typed path means the default folder instead of the current folder.
    bool empty_typed_is_default = false;
    /// Compare with the default folder with links resolved (true) or lexically.
    bool default_compare_resolves = true;
    std::vector<std::string> standard_subfolders;
    std::string main_data_file = "settings.json";
    ExistingTargetPolicy existing_target = ExistingTargetPolicy::NumberedBackup;
    /// An environment variable that, when set, names the default folder instead.
    std::string default_data_dir_env;
    /// When set, the pointer is this file in the default folder (pointer_file_windows unused).
    std::string pointer_file_in_default_folder;
    /// The pointer may start with a UTF-8 byte-order mark, and its value is trimmed.
    bool pointer_tolerant = false;
    /// A dated backup is <stem>.backup-<stamp><extension> ("databases.backup-<stamp>.json")
    /// instead of <name>.backup-<stamp>.
    bool backup_stamp_before_extension = false;
    /// What stands between the name and the stamp of a dated backup, and the
    /// stamp's strftime form ("contacts_backup_20260131_093000.json").
    std::string backup_infix = ".backup-";
    std::string backup_stamp_format = "%Y%m%d-%H%M%S";
    /// Quotes are stripped from each end of a typed path on their own, not as a
    /// matching pair: double quotes first, then single quotes.
    bool strip_quotes_per_end = false;
    /// The data folder is made readable by its owner only (0700) when created.
    bool private_folder = false;
    /// When the program's own folder has this name (any case), the default folder
    /// is its "Data" subfolder (a portable installation); "" = none.
    std::string portable_folder_name;
    /// While default_data_dir_env is set, it is the active folder and the pointer
    /// is not read.
    bool env_ignores_pointer = false;
    /// The pointer's value and the environment's folder are cleaned as typed text.
    bool clean_pointer_and_env = false;
    /// Typed text loses nested pairs of outer quotes one by one, not only one pair.
    bool strip_nested_quotes = false;
    /// How the pointer is written.
    bool pointer_crlf = true;
    bool pointer_ensure_ascii = true;
    /// With MergeSubfolders: the folder inside a data folder that a data file about to be
    /// overwritten is first copied into, as <stem>.backup-YYYYMMDD-HHMMSS-UUUUUU<ext>.
    std::string data_file_backup_folder;
    /// A chosen folder named after the program is used as it is wherever it lies,
    /// not only inside a QuilmoData folder.
    bool program_folder_anywhere = false;
    /// A file an overwriting copy replaces is kept under backup_path() of it
    /// (<name>.<YYYYmmdd-HHMMSS>.bak) instead of <name>.backup-<stamp>.
    bool backup_path_names = false;
    /// File names a copy leaves out at every depth, beside the pointer file itself.
    std::vector<std::string> never_copied_names;
};

struct SpeechVariant {
    // The suite's one status file and the JAWS script that shows it.
    std::string braille_status_file_windows = R"(C:\QuilmoData\BrailleSupport\BrailleStatus.txt)";
    std::string braille_script = "BrailleQuilmoStatus";
    int braille_delay_ms = 120;  // quiet time before the script runs
    std::string jaws_api_library_windows =
        R"(C:\Windows\JFWAPI.dll)";  // named in "JFWAPI was not found"
    bool braille = true;             // this program writes Braille status
    /// say() writes the Braille status too; off for a program whose messages go
    /// to Braille through a bridge of their own, one by one.
    bool say_brailles = true;
    bool speak_empty_text = true;     // pass "" on to the speech output
    bool allow_interrupt = true;      // honour say(..., interrupt=true)
    bool status_bar_fallback = true;  // no speech: the top window's status bar
    /// Each run of white space in a Braille message becomes one space.
    bool braille_collapse_white_space = false;
    /// The status file is written when the pause ends, with the last message of a
    /// burst, instead of at each message.
    bool braille_write_after_pause = false;
    /// With write_after_pause: the first text of a burst starts the pause and later
    /// ones do not restart it.
    bool braille_pause_from_first = false;
    /// Speech goes only to JAWS: no other screen reader's voice stands in.
    bool jaws_only = false;
    /// The script is not run again for the same white-space-collapsed text within
    /// this many milliseconds of its last run (the file is still rewritten); 0: always.
    int braille_repeat_window_ms = 0;
    /// The status file gets the message as given; the collapsed form only decides
    /// repeats (with braille_collapse_white_space).
    bool braille_file_keeps_text = false;
    /// A Braille message longer than this many characters keeps its first three
    /// fewer, trailing white space removed, and "..."; 0: no limit.
    int braille_max_chars = 0;
};

/// Size cap of a log file and how many old generations (<name>.1 ...) to keep.
struct RotationPolicy {
    std::uintmax_t max_bytes = 1024 * 1024;
    int keep = 3;
};

struct DiagnosticsVariant {
    std::string log_file;               // in the data folder
    std::string share_log_file;         // unfiltered share log ("" = none)
    std::string env_var;                // detailed diagnostics when 1/true/yes/on
    std::vector<std::string> switches;  // command-line switches that turn them on
    std::string settings_file;          // in the data folder
    std::string settings_key;           // boolean key in it
    RotationPolicy rotation;
};

struct ConfirmationVariant {
    std::string default_title = "Confirm";
    bool yes_is_default = true;
};

struct ClipboardVariant {
    /// Text put on the clipboard outlives the program (it exits right after).
    bool persistent = false;
};

/// One running instance per user session; a second start hands its request over.
struct SingleInstanceVariant {
    std::string lock_name;     // "" = every start runs on its own
    std::string message_name;  // the registered message that wakes the running one
    std::string command_file;  // in the data folder: the request of a second start
};

/// The runtime watch that closes a program once the screen reader has gone.
struct ScreenReaderWatchVariant {
    int interval_ms = 30000;
    /// Checks in a row that must find the screen reader missing before it acts.
    int missed_checks = 1;
    /// Above 0: in place of missed_checks, the watch acts at the first check at
    /// least this long (on the scheduler's clock) after the check that first found
    /// the screen reader missing.
    int missing_grace_ms = 0;
    /// Executables (as the guard names them) whose running ends the watch at the
    /// next check, whatever the screen reader does.
    std::vector<std::string> refused_processes = {};
};

struct ShellVariant {
    std::string title;  // the program's window and message-box title
    GuardVariant guard;
    ForegroundVariant foreground;
    ContextHelpVariant context_help;
    DataLocationVariant data_location;
    SpeechVariant speech;
    DiagnosticsVariant diagnostics;
    ConfirmationVariant confirmation;
    ClipboardVariant clipboard;
    SingleInstanceVariant single_instance;
    ScreenReaderWatchVariant screen_reader_watch;
};

/// Where a small utility keeps its one file.
struct UtilityFile {
    std::string app_name;
    std::string folder_windows;  // the default folder, in its Windows form
    std::string folder_env;      // the environment variable that names another
    std::string file_name;
};

/// A small utility that keeps one file in a folder of its own: it refuses to start
/// without JAWS and closes at the second check that misses it, speaks without a
/// Braille status or the status bar and says nothing for an empty text, and its
/// 560 by 420 help window trims the text, adds the footer once and explains itself.
ShellVariant file_utility_variant(std::string title, const UtilityFile& file);

/// A small utility that starts whether or not a screen reader runs (several copies
/// may run) and is not brought forward at its start: it speaks without a Braille
/// status or the status bar, and its 640 by 420 help window, its text named
/// "Quilmo Help text", adds the footer once and explains itself.
ShellVariant unguarded_utility_variant(std::string title);

}  // namespace quilmo::shell
