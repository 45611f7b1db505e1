// Audio selection editing in the player: the F7 and F8 marks at the playing
// position, the preview of the stretch, and saving or appending it through ffmpeg
// on worker threads whose results come back to the window.
#include <map>

#include <quilmo/platform/paths.h>

#include "mediacentre/engine/ffmpeg_tools.h"
#include "mediacentre/engine/time_texts.h"
#include "mediacentre/player/player_frame.h"
#include "mediacentre/player/player_rules.h"
#include "shell/background_task.h"
#include "shell/diagnostics.h"
#include "shell/prompts.h"
#include "shell/scheduler.h"
#include "shell/speech.h"

namespace fs = std::filesystem;

namespace quilmo::media {

// Owns the edits in progress, each under its own id. A completed edit only puts its id in the
// finished list; its task object stays in the map until the next prune.
struct PlayerFrame::AudioEditWorkers {
    int next_id = 0;
    std::map<int, std::unique_ptr<shell::BackgroundTask>> running;
    std::vector<int> finished;
    // Destroys the tasks whose results have been delivered. It is called when a new edit starts,
    // not from a task's own completion callback, which belongs to the task being destroyed.
    void prune() {
        for (int id : finished) running.erase(id);
        finished.clear();
    }
};

namespace player_selection_detail {

// What a failed edit reports: the error's kind and text; none on success.
struct AudioEditOutcome {
    std::optional<std::pair<std::string, std::string>> error;
};

// Runs on the worker thread and turns exceptions into a value, so that a failure can travel back
// to the window like any other result and be reported there.
template <typename Edit>
AudioEditOutcome run_audio_edit(Edit edit) {
    try {
        edit();
        return {};
    } catch (const FfmpegError& error) {
        // The specific kinds must be caught before std::exception; otherwise the general handler
        // would take them and the kind shown in the diagnostics would be lost.
        return {std::pair<std::string, std::string>("FfmpegError", error.what())};
    } catch (const fs::filesystem_error& error) {
        return {std::pair<std::string, std::string>("filesystem_error", error.what())};
    } catch (const std::exception& error) {
        return {std::pair<std::string, std::string>("exception", error.what())};
    }
}

std::string file_name_of(const fs::path& path) { return path.filename().string(); }

// What an action reports goes to the status bar and is spoken.
void show_and_say(PlayerFrame& p, const std::string& message) {
    p.main_frame.set_status_text(message);
    p.speaker.say(message);
}

}  // namespace player_selection_detail

std::optional<AudioSelection> PlayerFrame::audio_selection_bounds() const {
    return media::audio_selection_bounds(audio_selection_start_ms, audio_selection_end_ms);
}

std::optional<fs::path> PlayerFrame::current_audio_edit_path() const {
    return audio_edit_path(station);
}

// Asks the player first and falls back to the last known time when there is no player, the read
// throws or the result is negative. None is returned only if both are negative; 0 is a valid
// position.
std::optional<long long> PlayerFrame::current_audio_edit_position() const {
    long long time = -1;
    if (player) {
        try {
            time = player->get_time();
        } catch (const std::exception& error) {
            shell::write_diagnostic("Edit position read failed. " + shell::describe_error(error));
        }
    }
    if (time < 0) time = last_known_time;
    if (time < 0) return std::nullopt;
    return time;
}

// Drops the two marks only. The end point of a preview already playing is separate and is cleared
// by clear_audio_selection_playback.
void PlayerFrame::clear_audio_selection() {
    audio_selection_start_ms.reset();
    audio_selection_end_ms.reset();
}

// Forgets the preview's end point, after which finish_audio_selection_playback_at returns false.
// Pass false when the caller sets the timer itself right afterwards.
void PlayerFrame::clear_audio_selection_playback(bool restore_timer) {
    audio_selection_playback_end_ms.reset();
    if (restore_timer) restore_player_timer_interval();
}

void PlayerFrame::pause_player_for_audio_selection() {
    if (!player) return;
    try {
        // Set, not toggled: an item paused already stays paused.
        player->set_property("pause", true);
    } catch (const std::exception& error) {
        shell::write_diagnostic("Selection pause failed. " + shell::describe_error(error));
    }
}

// The error kind goes only to the diagnostics; the status bar and speech get the short summary,
// and the box adds the error's text. Speech comes before the box, so the summary is not held back
// until the box is closed.
void PlayerFrame::report_audio_edit_failure(const std::string& summary,
                                            const std::string& error_type,
                                            const std::string& error_text) {
    shell::write_diagnostic(summary + " " + error_type + ": " + error_text, true);
    player_selection_detail::show_and_say(*this, summary);
    shell::show_error_box(this, summary + "\n\n" + error_text, "Audio Editing");
}

namespace player_selection_detail {

// The start of each action: the editable file, or the refusal spoken.
std::optional<fs::path> editable_or_say(const PlayerFrame& p, shell::Speaker& speaker) {
    auto path = p.current_audio_edit_path();
    if (!path) speaker.say(AUDIO_EDIT_UNAVAILABLE_MESSAGE);
    return path;
}

// The start of a mark: the player's time, or the refusal spoken.
std::optional<long long> mark_position_or_say(const PlayerFrame& p, shell::Speaker& speaker) {
    // The file is checked before the time, so an item that cannot be edited gets that refusal and
    // not a message about its position.
    if (!editable_or_say(p, speaker)) return std::nullopt;
    const auto position = p.current_audio_edit_position();
    if (!position) speaker.say("Current time unknown.");
    return position;
}

}  // namespace player_selection_detail

// Sets the start and leaves an existing end mark as it is, so either mark can be moved alone.
// Whether the two form a selection is decided later by audio_selection_bounds.
void PlayerFrame::on_mark_audio_selection_start() {
    const auto position = player_selection_detail::mark_position_or_say(*this, speaker);
    if (!position) return;
    audio_selection_start_ms = *position;
    const std::string message =
        "Selection begins at " + format_spoken_milliseconds(*position) + ".";
    shell::write_diagnostic("Audio selection start marked at " + std::to_string(*position) + " ms");
    player_selection_detail::show_and_say(*this, message);
}

void PlayerFrame::on_mark_audio_selection_end() {
    const auto position = player_selection_detail::mark_position_or_say(*this, speaker);
    if (!position) return;
    audio_selection_end_ms = *position;
    std::string message = "Selection ends at " + format_spoken_milliseconds(*position) + ".";
    // The length is added only when both marks give usable bounds; an end marked on its own is
    // still stored and announced without it.
    if (const auto selection = audio_selection_bounds())
        message += " Selected " + format_spoken_milliseconds(selection->length_ms()) + ".";
    shell::write_diagnostic("Audio selection end marked at " + std::to_string(*position) + " ms");
    player_selection_detail::show_and_say(*this, message);
}

// Starts the preview but does not wait for it. It stores the end point and sets the preview timer,
// and finish_audio_selection_playback_at stops playback once it is given a time at or past that
// end.
void PlayerFrame::on_play_audio_selection() {
    if (!player_selection_detail::editable_or_say(*this, speaker)) return;
    const auto selection = audio_selection_bounds();
    if (!selection) {
        speaker.say(AUDIO_SELECTION_MISSING_MESSAGE);
        return;
    }
    // The old end point must go before the seek, or a time check could stop the new preview
    // against the previous selection. The normal timer interval is not restored, as the preview
    // interval is set below.
    clear_audio_selection_playback(false);
    seek_to_time(selection->start_ms, false);
    audio_selection_playback_end_ms = selection->end_ms;
    start_player_timer(SELECTION_PREVIEW_TIMER_INTERVAL_MS);
    shell::write_diagnostic("Audio selection playback: " + std::to_string(selection->start_ms) +
                            " to " + std::to_string(selection->end_ms) + " ms");
    const std::string message =
        "Playing selection, " + format_spoken_milliseconds(selection->length_ms()) + ".";
    player_selection_detail::show_and_say(*this, message);
}

// Returns true only when this call ended a preview. No preview, an unknown time or a time before
// the end leaves everything unchanged, so it can be called repeatedly with new times.
bool PlayerFrame::finish_audio_selection_playback_at(long long time, long long length) {
    if (!audio_selection_playback_end_ms || time < 0 || time < *audio_selection_playback_end_ms)
        return false;
    // Copied, because clearing the preview resets the member that is needed for the save below.
    const long long end = *audio_selection_playback_end_ms;
    pause_player_for_audio_selection();
    clear_audio_selection_playback();
    // Saves the marked end, not the time at which it was noticed. With an end of 60000 and a
    // reported time of 60120, the saved position is 60000 while the time text uses 60120.
    save_position_value(end);
    set_time_details(media::current_time_message(time, length));
    main_frame.set_status_text("Selection complete.");
    return true;
}

// Checks the file and the selection, asks for a destination, then leaves the writing to a worker.
// Cancelling the dialog ends it silently.
void PlayerFrame::on_save_audio_selection() {
    const auto source = player_selection_detail::editable_or_say(*this, speaker);
    if (!source) return;
    const auto selection = audio_selection_bounds();
    if (!selection) {
        speaker.say(AUDIO_SELECTION_MISSING_MESSAGE);
        return;
    }
    fs::path proposed;
    try {
        // Proposing a name can itself throw; that is reported like a failed edit, before any
        // dialog appears.
        proposed = proposed_selection_file(*source);
    } catch (const std::exception& error) {
        report_audio_edit_failure(SAVE_SELECTION_FAILED_MESSAGE, "exception", error.what());
        return;
    }
    shell::FileRequest request;
    request.title = "Create Audio File";
    request.folder = proposed.parent_path().string();
    request.file_name = proposed.filename().string();
    request.wildcard = audio_edit_filter(*source) + "|All files (*.*)|*.*";
    const auto chosen = shell::prompts().choose_save_file(this, request);
    if (!chosen) return;
    const fs::path destination(*chosen);
    // Compared as paths and not as text, so the new file cannot replace the recording it is cut
    // from.
    if (platform::same_path(destination, *source)) {
        speaker.say("Choose a different file name for the new file.");
        return;
    }
    player_selection_detail::show_and_say(*this, "Creating selected audio file.");
    // Source, destination and bounds are copied into the edit, so new marks or another item opened
    // meanwhile do not alter work already under way.
    start_audio_edit(
        [source = *source, destination, bounds = *selection] {
            save_audio_selection_file(source, destination, bounds);
        },
        [this, destination] {
            // Set only on success, so a failed save leaves the earlier file as the one the append
            // command starts from.
            last_audio_selection_file = destination;
            const std::string message = "Selected audio saved to " +
                                        player_selection_detail::file_name_of(destination) + ".";
            player_selection_detail::show_and_say(*this, message);
        },
        SAVE_SELECTION_FAILED_MESSAGE);
}

void PlayerFrame::on_append_audio_selection() {
    const auto source = player_selection_detail::editable_or_say(*this, speaker);
    if (!source) return;
    const auto selection = audio_selection_bounds();
    if (!selection) {
        speaker.say(AUDIO_SELECTION_MISSING_MESSAGE);
        return;
    }
    // Starts from the file last written, if that gives a proposal. Otherwise the dialog opens in
    // the source's folder with no file name filled in.
    const auto proposed = proposed_append_target(last_audio_selection_file, *source);
    shell::FileRequest request;
    request.title = "Append Selected Audio";
    request.folder = (proposed ? proposed->parent_path() : source->parent_path()).string();
    if (proposed) request.file_name = proposed->filename().string();
    request.wildcard = audio_edit_filter(*source);
    const auto chosen = shell::choose_open_file(this, request);
    if (!chosen) return;
    const fs::path target(*chosen);
    // The dialog's filter only narrows what is listed, so the format is checked again on the path
    // that came back.
    if (!same_audio_extension(target, *source)) {
        speaker.say("Choose a file in the same format.");
        return;
    }
    // Without this check the selection would be appended to the very file it is read from.
    if (platform::same_path(target, *source)) {
        speaker.say("Choose a different file from the one currently playing.");
        return;
    }
    player_selection_detail::show_and_say(*this, "Appending selected audio.");
    start_audio_edit([source = *source, target,
                      bounds = *selection] { append_audio_selection_file(source, target, bounds); },
                     [this, target] {
                         // Later appends then propose the same target, which lets several
                         // selections be collected in one file.
                         last_audio_selection_file = target;
                         const std::string message = "Selected audio appended to " +
                                                     player_selection_detail::file_name_of(target) +
                                                     ".";
                         player_selection_detail::show_and_say(*this, message);
                     },
                     APPEND_SELECTION_FAILED_MESSAGE);
}

// Runs the edit on a worker and exactly one of the two endings afterwards: the success callback or
// the failure report. The edit runs off the window's thread and must not touch the window;
// anything for the user belongs in the success callback. Edits may overlap, since each has its own
// task and id.
void PlayerFrame::start_audio_edit(std::function<void()> edit, std::function<void()> succeeded,
                                   const std::string& failure_summary) {
    // Created with the first edit and kept, so the ids go on counting and are not reused between
    // edits.
    if (!audio_edit_workers) audio_edit_workers = std::make_shared<AudioEditWorkers>();
    AudioEditWorkers& workers = *audio_edit_workers;
    workers.prune();
    // Taken before the task is built, because the completion callback needs it to name its own
    // entry.
    const int id = workers.next_id++;
    auto task = std::make_unique<shell::BackgroundTask>(scheduler_,
                                                        shell::BackgroundTask::OnCancel::Abandon);
    task->run(
        [edit = std::move(edit)](const shell::TaskContext&) {
            return player_selection_detail::run_audio_edit(edit);
        },
        [this, id, succeeded = std::move(succeeded),
         failure_summary](player_selection_detail::AudioEditOutcome outcome) {
            // Only noted here. Erasing the entry now would destroy the task while its callback is
            // still running, so the next start_audio_edit removes it.
            audio_edit_workers->finished.push_back(id);
            if (outcome.error)
                report_audio_edit_failure(failure_summary, outcome.error->first,
                                          outcome.error->second);
            else
                succeeded();
        });
    // The map takes ownership and keeps the task alive after this function returns. Moving the
    // pointer does not move the task itself, which is already running.
    workers.running.emplace(id, std::move(task));
}

}  // namespace quilmo::media
