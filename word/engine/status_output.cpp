/*
 * Takes short status messages and gets them to a screen reader by roads other than speech. Blank
 * messages are dropped; the rest go to the speaker, or into a note file whose script is then run.
 * A script run tries the screen reader's API first and then, if allowed, a launcher process kept
 * in one slot behind a mutex, so that a second launcher is refused while the first still runs.
 * Sounds fail in silence, and the PowerShell call is only built as an argument list.
 */
#include "word/engine/status_output.h"

#include <memory>
#include <mutex>
#include <optional>

#include <quilmo/platform/paths.h>
#include <quilmo/platform/processes.h>
#include <quilmo/platform/screen_reader.h>
#include <quilmo/platform/sound.h>

#include "base/text.h"
#include "shell/braille_status.h"
#include "shell/diagnostics.h"
#include "shell/speech.h"

namespace quilmo::word {

namespace fs = std::filesystem;

void BrailleStatusBridge::send(std::string_view message) {
    if (base::trim(message).empty()) return;
    speaker_.send_to_braille(message);
}

void BrailleStatusBridge::flush() { speaker_.flush_braille_status(); }

bool BrailleStatusBridge::run_jaws_script() { return word::run_jaws_script(BRAILLE_JAWS_SCRIPT); }

fs::path document_note_status_file() {
    return platform::map_windows_path(QUILMO_DOCUMENT_NOTE_STATUS_FILE);
}

void QuilmoDocumentNoteBridge::send(std::string_view message) {
    const std::string text = base::trim(message);
    if (text.empty()) return;
    try {
        shell::write_braille_status_file(document_note_status_file(), text);
    } catch (const std::exception& error) {
        shell::write_diagnostic("Could not write the document note status file. " +
                                shell::describe_error(error));
        return;
    }
    // Reached only when the write succeeded: after a failed write the function has returned, so
    // the script is not started over the file's older text.
    run_jaws_script(QUILMO_DOCUMENT_NOTE_JAWS_SCRIPT);
}

namespace {

// The mutex guards `running`, which keeps the last child even after it has ended. A filled
// optional therefore does not mean a live process; its own running() has to be asked.
struct LauncherState {
    std::mutex mutex;
    std::optional<platform::ChildProcess> running;
};

// Never destroyed: a launcher still running at exit finishes its script.
LauncherState& launcher_state() {
    static auto* state = new LauncherState;
    return *state;
}

}  // namespace

bool run_jaws_script_with_launcher(std::string_view script_name) {
    const std::string name = base::trim(script_name);
    // The name reaches a command line: nothing but a script name goes there.
    if (!shell::is_safe_script_name(name)) return false;
    const fs::path launcher = platform::screen_reader_executable();
    if (launcher.empty()) return false;
    LauncherState& state = launcher_state();
    // Held from the check to the start, so two threads cannot both find the slot free and start
    // two launchers.
    std::lock_guard lock(state.mutex);
    if (state.running && state.running->running()) {
        shell::write_diagnostic("JAWS script " + name +
                                " not run: the launcher started for an earlier script still runs");
        return false;
    }
    try {
        state.running.emplace(std::vector<std::string>{launcher.string(), "--run-script", name});
        return true;
    } catch (const std::exception& error) {
        state.running.reset();
        shell::write_diagnostic("Could not start the JAWS script launcher. " +
                                shell::describe_error(error));
        return false;
    }
}

bool run_jaws_script(std::string_view script_name, bool allow_fallback) {
    const std::string name = base::trim(script_name);
    if (name.empty()) return false;
    try {
        // A missing API, a false answer and an exception are treated alike: all three go on to the
        // launcher question below.
        if (platform::jaws_api_available() && platform::jaws_run_script(name)) return true;
    } catch (...) {
    }
    if (!allow_fallback) return false;
    return run_jaws_script_with_launcher(name);
}

std::vector<std::string> powershell_run_script_arguments(std::string_view script_name) {
    // In a PowerShell single-quoted string a quote is written twice, so O'Neil becomes 'O''Neil'
    // and stays one literal.
    const std::string quoted = "'" + base::replace_all(script_name, "'", "''") + "'";
    const std::string command =
        "Add-Type -Namespace JawsApi -Name Native -MemberDefinition "
        "'[DllImport(\"" +
        base::replace_all(BRAILLE_JAWS_API_DLL, "'", "''") +
        "\", CharSet = CharSet.Unicode)] public static extern bool JFWRunScript(string "
        "scriptName);'; [void][JawsApi.Native]::JFWRunScript(" +
        quoted + ")";
    return {POWERSHELL_32_BIT, "-NoProfile", "-ExecutionPolicy", "Bypass",
            "-WindowStyle",    "Hidden",     "-Command",         command};
}

void play_sound_file(const fs::path& path) {
    try {
        // With the error code a missing or unreadable path gives false instead of an exception;
        // the catch is for what the player throws.
        std::error_code ec;
        if (!fs::is_regular_file(path, ec)) return;
        platform::play_sound_async(path);
    } catch (...) {
    }
}

}  // namespace quilmo::word
