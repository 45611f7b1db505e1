/*
 * Turns this start's switches into one command and hands it to an instance that is already
 * running. The switches are tested in a fixed order and the first match decides the action. The
 * command is then written as JSON to the command file, and a broadcast tells the other instance to
 * look. The broadcast passes nothing but the message name, so the file has to be in place before
 * it goes out.
 */
#include "mediacentre/engine/single_instance.h"

#include <exception>

#include <quilmo/platform/single_instance.h>
#include <quilmo/platform/windows.h>
#include <nlohmann/json.hpp>

#include "base/json.h"
#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/media_variant.h"
#include "mediacentre/engine/startup_calls.h"
#include "shell/data_files.h"
#include "shell/diagnostics.h"

namespace quilmo::media {
namespace fs = std::filesystem;
namespace {

// Shared by single_instance_command_text and send_command_to_existing_instance, so the text one
// returns and the file the other writes have the same layout.
const base::JsonWriteOptions COMMAND_FILE_FORMAT{2, false, true, true};

void timing(const std::string& line) { shell::diagnostics().write_timing(line); }

}  // namespace

SingleInstanceMutex create_single_instance_mutex() {
    return shell::create_single_instance_lock(media_centre_variant().single_instance);
}

// The order of the tests is the precedence: a start that names both play files and a station
// becomes play_files, and the station is dropped.
SingleInstanceCommand build_single_instance_command(const Arguments& args) {
    SingleInstanceCommand command;
    command.created_at_ms = shell::now_ms();
    command.process_start_ms = APP_PROCESS_START_MS;
    const bool focus = startup_force_focus_requested(args);

    std::vector<std::string> play_files = get_startup_play_files(args);
    // A request for play files that yields no paths still becomes play_files with an empty list,
    // instead of falling through to a later action.
    if (startup_play_files_requested(args) || !play_files.empty()) {
        command.action = "play_files";
        command.paths = std::move(play_files);
        command.force_focus = focus;
        return command;
    }
    auto with_path = [&](const char* action, std::string path) {
        command.action = action;
        command.path = std::move(path);
        command.force_focus = focus;
        return command;
    };
    if (auto folder = get_startup_play_folder(args)) return with_path("play_folder", *folder);
    if (auto tag_file = get_startup_tag_file(args)) return with_path("edit_tags", *tag_file);
    if (auto convert = get_startup_convert_file(args)) return with_path("convert_file", *convert);
    // Opening the converter takes the focus whatever the focus switch says.
    if (startup_audio_converter_requested(args)) {
        command.action = "open_audio_converter";
        command.force_focus = true;
        return command;
    }
    if (auto queue = get_startup_queue_file(args)) return with_path("queue_file", *queue);
    // A station carries player_only instead of the focus flag, which keeps its default here.
    if (auto station = get_startup_station(args)) {
        command.action = "play_station";
        command.station = station_to_command_data(*station);
        command.player_only = startup_player_only_requested(args);
        return command;
    }
    if (auto open = get_startup_audio_file(args)) return with_path("open_file", *open);
    if (auto task = get_startup_task(args)) {
        command.action = "show_task";
        command.task = *task;
        return command;
    }
    // Without a match a plain start brings the running window back, while a start meant for the
    // tray must leave it alone.
    command.action = std::find(args.begin(), args.end(), "--start-minimized-to-tray") != args.end()
                         ? "none"
                         : "restore";
    return command;
}

std::string single_instance_command_text(const SingleInstanceCommand& command) {
    return base::to_python_json(command_to_json(command), COMMAND_FILE_FORMAT);
}

bool send_command_to_existing_instance(const SingleInstanceCommand& command) {
    const long long begun = shell::now_ms();
    const std::string action = command.action.empty() ? "unknown" : command.action;
    // With a process start of 1000, a command built at 1400 and sending begun at 1450, this logs a
    // process age of 450 and a command age of 50.
    timing("sender begin; action=" + action +
           "; process_age_ms=" + std::to_string(begun - command.process_start_ms) +
           "; command_age_ms=" + std::to_string(begun - command.created_at_ms));
    const DataPaths paths = data_paths();
    std::error_code ec;
    // The error code is not looked at: a folder that is still missing shows up as a failed write
    // just below.
    fs::create_directories(paths.user_data_dir, ec);
    // The save road writes it whole or not at all, and logs a failure.
    if (!shell::write_json_data_file(paths.single_instance_command_file, command_to_json(command),
                                     COMMAND_FILE_FORMAT))
        return false;
    timing("sender command file written; action=" + action +
           "; elapsed_ms=" + std::to_string(shell::now_ms() - begun));
    // On Windows -1 lets any process take the foreground. It comes before the broadcast so that
    // the permission already stands when the receiver reacts.
    platform::allow_set_foreground_window(-1);
    platform::broadcast_message(media_centre_variant().single_instance.message_name);
    return true;
}

}  // namespace quilmo::media
