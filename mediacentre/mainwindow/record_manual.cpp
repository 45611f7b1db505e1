/*
 * Records a station to disk and keeps the recording going when its recorder fails. start() picks a
 * free file name, launches a recorder through the host and arms two one-shot timers: one looks
 * once for an early death, the other rearms itself and watches the file size. Both lead either to
 * restart_manual_recording(), which adds a part, or to give_up(), which ends with an error;
 * stop_recording() is the normal end. The recording_* fields describe the current recording, and
 * recording_process stays set after a recorder dies until the recording is ended or restarted.
 */
#include "mediacentre/mainwindow/record_manual.h"

#include <quilmo/platform/paths.h>
#include <nlohmann/json.hpp>

#include "mediacentre/engine/ffmpeg_tools.h"
#include "mediacentre/engine/podcast_text.h"
#include "mediacentre/engine/recording.h"
#include "shell/scheduler.h"

namespace quilmo::media {

namespace fs = std::filesystem;

namespace {

class StreamRecorder : public RecorderProcess {
  public:
    explicit StreamRecorder(std::unique_ptr<StreamRecordingProcess> p) : process_(std::move(p)) {}
    bool running() override { return process_ && process_->running(); }
    void stop() override { stop_recording_process(process_.get()); }

  private:
    std::unique_ptr<StreamRecordingProcess> process_;
};

constexpr const char* DISK_FULL_MESSAGE = "The disk is full, so the recording stopped.";

}  // namespace

std::unique_ptr<RecorderProcess> start_stream_recorder(const Station& station,
                                                       const fs::path& destination,
                                                       const std::string& profile) {
    return std::make_unique<StreamRecorder>(start_vlc_recording(station, destination, profile));
}

void finalise_recorded_files(const std::vector<fs::path>& paths, const std::string& profile) {
    finalize_recording_files(paths, profile);
}

ManualRecording::ManualRecording(UserData& settings, shell::Scheduler& scheduler,
                                 ManualRecordingHost host)
    : settings_(settings), host_(std::move(host)) {
    // Both callbacks capture this, so the timers must not outlive the object; the destructor drops
    // them before anything else.
    start_check_ = scheduler.make_timer([this] { check_recording_started(); });
    file_check_ = scheduler.make_timer([this] { monitor_recording_file(); });
}

ManualRecording::~ManualRecording() {
    start_check_.reset();
    file_check_.reset();
    if (recording_process) {
        recording_process->stop();
        host_.finalise(recording_paths, recording_profile);
    }
}

// False also for a dead recorder that is still held, so code that must clean up tests
// recording_process itself instead.
bool ManualRecording::is_recording() { return recording_process && recording_process->running(); }

// Only clears the fields and stops the timers. It neither calls stop() nor finalises, so a caller
// with a recorder does both itself and first copies out what it still needs.
void ManualRecording::reset() {
    recording_process.reset();
    recording_path.reset();
    recording_base_path.reset();
    recording_paths.clear();
    recording_station.reset();
    recording_profile.clear();
    recording_restart_count = 0;
    recording_last_size = 0;
    recording_stalled_checks = 0;
    if (start_check_) start_check_->stop();
    if (file_check_) file_check_->stop();
}

void ManualRecording::start(const Station& station) {
    if (is_recording()) {
        stop_recording(true);
        return;
    }
    // A recorder that died unseen leaves parts to finalise before a new recording starts.
    if (recording_process) stop_recording(false);
    std::string profile = settings_.value("recording_format", "MP3 128K");
    const fs::path folder = existing_recording_folder(settings_.value(
        "recording_folder", platform::known_folder(platform::KnownFolder::Music).string()));
    // Held in a local until the launch has succeeded, because reset() below would destroy a
    // process already stored in the member.
    std::unique_ptr<RecorderProcess> process;
    fs::path destination;
    try {
        destination = next_available_path(folder, safe_filename(station.name) + " " +
                                                      recording_time_text(host_.now()) +
                                                      recording_extension(profile));
        settings_["recording_folder"] = destination.parent_path().string();
        host_.save();
        process = host_.start_recorder(station, destination, profile);
    } catch (const std::exception& error) {
        reset();
        host_.error(std::string("Could not start recording. ") + error.what());
        return;
    }
    reset();
    recording_process = std::move(process);
    // The base path stays fixed for naming later parts, while recording_path moves on to the part
    // being written.
    recording_path = recording_base_path = destination;
    recording_paths = {destination};
    recording_station = station;
    recording_profile = profile;
    host_.enable_stop(true);
    host_.status("Recording to " + destination.string() + ".");
    host_.speak("Recording started.");
    if (start_check_) start_check_->start(shell::Milliseconds(RECORDING_START_CHECK_MS));
    if (file_check_) file_check_->start(shell::Milliseconds(RECORDING_FIRST_FILE_CHECK_MS));
}

// Ends the recording with an error. recording_process may be null here after a failed restart, yet
// recording_paths still lists the earlier parts to finalise.
void ManualRecording::give_up(const std::string& message) {
    if (recording_process) recording_process->stop();
    // Every part written so far keeps a playable header, however the recording ends.
    host_.finalise(recording_paths, recording_profile);
    reset();
    host_.enable_stop(false);
    host_.error(message);
}

void ManualRecording::give_up_on_full_disk() {
    if (recording_process) recording_process->stop();
    drop_empty_recording_parts(recording_paths);
    give_up(DISK_FULL_MESSAGE);
}

// Catches a recorder that exits soon after launch, well before the first look at the file: 1500 ms
// against 15000 ms. A recorder that still runs is left to monitor_recording_file().
void ManualRecording::check_recording_started() {
    if (!recording_process || recording_process->running()) return;
    if (recording_path && host_.disk_full && host_.disk_full(*recording_path))
        return give_up_on_full_disk();
    if (restart_manual_recording("Recording did not start. Trying again.")) return;
    give_up(
        "Recording stopped unexpectedly. FFmpeg may not have been able to convert this stream to "
        "the selected recording format.");
}

void ManualRecording::monitor_recording_file() {
    if (!recording_process || !recording_path) return;
    const long long size = recording_file_size(*recording_path);
    if (!recording_process->running()) {
        // No restart can write there: said once, and no empty part for each try.
        if (host_.disk_full && host_.disk_full(*recording_path)) return give_up_on_full_disk();
        if (!restart_manual_recording("Recording stream interrupted. Trying again."))
            give_up("Recording stopped unexpectedly and could not be restarted.");
        return;
    }
    // Counts checks in a row without growth. With a first size of 0 the test 0 > 0 fails, the
    // count becomes 1 and the waiting status shows; if the next check finds 40000 bytes, the count
    // returns to 0.
    recording_stalled_checks = size > recording_last_size ? 0 : recording_stalled_checks + 1;
    recording_last_size = size;
    if (size == 0 && recording_stalled_checks >= 1) host_.status("Waiting for recording audio.");
    if (recording_stalled_checks >= RECORDING_STALL_CHECKS_BEFORE_RESTART) {
        if (restart_manual_recording("Recording stream appears to have stopped. Trying again."))
            return;
        // At the restart limit the stalled recorder still runs and stays watched; a restart
        // that stopped it and could not start another has ended the recording.
        if (!recording_process) {
            give_up("Recording stopped unexpectedly and could not be restarted.");
            return;
        }
    }
    // The timer fires once, so each check must arm the next. The paths that return earlier either
    // have no recording left or had restart_manual_recording() arm the timer.
    if (file_check_) file_check_->start(shell::Milliseconds(RECORDING_MONITOR_INTERVAL_MS));
}

bool ManualRecording::restart_manual_recording(const std::string& message) {
    // Refused before the old recorder is touched, so a false result with recording_process still
    // set means that nothing has changed.
    if (!recording_station || recording_profile.empty() || !recording_base_path ||
        recording_restart_count >= RECORDING_MAX_RESTARTS)
        return false;
    if (recording_process) recording_process->stop();
    // Counted before the launch, so a failed attempt uses up a try as well. The first file counts
    // as part 1: the first restart raises the count to 1 and asks for part 2.
    recording_restart_count += 1;
    try {
        const fs::path part =
            next_recording_part_path(*recording_base_path, recording_restart_count + 1);
        recording_process = host_.start_recorder(*recording_station, part, recording_profile);
        recording_path = part;
    } catch (const std::exception&) {
        // The old recorder is already stopped, so the member is cleared to tell the caller that
        // none is left; recording_path and recording_paths keep the earlier parts.
        recording_process.reset();
        return false;
    }
    recording_paths.push_back(*recording_path);
    recording_last_size = 0;
    recording_stalled_checks = 0;
    host_.status(message + " Recording to " + recording_path->string() + ".");
    host_.speak(message);
    if (file_check_) file_check_->start(shell::Milliseconds(RECORDING_MONITOR_INTERVAL_MS));
    return true;
}

void ManualRecording::stop_recording(bool speak) {
    // A recorder that died since the last check still leaves a recording to end: its
    // parts are finalised and reported, and no later check restarts it.
    if (!recording_process) {
        if (speak) host_.speak("No recording is running.");
        host_.enable_stop(false);
        return;
    }
    recording_process->stop();
    // Copied because reset() clears the members, and reset() runs first so that the timers are
    // stopped before finalising and reporting.
    const auto path = recording_path;
    const auto paths = recording_paths;
    const std::string profile = recording_profile;
    reset();
    host_.enable_stop(false);
    host_.finalise(paths, profile);
    if (paths.size() > 1)
        host_.status("Recording saved in " + std::to_string(paths.size()) +
                     " parts. First file: " + paths.front().string() + ".");
    else if (path)
        host_.status("Recording saved to " + path->string() + ".");
    if (speak) host_.speak("Recording saved.");
}

}  // namespace quilmo::media
