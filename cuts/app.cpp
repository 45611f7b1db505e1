/*
 * Connects QuilmoCuts to the shell's start sequence. The after_guard hook settles the data folder
 * and parses the command line; a second start then leaves its options in a file, wakes the running
 * copy and exits, while a first start builds the main window. The steps share three function-local
 * statics: the data location, the parsed arguments and the frame pointer. The hand-off works only
 * if both copies resolve the same data folder.
 */
#include "cuts/app.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>

#include <wx/app.h>
#include <wx/dataview.h>

#include <quilmo/platform/clipboard.h>
#include <quilmo/platform/paths.h>
#include <quilmo/platform/single_instance.h>
#include <quilmo/platform/windows.h>

#include "base/files.h"
#include "cuts/quilmo_cuts_frame.h"
#include "cuts/startup_options.h"
#include "cuts/variant.h"
#include "shell/foreground.h"
#include "shell/program_context.h"
#include "shell/wx_scheduler.h"

namespace fs = std::filesystem;

namespace quilmo::cuts {

namespace {

// Empty until after_guard or open_main_window fills it, whichever runs first.
std::optional<DataLocation>& data_location() {
    static std::optional<DataLocation> location;
    return location;
}

ParsedArguments& parsed() {
    static ParsedArguments arguments;
    return arguments;
}

// Null before the window is built and again once it is destroyed, so test it before each use.
QuilmoCutsFrame*& main_frame() {
    static QuilmoCutsFrame* frame = nullptr;
    return frame;
}

double monotonic_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Relies on after_guard having run, since that sets both the parsed options and the program's data
// folder.
int hand_over() {
    return hand_over_to_running_copy(parsed().options, shell::program_data_folder(),
                                     FOCUS_EXISTING_WAIT);
}

}  // namespace

bool focus_existing_instance(std::chrono::milliseconds wait) {
    for (const platform::TopLevelWindow& window : platform::top_level_windows()) {
        // The title alone would also match a window of this process, so its own process id is
        // skipped.
        if (window.title != APP_TITLE || window.pid == ::getpid()) continue;
        // Only the first matching window is tried; if it cannot be brought forward, the result is
        // false and no further window is looked at.
        return shell::bring_native_window_forward(window.handle, wait);
    }
    return false;
}

int hand_over_to_running_copy(const StartupOptions& options, const fs::path& data_folder,
                              std::chrono::milliseconds wait) {
    // The file has to be complete before the broadcast, because the message carries no options:
    // the running copy takes them from the file.
    write_single_instance_handoff(data_folder / HANDOFF_FILE, options);
    platform::broadcast_message(quilmo_cuts_variant().single_instance.message_name);
    if (!focus_existing_instance(wait))
        shell::show_startup_information(APP_TITLE, "QuilmoCuts is already running.");
    return 1;
}

shell::ProgramHooks start_hooks() {
    shell::ProgramHooks hooks;
    hooks.after_guard = []() -> std::optional<int> {
        // The folder in force, which a second start writes its hand-off into.
        data_location().emplace(quilmo_cuts_variant().data_location);
        shell::set_program_data_folder(data_location()->folder());
        parsed() = parse_arguments(shell::program_arguments());
        const ParsedArguments& p = parsed();
        if (!p.out.empty()) std::fputs(p.out.c_str(), stdout);
        if (!p.err.empty()) std::fputs(p.err.c_str(), stderr);
        return p.exit_code;
    };
    hooks.hand_over = hand_over;
    hooks.on_instance_command = [](const nlohmann::ordered_json& command) {
        // A command that arrives while there is no main window is dropped.
        if (main_frame())
            main_frame()->process_single_instance_handoff(command, std::time(nullptr));
    };
    return hooks;
}

wxWindow* open_main_window(shell::ProgramStart& start) {
    // A hand-off left by an earlier run is never acted on.
    std::error_code ec;
    if (!data_location()) data_location().emplace(quilmo_cuts_variant().data_location);
    const fs::path data_folder = data_location()->folder();
    fs::create_directories(data_folder, ec);
    // The shared error code is not examined: a missing hand-off file is the normal case, and a
    // failure here does not stop the start.
    fs::remove(data_folder / HANDOFF_FILE, ec);

    StartupOptions options = parsed().options;
    // A target on the command line wins over the clipboard, and a kind given there is kept even
    // when the target comes from the clipboard.
    if (parsed().from_clipboard && options.target.empty()) {
        const auto [target, kind] =
            target_from_clipboard_text(platform::get_clipboard_text().value_or(""));
        options.target = target;
        if (options.kind.empty()) options.kind = kind;
    }
    // Only a new web item without a name takes its name from a file: the one given in the options,
    // or else the default document name file.
    if (options.new_item && options.name.empty() && infer_kind(options.target) == KIND_WEB) {
        const fs::path file = options.name_file.empty()
                                  ? platform::map_windows_path(DOCUMENT_NAME_FILE_WINDOWS)
                                  : fs::path(options.name_file);
        // Only a file of the suite's own data is read and deleted, never one a link leads to.
        options.name = take_startup_name_file(file, platform::data_root());
    }

    CutsStore store(data_folder);
    // The scripts' folder is written into as well: what a killed write of the list left
    // there goes (that folder's own files only).
    base::sweep_write_leftovers_here(store.paths_ini().parent_path());
    // Finish everything that needs the store before the frame is built, because the frame takes it
    // over by move.
    FrameStart frame_start;
    // Unwritten, the scripts' list is told once the window shows and written again at
    // the next save.
    frame_start.paths_written = store.ensure_folder_paths_ini();
    frame_start.options = options;
    frame_start.location = data_location();
    frame_start.program_folder = platform::executable_path().parent_path();
    QuilmoCutsFrame* frame = nullptr;
    try {
        frame = new QuilmoCutsFrame(std::move(store), &start.speaker(), frame_start,
                                    shell::ui_scheduler(), monotonic_seconds);
    } catch (const std::exception& error) {
        start.show_error(error.what());
        return nullptr;
    }
    main_frame() = frame;
    frame->Bind(wxEVT_DESTROY, [frame](wxWindowDestroyEvent& event) {
        // Destroy events of child windows propagate up to the frame as well. Without this
        // comparison, the first child destroyed would clear the pointer while the frame is still
        // alive.
        if (event.GetEventObject() == frame) main_frame() = nullptr;
        event.Skip();
    });
    wxTheApp->SetTopWindow(frame);
    frame->Show();
    shell::schedule_foreground_activation(frame, frame->list(), quilmo_cuts_variant().foreground);
    return frame;
}

}  // namespace quilmo::cuts
