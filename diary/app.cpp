/*
 * Starts the diary in two stages. The hooks first try to pass the command word to a running copy,
 * then supply a lock name made from the data file's path and the error for a copy that cannot be
 * reached. After that the main window is opened: the data file is found or made, read into the one
 * store, and lent to the frame, which is shown or kept in the tray.
 */
#include "diary/app.h"

#include <cstdio>
#include <memory>

#include <wx/window.h>

#include "diary/data_location.h"
#include "diary/data_store.h"
#include "diary/diary_shell.h"
#include "diary/main_frame.h"
#include "diary/startup.h"
#include "diary/variant.h"
#include "shell/instance_channel.h"
#include "shell/program_context.h"
#include "shell/prompts.h"

namespace quilmo::diary {

namespace fs = std::filesystem;

namespace {

// The store lives as long as the program; the window only borrows it.
std::unique_ptr<DataStore>& the_store() {
    static std::unique_ptr<DataStore> store;
    return store;
}

// Falls back to the default folder when no location has been saved.
fs::path configured_data_file() {
    return load_data_location_setting().value_or(default_data_dir()) / DATA_FILE_NAME;
}

// A stable name for the data file: FNV-1a of its path text.
std::string data_file_lock_name(const fs::path& file) {
    std::uint64_t hash = 1469598103934665603ULL;
    // Bytes are taken as unsigned, so that letters outside ASCII are not sign-extended before the
    // XOR.
    for (unsigned char c : file.string()) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    // The prefix takes 12 characters, the hash 16 and the terminator 1, so 29 of the 40 are used.
    char text[40];
    std::snprintf(text, sizeof text, "QuilmoDiary-%016llx", static_cast<unsigned long long>(hash));
    return text;
}

}  // namespace

shell::ProgramHooks diary_program_hooks() {
    shell::ProgramHooks hooks;
    hooks.after_guard = []() -> std::optional<int> {
        const StartupSwitches switches = read_switches(shell::program_arguments());
        const auto handed = shell::hand_off_to_running_copy(instance_server_port(app_entry_path()),
                                                            switches.command_word);
        // Exit code 0: the running copy has the command, so this start is done. An empty result
        // lets the start go on.
        if (handed.reached) return 0;
        return std::nullopt;
    };
    hooks.instance_lock_name = [] { return data_file_lock_name(configured_data_file()); };
    hooks.hand_over = [] {
        shell::show_startup_error(APP_TITLE,
                                  "QuilmoDiary is already running with the data file " +
                                      configured_data_file().string() +
                                      ", and this start could not reach it. Use the copy that "
                                      "is running.");
        return 1;
    };
    return hooks;
}

wxWindow* open_main_window(shell::ProgramStart& start) {
    const fs::path program = app_entry_path();
    const fs::path data_file = resolve_data_file(program.parent_path());
    // The file must exist before the store is built on it.
    if (const shell::SaveResult made = ensure_data_file(data_file); !made) {
        start.show_error("The diary's data file could not be created.\n\n" + data_file.string() +
                         "\n\n" + made.reason());
        return nullptr;
    }
    try {
        // The constructor reports failure by throwing, so the assignment does not happen and no
        // window is made over a half-read file.
        the_store() = std::make_unique<DataStore>(data_file);
    } catch (const DataFileError& error) {
        start.show_error("The diary's data file could not be read, and it was left as it is.\n\n" +
                         data_file.string() + "\n\n" + error.what());
        return nullptr;
    } catch (const DataSaveError& error) {
        start.show_error("The diary's data file could not be written.\n\n" + data_file.string() +
                         "\n\n" + error.what());
        return nullptr;
    }
    const StartupSwitches switches = read_switches(shell::program_arguments());
    auto* frame = new MainFrame(*the_store(), data_file, program);
    // A hidden start returns here, so a command word given with it is not acted on.
    if (switches.startup_hidden && the_store()->settings().minimize_to_tray) {
        frame->start_hidden_in_tray();
        return frame;
    }
    frame->Show();
    schedule_diary_foreground(frame, frame->primary_filter_control());
    // CallAfter leaves the new item until the event loop runs, when the frame has been shown.
    if (switches.command_word == "new_appointment")
        frame->CallAfter([frame] { frame->open_new_appointment_from_external(); });
    else if (switches.command_word == "new_task")
        frame->CallAfter([frame] { frame->open_new_task_from_external(); });
    return frame;
}

}  // namespace quilmo::diary
