// Recording schedules without windows: the stored record and its reading rules,
// naive local date-times (calendar arithmetic on the wall clock, so a daily
// recording keeps its hour across a clock change), moving a recurring schedule
// on, the list's row text, the schedule's folder, and the 15 s check loop that
// starts, watches, restarts and ends the scheduled recorders.
#pragma once

#include <chrono>
#include <compare>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mediacentre/engine/media_records.h"
#include "mediacentre/engine/recording.h"
#include "mediacentre/engine/user_data.h"

namespace quilmo::media {

/// A wall-clock date and time without a zone.
struct LocalDateTime {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, microsecond = 0;
    auto operator<=>(const LocalDateTime&) const = default;
};

/// "2025-03-07", "2025-03-07T18:05", "...:30", "...:30.250000" ('T' or a space).
std::optional<LocalDateTime> parse_local_date_time(std::string_view text);
/// False for 30 February and other days the month lacks.
bool is_valid_date(int year, int month, int day);
/// "YYYY-MM-DDTHH:MM".
std::string format_start_time(const LocalDateTime& t);
/// "YYYY-MM-DD HH-MM-SS", the time part of recording file names.
std::string recording_time_text(const LocalDateTime& t);
/// Year, month, day, hours, minutes, seconds and microseconds, 20 digits.
std::string schedule_id_text(const LocalDateTime& t);
LocalDateTime add_minutes(const LocalDateTime& t, long long minutes);
LocalDateTime add_days(const LocalDateTime& t, long long days);
/// The local wall-clock time of an instant in the process's time zone.
LocalDateTime local_date_time(std::chrono::system_clock::time_point instant);
using LocalClock = std::function<LocalDateTime()>;
LocalDateTime local_now();

inline const std::vector<std::string> SCHEDULE_REPEAT_CHOICES = {"Once", "Daily", "Weekly"};
inline constexpr int SCHEDULE_CHECK_INTERVAL_MS = 15000;
inline constexpr int SCHEDULE_FIRST_FILE_CHECK_MS = 15000;
/// How often a started recorder is looked at until it has opened its stream.
inline constexpr int SCHEDULE_OPEN_POLL_MS = 250;
inline constexpr int RECORDING_STALL_CHECKS_BEFORE_RESTART = 4;
inline constexpr int RECORDING_MAX_RESTARTS = 5;

/// "Once", "Daily" or "Weekly"; anything else reads as "Once".
std::string schedule_repeat(const UserData& schedule);
Station schedule_station_from_item(const UserData& schedule);
std::optional<LocalDateTime> schedule_start(const UserData& schedule);
std::optional<long long> schedule_duration(const UserData& schedule);
/// Moves a recurring schedule to its first start after `now`; completes a one-off.
void advance_recurring_schedule(UserData& schedule, const LocalDateTime& now);
/// "<station>, <time>, <duration> minutes, <repeat>, <status>".
std::string schedule_display_name(const UserData& schedule);

/// Trimmed, unquoted, variables and a leading "~" expanded.
std::string normalise_recording_folder(std::string_view text);
bool is_existing_folder(const std::filesystem::path& path);
/// The normalised folder when it exists, else the Music folder when that exists, else home.
std::filesystem::path existing_recording_folder(std::string_view text);
/// Equal absolute forms ignoring case and slash direction.
bool same_recording_folder(std::string_view a, std::string_view b);

/// A running recorder as the loop sees it.
class RecorderProcess {
  public:
    virtual ~RecorderProcess() = default;
    virtual bool running() = 0;
    /// Ends the recorder and waits for it.
    virtual void stop() = 0;
};

/// Starts a recorder; throws std::exception whose what() is the reason.
using RecorderStarter = std::function<std::unique_ptr<RecorderProcess>(
    const Station&, const std::filesystem::path&, const std::string& profile)>;
/// The file's size in bytes; 0 when it is missing or unreadable.
long long recording_file_size(const std::filesystem::path& path);

struct ActiveScheduledRecording {
    std::string schedule_id;
    std::string station_name;
    Station station;
    std::string profile;
    std::unique_ptr<RecorderProcess> process;
    std::filesystem::path path;
    std::filesystem::path base_path;
    std::vector<std::filesystem::path> paths;
    LocalDateTime end_time;
    int restart_count = 0;
    long long last_size = 0;
    int stalled_checks = 0;
};

/// What the loop does to the world; each member must be set.
struct ScheduleLoopHost {
    RecorderStarter start_recorder;
    std::function<void(const std::vector<std::filesystem::path>&, const std::string& profile)>
        finalise;
    LocalClock now;
    std::function<void(const std::string&)> status;
    std::function<void(const std::string&)> speak;
    /// The error report (status bar, speech and box).
    std::function<void(const std::string&)> error;
    /// Saves the settings; may throw, and the failure reaches the caller.
    std::function<void()> save;
    /// Runs the call once after the delay on the UI thread.
    std::function<void(std::chrono::milliseconds, std::function<void()>)> call_later;
    /// Whether the disk of a recording's file is full, so a restart cannot help.
    std::function<bool(const std::filesystem::path&)> disk_full = recording_disk_full;
};

class RecordingScheduleLoop {
  public:
    RecordingScheduleLoop(UserData& settings, ScheduleLoopHost host);
    ~RecordingScheduleLoop();

    void check_recording_schedules();
    void check_scheduled_recording_file(const std::string& schedule_id);
    /// Stops every recorder and empties the list (the window closes); files are finalised.
    void stop_all();
    std::vector<std::string> running_ids() const;

    std::vector<ActiveScheduledRecording> active_scheduled_recordings;

  private:
    bool start_scheduled_recording(UserData& schedule, const LocalDateTime& end_time);
    /// Says the recording started once its recorder has made the first file, looking again
    /// every SCHEDULE_OPEN_POLL_MS until the first-file check.
    void announce_when_opened(const std::string& schedule_id,
                              const std::filesystem::path& first_file, int polls);
    void monitor_scheduled_recording(ActiveScheduledRecording& entry);
    bool restart_scheduled_recording(ActiveScheduledRecording& entry, const std::string& message);
    void mark_schedule_completed(const std::string& schedule_id);
    std::filesystem::path schedule_folder(const UserData& schedule) const;
    void end_entry(ActiveScheduledRecording& entry);

    UserData& settings_;
    ScheduleLoopHost host_;
    std::vector<std::string> pending_errors_;
    std::shared_ptr<int> alive_;
};

}  // namespace quilmo::media

namespace quilmo::media {

/// The typed-digit search of the editor's lists: the entry to select for `digit`
/// typed after `buffer` (-1: none); `buffer` becomes the candidate either way.
int schedule_list_digit_match(const std::vector<std::string>& entries, std::string& buffer,
                              char digit);

/// What the editor reads from its fields.
struct ScheduleEditorInput {
    int year, month, day, hour12, minute;
    bool pm;
    std::string duration_text;
};
/// The naive start and the clamped duration; nothing for an impossible date or
/// a duration that is no whole number.
std::optional<std::pair<LocalDateTime, int>> read_schedule_editor_input(
    const ScheduleEditorInput& input);

}  // namespace quilmo::media
