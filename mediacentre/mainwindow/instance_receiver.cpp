// The running instance's side of a second start (the registered message, the
// command file's watch and the loopback listener, all ending in one handler on
// the UI thread) and the runtime screen-reader guard that closes the program in
// order once JAWS has gone or another screen reader runs.
#include <exception>
#include <system_error>

#include <quilmo/platform/file_watch.h>
#include <quilmo/platform/processes.h>
#include <quilmo/platform/single_instance.h>
#include <wx/choice.h>
#include <nlohmann/json.hpp>

#include "base/json.h"
#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/instance_commands.h"
#include "mediacentre/engine/media_variant.h"
#include "mediacentre/engine/mpv_player.h"
#include "mediacentre/mainwindow/main_frame.h"
#include "mediacentre/mainwindow/schedule_rules.h"
#include "mediacentre/mainwindow/sound_control_task.h"
#include "shell/diagnostics.h"
#include "shell/foreground.h"
#include "shell/guard_report.h"
#include "shell/scheduler.h"
#include "shell/screen_reader_watch.h"
#include "shell/speech.h"

namespace quilmo::media {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace receiver_detail {

// Handed to begin_screen_reader_shutdown by the watch and written into the guard report as the
// reason for closing.
const char* const JAWS_REQUIRED_CLOSE_MESSAGE =
    "Quilmo has detected that no screen reader is running. This application has closed.";

// Bytes from the loopback port as a command: anything but UTF-8 JSON is a restore.
ordered_json command_from_request(const std::string& bytes) {
    try {
        // The suite's reader, whose depth limit holds before anything is built or copied.
        return base::parse_json(bytes);
    } catch (const std::exception&) {
        return ordered_json{{"action", "restore"}};
    }
}

// One shutdown step: its failure is logged and the next step still runs.
template <typename Step>
void shutdown_step(const char* failure, Step step) {
    // The second handler takes what is not derived from std::exception, so a step that throws
    // another type does not keep the following steps from running either.
    try {
        step();
    } catch (const std::exception& error) {
        shell::write_diagnostic(std::string(failure) + " " + shell::describe_error(error), true);
    } catch (...) {
        shell::write_diagnostic(std::string(failure) + " Unknown error.", true);
    }
}

}  // namespace receiver_detail

// Sets up the screen-reader guard first and then two ways for a second start to reach this
// program. The command reader is made before the watch because setting up the watch already reads
// the command file once.
void MainFrame::start_runtime_watches(int server_port) {
    // The watch gets two callbacks: the first closes the program, the second performs one check
    // and answers true while the program may go on. The watch keeps the count of missed checks
    // that jaws_missing_checks returns.
    jaws_monitor_timer = std::make_unique<shell::ScreenReaderWatch>(
        media_centre_variant().screen_reader_watch, scheduler_,
        [this] { begin_screen_reader_shutdown(receiver_detail::JAWS_REQUIRED_CLOSE_MESSAGE); },
        [this] { return on_jaws_monitor_timer(); });
    jaws_monitor_timer->start();

    single_instance_command_reader = std::make_unique<SingleInstanceCommandReader>();
    watch_single_instance_command_file();
    start_single_instance_server(server_port);
}

// ---- the command file ----

void MainFrame::watch_single_instance_command_file() {
    const fs::path file = data_paths().single_instance_command_file;
    // A watch on the same file is kept, so calling this again only reads the file once more. If
    // the path has changed, the old watch is released before the new one is made, so two are not
    // held at the same time.
    if (!single_instance_command_watch || single_instance_command_watch->file() != file) {
        single_instance_command_watch.reset();
        std::error_code ec;
        // The folder may not exist yet on a first run. Its error code is not examined: the program
        // goes on to try the watch, and an exception from that is logged below.
        fs::create_directories(file.parent_path(), ec);
        try {
            // Told as a writer finishes the file, so an idle program sleeps.
            single_instance_command_watch = std::make_unique<platform::FileWatch>(
                file, [this] { on_single_instance_command_timer(); });
        } catch (const std::exception& error) {
            // The message and the loopback port still reach the program.
            shell::write_diagnostic("Single instance command file not watched. " +
                                    shell::describe_error(error));
        }
    }
    // A second start during our own start may have found no window to tell.
    on_single_instance_command_timer();
}

// The message and the file watch end in the same function and differ only in require_recent, which
// is false here and true for the watch and for the first reading at start.
void MainFrame::on_single_instance_message() { process_single_instance_command_file(false); }

void MainFrame::on_single_instance_command_timer() { process_single_instance_command_file(true); }

// Returns true only when a command was taken and handled in this call. A result of Waiting returns
// false, although the same command may still be handled by the retry that has been scheduled.
bool MainFrame::process_single_instance_command_file(bool require_recent, bool retry) {
    // Lets a message be handled even if it arrives before start_runtime_watches has made the
    // reader.
    if (!single_instance_command_reader)
        single_instance_command_reader = std::make_unique<SingleInstanceCommandReader>();
    CommandFileResult result = single_instance_command_reader->take(
        data_paths().single_instance_command_file, require_recent, retry);
    // The reader decides whether and when to try again. The retry passes require_recent as false
    // and marks itself as a retry, whichever way the first attempt came in.
    if (result.outcome == CommandFileOutcome::Waiting && result.retry_in_ms > 0)
        call_later(int(result.retry_in_ms),
                   [this] { process_single_instance_command_file(false, true); });
    if (result.outcome != CommandFileOutcome::Taken) return false;
    handle_single_instance_command(result.command);
    return true;
}

// ---- the loopback listener ----

void MainFrame::start_single_instance_server(int port) {
    // A second call keeps the existing listener and its port, whatever port is passed.
    if (single_instance_server_socket) return;
    try {
        single_instance_server_socket = std::make_unique<platform::LoopbackListener>(
            static_cast<std::uint16_t>(port),
            [this, alive = std::weak_ptr<int>(alive_)](const std::string& bytes) {
                // The bytes are turned into a command while the closure is being built, so the
                // parsing happens in the listener's callback and the posted part has only the
                // finished command to handle.
                scheduler_.post(
                    [this, alive, command = receiver_detail::command_from_request(bytes)] {
                        // The weak pointer is tested when the posted call runs, not when it is
                        // posted. A command still waiting when alive_ has been released is dropped
                        // without touching the window.
                        if (!alive.expired()) handle_single_instance_command(command);
                    });
            });
    } catch (const std::exception& error) {
        // The program runs on without the listener.
        shell::write_diagnostic("Single instance server not started. " +
                                shell::describe_error(error));
    }
}

// Releases the watch and the listener, after which neither can bring in a new command. The
// registered message does not depend on these two objects.
void MainFrame::stop_single_instance_receiver() {
    single_instance_command_watch.reset();
    single_instance_server_socket.reset();
}

// ---- the handler ----

void MainFrame::handle_single_instance_command(const ordered_json& command) {
    // Panels may have been left unbuilt to make the start quicker. They are completed before the
    // command is carried out, because it may show a task or use controls from one of them.
    complete_later_panels();
    shell::diagnostics().write_timing(single_instance_timing_text(command, shell::now_ms()));
    const InstanceAction action = plan_single_instance_command(command);
    // Read before the switch, since several branches hide or restore the window and would change
    // the answer.
    const bool hidden = !IsShown();
    switch (action.kind) {
        case InstanceActionKind::None:
            return;
        case InstanceActionKind::PlayStation:
            // The player-only state is set before the posted calls run, so the code that starts
            // the station already finds it. The window is hidden and the focus is scheduled after
            // the play call has been posted.
            external_player_only_session = true;
            Hide();
            // The station is copied into the closure. The action is a local variable and is gone
            // by the time the posted call runs.
            post([this, station = *action.station] { tasks->play_station(station, true); });
            post([this] { tasks->schedule_player_focus_for_external_launch(); });
            return;
        case InstanceActionKind::OpenFile:
            return open_file_from_explorer(action.path, hidden, action.force_focus);
        case InstanceActionKind::PlayFiles:
            return play_files_from_explorer(action.paths, hidden, action.force_focus);
        case InstanceActionKind::PlayFolder:
            return play_folder_from_explorer(action.path, hidden, action.force_focus);
        case InstanceActionKind::QueueFile:
            return queue_file_from_explorer(action.path, hidden, action.force_focus);
        case InstanceActionKind::ConvertFile:
            post([this, path = action.path, force = action.force_focus] {
                tasks->open_audio_converter_for_file(path, false, force);
            });
            return;
        case InstanceActionKind::OpenAudioConverter:
            post([this, force = action.force_focus] { tasks->open_audio_converter_window(force); });
            return;
        case InstanceActionKind::EditTags:
            post([this, path = action.path, force = action.force_focus] {
                tasks->edit_tags_for_path(path, force);
            });
            return;
        case InstanceActionKind::ShowTask:
            // The window has to be back on screen before the task is focused, otherwise the focus
            // would be set inside a hidden window.
            restore_from_tray();
            show_and_focus_task(action.task);
            return;
        case InstanceActionKind::Restore:
            restore_from_tray();
            return;
    }
}

void MainFrame::open_file_from_explorer(const std::string& path, bool, bool) {
    external_player_only_session = true;
    Hide();
    post([this, path] { tasks->play_audio_file(path, true, true, true, true); });
    post([this] { tasks->schedule_player_focus_for_external_launch(); });
}

// The list is reduced to playable paths before anything else changes. If none are left, the
// message is shown and spoken while the window and the session stay as they were.
void MainFrame::play_files_from_explorer(const std::vector<std::string>& given, bool, bool) {
    const std::vector<std::string> paths = play_request_media_paths(given);
    if (paths.empty()) {
        const std::string message = "No playable files were selected.";
        SetStatusText(wxString::FromUTF8(message));
        speaker.say(message);
        return;
    }
    external_player_only_session = true;
    Hide();
    post([this, paths] { tasks->play_file_list(paths, true); });
    post([this] { tasks->schedule_player_focus_for_external_launch(); });
}

void MainFrame::play_folder_from_explorer(const std::string& folder, bool keep_hidden,
                                          bool force_focus) {
    // The folder's files are collected (and the subfolder question asked) by the
    // player's side; only a folder that started playing makes a player-only session.
    post([this, folder, keep_hidden, force_focus] {
        tasks->play_folder_from_explorer(folder, keep_hidden, force_focus);
        // A folder without playable files may leave the player with nothing loaded. In that case
        // the main window stays visible, so the user is not left with no window at all.
        if (!tasks->player_has_loaded()) return;
        external_player_only_session = true;
        Hide();
        tasks->schedule_player_focus_for_external_launch();
    });
}

void MainFrame::queue_file_from_explorer(const std::string& path, bool keep_hidden,
                                         bool force_focus) {
    // Forced focus wins over staying hidden. Only a request without force that finds the window
    // hidden queues the file without restoring it.
    if (force_focus) keep_hidden = false;
    if (!keep_hidden) {
        restore_from_tray();
        // Posted after the restore, so the window is asked to the foreground once the current
        // handler has finished. The file is queued by a separate post after it.
        post([this] { shell::set_foreground_native(shell::window_handle(this)); });
    }
    post([this, path] { tasks->queue_file(path, true, true); });
}

// ---- the runtime screen-reader guard ----

int MainFrame::jaws_missing_checks() const {
    return jaws_monitor_timer ? jaws_monitor_timer->missed() : 0;
}

// Performs one check for the watch: true means nothing speaks against going on, false is a check
// that failed. A report with the current player and recording state is written first, whatever the
// verdict turns out to be.
bool MainFrame::on_jaws_monitor_timer() {
    write_runtime_jaws_guard_report("runtime guard check");
    switch (screen_reader_verdict(platform::list_processes())) {
        case ScreenReaderVerdict::SnapshotFailed:
            // Nothing is known: neither a reason to close nor a check that saw JAWS gone.
            shell::write_diagnostic(
                "Screen reader check skipped: the list of running processes could not be read.",
                true);
            return true;
        case ScreenReaderVerdict::JawsRuns:
            return true;
        // A running NVDA or Narrator counts just like missing JAWS: the verdict is false in all
        // three cases, and the watch treats them alike.
        case ScreenReaderVerdict::JawsMissing:
        case ScreenReaderVerdict::NvdaRuns:
        case ScreenReaderVerdict::NarratorRuns:
            return false;
    }
    // Reached only by a value outside the listed verdicts, which is treated as no reason to close.
    return true;
}

void MainFrame::write_runtime_jaws_guard_report(const std::string& context,
                                                const std::string& reason) {
    // Falls back when the key is absent and also when its value is not a string, so a damaged
    // setting can't make the report throw during a shutdown.
    auto text = [this](const char* key, const char* fallback) {
        const auto found = user_data.find(key);
        return found != user_data.end() && found->is_string() ? found->get<std::string>()
                                                              : std::string(fallback);
    };
    // The existence test comes first, so the player is asked about its media only when there is
    // one.
    const bool loaded = tasks->player_exists() && tasks->player_has_loaded();
    const auto [item_name, item_source] = tasks->player_item();
    ordered_json details = ordered_json::object();
    details["configured_output_device_name"] = text("audio_output_device_name", "Windows default");
    details["configured_output_device_id"] = text("audio_output_device_id", "");
    details["player_loaded"] = loaded ? "yes" : "no";
    details["player_station"] = item_name;
    details["player_source"] = item_source;
    details["loopback_recording"] =
        sound_control && sound_control->loopback_running() ? "yes" : "no";
    // Without a schedule loop the count is 0. It is written as text, like the other values of the
    // report.
    details["active_scheduled_recordings"] =
        std::to_string(schedule_loop ? schedule_loop->running_ids().size() : 0);
    shell::write_jaws_guard_report(media_centre_variant(), context, reason, details);
}

void MainFrame::begin_screen_reader_shutdown(const std::string& message) {
    using receiver_detail::shutdown_step;
    // The flag set below makes this a one-time operation. A further call, for instance from Close
    // leading back here, returns before anything is stopped twice.
    if (closing_because_jaws_stopped) return;
    // Written before anything is stopped, because the report describes the player, the loop-back
    // recording and the scheduled recordings as they are at this moment.
    write_runtime_jaws_guard_report("runtime guard shutdown", message);
    if (jaws_monitor_timer) jaws_monitor_timer->stop();
    // Set before the steps run, so code that tests it, such as the closing of the folder view,
    // does not bring the main window back up meanwhile.
    force_close = true;
    closing_because_jaws_stopped = true;
    // Timers, incoming commands and hotkeys go first, so that none of them can start new playback
    // or a recording while the later steps are stopping the old ones.
    shutdown_step("Could not stop timers or hotkeys during screen reader shutdown.", [this] {
        if (schedule_timer) schedule_timer->stop();
        stop_single_instance_receiver();
        tasks->unregister_global_hotkeys();
    });
    // The player is destroyed in an orderly way first, and only then are the remaining mpv
    // processes ended. In the other order the player would lose its process before the position
    // could be saved.
    shutdown_step("Could not stop player during screen reader shutdown.", [this] {
        // Destroying the player saves the position of what it has loaded.
        if (tasks->player_exists()) tasks->destroy_player();
        terminate_media_centre_mpv_processes();
    });
    shutdown_step("Could not stop loop-back recording during screen reader shutdown.", [this] {
        if (sound_control && sound_control->loopback_running())
            sound_control->stop_loopback_recording(false);
    });
    shutdown_step("Could not stop scheduled recording during screen reader shutdown.", [this] {
        if (schedule_loop) schedule_loop->stop_all();
    });
    // The argument true tells the close handler that it can't veto, so the window closes even if
    // one of the steps above has failed.
    Close(true);
}

}  // namespace quilmo::media
