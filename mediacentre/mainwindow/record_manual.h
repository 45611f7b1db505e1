// The player's manual recording of the station it plays: one recorder at a time,
// a watchdog that checks the recorder started and its file grows, restarts into
// numbered part files, and a stop that finalises every part. Timers run on the
// scheduler the caller hands in, so the watchdog is tested without waiting.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mediacentre/engine/media_records.h"
#include "mediacentre/engine/recording.h"
#include "mediacentre/engine/user_data.h"
#include "mediacentre/mainwindow/schedule_rules.h"

namespace quilmo::shell {
class OneShotTimer;
class Scheduler;
}  // namespace quilmo::shell

namespace quilmo::media {

inline constexpr int RECORDING_START_CHECK_MS = 1500;
inline constexpr int RECORDING_FIRST_FILE_CHECK_MS = 15000;
inline constexpr int RECORDING_MONITOR_INTERVAL_MS = 30000;

/// A real ffmpeg recorder of the station's stream.
std::unique_ptr<RecorderProcess> start_stream_recorder(const Station& station,
                                                       const std::filesystem::path& destination,
                                                       const std::string& profile);
/// Rewrites the WAV headers of the files for the "WAV" profile.
void finalise_recorded_files(const std::vector<std::filesystem::path>& paths,
                             const std::string& profile);

struct ManualRecordingHost {
    RecorderStarter start_recorder = start_stream_recorder;
    std::function<void(const std::vector<std::filesystem::path>&, const std::string&)> finalise =
        finalise_recorded_files;
    LocalClock now = local_now;
    std::function<void(const std::string&)> status;
    std::function<void(const std::string&)> speak;
    std::function<void(const std::string&)> error;
    /// Enables or disables the Stop recording control.
    std::function<void(bool)> enable_stop;
    /// Saves the settings after the folder was written back.
    std::function<void()> save;
    /// Whether the disk of a recording's file is full, so a restart cannot help.
    std::function<bool(const std::filesystem::path&)> disk_full = recording_disk_full;
};

class ManualRecording {
  public:
    ManualRecording(UserData& settings, shell::Scheduler& scheduler, ManualRecordingHost host);
    ~ManualRecording();

    /// Starts recording `station`; a running recording is stopped instead.
    void start(const Station& station);
    void stop_recording(bool speak = true);
    bool is_recording();
    void check_recording_started();
    void monitor_recording_file();
    bool restart_manual_recording(const std::string& message);

    std::unique_ptr<RecorderProcess> recording_process;
    std::optional<std::filesystem::path> recording_path;
    std::optional<std::filesystem::path> recording_base_path;
    std::vector<std::filesystem::path> recording_paths;
    std::optional<Station> recording_station;
    std::string recording_profile;
    int recording_restart_count = 0;
    long long recording_last_size = 0;
    int recording_stalled_checks = 0;

  private:
    void reset();
    /// The recording ends without the stop's messages; its parts are finalised.
    void give_up(const std::string& message);
    void give_up_on_full_disk();
    UserData& settings_;
    ManualRecordingHost host_;
    std::unique_ptr<shell::OneShotTimer> start_check_;
    std::unique_ptr<shell::OneShotTimer> file_check_;
};

}  // namespace quilmo::media
