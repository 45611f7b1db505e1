/*
 * Carries recording schedules from stored JSON records to finished files, and reads what the user
 * types in the schedule editor. The helpers turn records into dates, durations, stations and
 * folders; RecordingScheduleLoop uses them on each check, first looking after the active
 * recordings and then starting the stored schedules that are due. A record and its active
 * recording are tied together by the schedule id alone. The loop changes the shared settings in
 * place, so a change has to be followed by the host's save. The recorder, clock, messages and
 * delayed calls also come from the host.
 */
#include "mediacentre/mainwindow/schedule_rules.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <system_error>

#include <quilmo/platform/paths.h>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "mediacentre/engine/ffmpeg_tools.h"
#include "mediacentre/engine/podcast_text.h"

namespace quilmo::media {

namespace fs = std::filesystem;

namespace {

// Shared by the regular check and the first-file check, so a full disk is reported in the same
// words from both.
std::string disk_full_message(const std::string& station_name) {
    return "The disk is full, so the scheduled recording for " + station_name + " stopped.";
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
long long days_from_civil(long long y, unsigned m, unsigned d) {
    // January and February count as the last months of the year before. That puts the leap day at
    // the very end of the counted year, where it shifts no other month.
    y -= m <= 2;
    // An era is 400 years or 146097 days, after which the calendar repeats. Taking off 399 makes
    // the division round down for negative years, which keeps yoe within 0 to 399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year counted from 1 March. From there five months hold 153 days, which the
    // integer division spreads as 31, 30, 31, 30, 31.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The subtraction makes 1970-01-01 day 0. For 2024-03-01, era is 5 and doe is 8766, so 730485
    // + 8766 - 719468 gives 19783.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Undoes days_from_civil through the same eras and March-based years. Day 19783 gives era 5, doe
// 8766, yoe 24 and doy 0, which reads back as 2024-03-01.
void civil_from_days(long long z, int& y, int& m, int& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The leap days are taken out before dividing by 365. The last term holds the final day of an
    // era in year 399 instead of letting it spill into year 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp 0 is March, so 10 and 11 are January and February. Those two belong to the following
    // calendar year, which is why the next line adds one for them.
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(static_cast<long long>(yoe) + era * 400 + (m <= 2));
}

// Reads exactly count digits. Both at and out change only on success, so a failed read leaves the
// caller's position where it was.
bool read_digits(std::string_view text, std::size_t& at, std::size_t count, int& out) {
    if (at + count > text.size()) return false;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    out = value;
    at += count;
    return true;
}

// A missing key and a value that is not a string both give empty text, so callers need to test
// only for empty. An id stored as a number therefore counts as no id.
std::string text_of(const UserData& record, const char* key) {
    const auto found = record.find(key);
    if (found == record.end() || !found->is_string()) return {};
    return base::trim(found->get<std::string>());
}

// Only a JSON true counts; the text "true" or the number 1 reads as false.
bool flag(const UserData& record, const char* key) {
    const auto found = record.find(key);
    return found != record.end() && found->is_boolean() && found->get<bool>();
}

// Brings a path to one spelling for comparison: lower case, forward slashes and no trailing slash.
// A lone "/" is kept, as stripping it would leave nothing.
std::string lower_slashes(std::string s) {
    for (char& c : s)
        c = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// Declared here because schedule_duration needs it. The definition stands in the later unnamed
// namespace, which is the same namespace within one source file.
std::optional<long long> whole_number_text(const std::string& text);

}  // namespace

// An error, such as a file that does not exist yet, counts as size 0. The stall count and the
// first-file check both read that as no audio so far.
long long recording_file_size(const fs::path& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    return ec ? 0 : static_cast<long long>(size);
}

bool is_valid_date(int year, int month, int day) {
    // The month has to be tested before it is used as an index into lengths.
    if (month < 1 || month > 12 || day < 1 || year < 1) return false;
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // By this rule 2024 and 2000 are leap years and 1900 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int length = month == 2 && leap ? 29 : lengths[month - 1];
    return day <= length;
}

// Accepts a date alone or a date followed by the hour, then optionally minutes, seconds and a
// fraction; parts left out keep their defaults. Any text after that, such as a time zone, is
// refused. Ranges are tested last, so "2024-02-30" has the right shape but still gives nothing.
std::optional<LocalDateTime> parse_local_date_time(std::string_view text) {
    text = base::trim_view(text);
    LocalDateTime t;
    std::size_t at = 0;
    auto expect = [&](char c) {
        if (at < text.size() && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    };
    if (!read_digits(text, at, 4, t.year) || !expect('-') || !read_digits(text, at, 2, t.month) ||
        !expect('-') || !read_digits(text, at, 2, t.day))
        return std::nullopt;
    if (at < text.size()) {
        if (text[at] != 'T' && text[at] != ' ') return std::nullopt;
        ++at;
        if (!read_digits(text, at, 2, t.hour)) return std::nullopt;
        if (expect(':') && !read_digits(text, at, 2, t.minute)) return std::nullopt;
        if (expect(':')) {
            if (!read_digits(text, at, 2, t.second)) return std::nullopt;
            if (expect('.')) {
                const std::size_t first = at;
                while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
                std::string fraction(text.substr(first, at - first));
                if (fraction.empty()) return std::nullopt;
                // Padded or cut to six digits so that it reads as microseconds: ".5" becomes
                // 500000 and ".1234567" becomes 123456.
                fraction.resize(6, '0');
                t.microsecond = std::stoi(fraction.substr(0, 6));
            }
        }
        if (at != text.size()) return std::nullopt;
    }
    if (!is_valid_date(t.year, t.month, t.day) || t.hour > 23 || t.minute > 59 || t.second > 59)
        return std::nullopt;
    return t;
}

// The form advance_recurring_schedule stores in start_time, which parse_local_date_time reads
// back. Seconds are dropped, so a stored start falls on a whole minute.
std::string format_start_time(const LocalDateTime& t) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute);
    return buf;
}

// Dashes take the place of colons in the time because this text goes into a file name, and some
// file systems refuse a colon there.
std::string recording_time_text(const LocalDateTime& t) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d-%02d-%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return buf;
}

// Goes down to the microsecond so that ids made at different moments differ.
std::string schedule_id_text(const LocalDateTime& t) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d%06d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second, t.microsecond);
    return buf;
}

LocalDateTime add_days(const LocalDateTime& t, long long days) {
    LocalDateTime out = t;
    // Only the date moves. The time of day is kept as local clock time, so a daily 20:00 schedule
    // stays at 20:00 across a daylight saving change.
    civil_from_days(days_from_civil(t.year, t.month, t.day) + days, out.year, out.month, out.day);
    return out;
}

LocalDateTime add_minutes(const LocalDateTime& t, long long minutes) {
    long long total = t.hour * 60LL + t.minute + minutes;
    // Rounds down for negative totals too, so the remainder stays within 0 to 1439. 23:30 plus 90
    // makes 1500: one day and 60 minutes, so 01:00 the next day. 00:10 minus 20 makes -10: day -1
    // and 1430 minutes, so 23:50 the day before.
    long long days = total >= 0 ? total / 1440 : -((-total + 1439) / 1440);
    total -= days * 1440;
    LocalDateTime out = add_days(t, days);
    out.hour = static_cast<int>(total / 60);
    out.minute = static_cast<int>(total % 60);
    return out;
}

LocalDateTime local_date_time(std::chrono::system_clock::time_point instant) {
    // Floored, not cut towards zero, so the remainder below is never negative and microsecond
    // stays within 0 to 999999 even for instants before 1970.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(instant);
    const std::time_t raw = std::chrono::system_clock::to_time_t(seconds);
    std::tm parts{};
    localtime_r(&raw, &parts);
    LocalDateTime t;
    // std::tm counts years from 1900 and months from 0, while LocalDateTime holds the calendar
    // numbers.
    t.year = parts.tm_year + 1900;
    t.month = parts.tm_mon + 1;
    t.day = parts.tm_mday;
    t.hour = parts.tm_hour;
    t.minute = parts.tm_min;
    t.second = parts.tm_sec;
    t.microsecond = static_cast<int>(
        std::chrono::duration_cast<std::chrono::microseconds>(instant - seconds).count());
    return t;
}

LocalDateTime local_now() { return local_date_time(std::chrono::system_clock::now()); }

// Puts the text in title case before comparing, so "DAILY" and "daily" both match "Daily". A
// missing or unknown value becomes "Once", so an unreadable repeat does not record over and over.
std::string schedule_repeat(const UserData& schedule) {
    std::string value = text_of(schedule, "repeat");
    bool word_start = true;
    for (char& c : value) {
        const auto u = static_cast<unsigned char>(c);
        c = static_cast<char>(word_start ? std::toupper(u) : std::tolower(u));
        word_start = !std::isalpha(u);
    }
    for (const auto& choice : SCHEDULE_REPEAT_CHOICES)
        if (value == choice) return value;
    return "Once";
}

// Fills in a default category and source, but leaves a missing stream address empty;
// start_scheduled_recording tests for that.
Station schedule_station_from_item(const UserData& schedule) {
    Station station;
    station.name = text_of(schedule, "station_name");
    station.category = text_of(schedule, "station_category");
    if (station.category.empty()) station.category = "Favourites";
    station.stream_url = text_of(schedule, "stream_url");
    station.source = text_of(schedule, "source");
    if (station.source.empty()) station.source = "Quilmo";
    return station;
}

std::optional<LocalDateTime> schedule_start(const UserData& schedule) {
    const auto found = schedule.find("start_time");
    if (found == schedule.end() || !found->is_string()) return std::nullopt;
    return parse_local_date_time(found->get<std::string>());
}

// Accepts numbers, booleans and digits in text, so 90, 90.7 and " 90 " all give 90. Anything else
// gives no duration, and the loop then leaves the schedule alone.
std::optional<long long> schedule_duration(const UserData& schedule) {
    const auto found = schedule.find("duration_minutes");
    if (found == schedule.end()) return std::nullopt;
    if (found->is_number_integer()) return found->get<long long>();
    if (found->is_boolean()) return found->get<bool>() ? 1 : 0;
    if (found->is_number_float()) {
        const double v = found->get<double>();
        if (!std::isfinite(v)) return std::nullopt;
        return static_cast<long long>(std::trunc(v));
    }
    if (found->is_string()) return whole_number_text(found->get<std::string>());
    return std::nullopt;
}

// Moves a repeating schedule to its first start after now, and marks a one-time schedule
// completed. A record with no readable start has nothing to count from and is marked completed
// too. The caller has to save.
void advance_recurring_schedule(UserData& schedule, const LocalDateTime& now) {
    const std::string repeat = schedule_repeat(schedule);
    const auto start = schedule_start(schedule);
    if (repeat == "Once" || !start) {
        schedule["completed"] = true;
        return;
    }
    const long long step = repeat == "Daily" ? 1 : 7;
    LocalDateTime next = *start;
    // Jump close in one step, then walk, so a start years back costs nothing.
    const long long behind = days_from_civil(now.year, now.month, now.day) -
                             days_from_civil(next.year, next.month, next.day);
    // The jump stays at least one full step short, so the walk below still decides by the time of
    // day. A weekly start 20 days back moves (20 / 7 - 1) * 7 = 7 days, leaving 13, which the walk
    // passes in two steps. A start equal to now is passed over as well.
    if (behind > step) next = add_days(next, (behind / step - 1) * step);
    while (!(next > now)) next = add_days(next, step);
    schedule["start_time"] = format_start_time(next);
    schedule["completed"] = false;
}

std::string schedule_display_name(const UserData& schedule) {
    static const char* months[] = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};
    std::string station = text_of(schedule, "station_name");
    if (station.empty()) station = "Unknown station";
    std::string time;
    const auto found = schedule.find("start_time");
    const std::string raw =
        found != schedule.end() && found->is_string() ? found->get<std::string>() : "";
    if (const auto start = parse_local_date_time(raw)) {
        // Hours 0 and 12 both show as 12: 00:15 reads 12:15 AM and 12:15 reads 12:15 PM.
        const int hour12 = start->hour % 12 == 0 ? 12 : start->hour % 12;
        char buf[80];
        std::snprintf(buf, sizeof buf, "%s %02d, %04d, %02d:%02d %s", months[start->month - 1],
                      start->day, start->year, hour12, start->minute,
                      start->hour < 12 ? "AM" : "PM");
        // Takes the padding zero off the day and hour, which follow a space: "March 05, 2024,
        // 09:05 AM" becomes "March 5, 2024, 9:05 AM". The minutes follow a colon and keep theirs.
        time = base::replace_all(buf, " 0", " ");
    } else {
        // A start that cannot be parsed is shown as stored, so the user can see what is in the
        // record.
        time = raw.empty() ? "No time" : raw;
    }
    std::string duration;
    if (const auto d = schedule.find("duration_minutes"); d != schedule.end())
        duration = d->is_string() ? d->get<std::string>() : d->dump();
    const std::string repeat = schedule_repeat(schedule);
    // Suspended wins over Completed, and completed counts only for "Once". These are the same
    // tests by which check_recording_schedules passes a record over.
    const char* status = flag(schedule, "suspended")                       ? "Suspended"
                         : repeat == "Once" && flag(schedule, "completed") ? "Completed"
                                                                           : "Scheduled";
    return station + ", " + time + ", " + duration + " minutes, " + repeat + ", " + status;
}

// The order matters: a quoted "~/Music" begins with the tilde only once its quotes are off, and an
// environment variable may itself expand to a path that begins with one.
std::string normalise_recording_folder(std::string_view text) {
    std::string folder = base::trim(text);
    for (char quote : {'"', '\''})
        if (folder.size() >= 2 && folder.front() == quote && folder.back() == quote)
            folder = folder.substr(1, folder.size() - 2);
    folder = base::expand_environment_variables(folder);
    // Only the user's own home is expanded; a form such as "~name" stays as it is.
    if (folder == "~" || folder.starts_with("~/"))
        folder = platform::known_folder(platform::KnownFolder::Home).string() + folder.substr(1);
    return folder;
}

// Uses the error code form, so a path that cannot be examined counts as no folder instead of
// throwing.
bool is_existing_folder(const fs::path& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

// Falls back from the given folder to Music and then to Home, so empty text also ends at one of
// those. Home is returned without a test, as there is nothing further to try.
fs::path existing_recording_folder(std::string_view text) {
    const fs::path folder = normalise_recording_folder(text);
    if (is_existing_folder(folder)) return folder;
    const fs::path music = platform::known_folder(platform::KnownFolder::Music);
    if (is_existing_folder(music)) return music;
    return platform::known_folder(platform::KnownFolder::Home);
}

// Compares by spelling, not by asking the disk: both are made absolute, "." and ".." are resolved,
// and case is ignored. "/Media/Radio/" and "/media/x/../radio" are the same folder here; symbolic
// links are not followed.
bool same_recording_folder(std::string_view a, std::string_view b) {
    auto absolute_form = [](std::string_view text, std::error_code& ec) {
        std::string slashed(text);
        std::replace(slashed.begin(), slashed.end(), '\\', '/');
        return lower_slashes(fs::absolute(fs::path(slashed), ec).lexically_normal().string());
    };
    std::error_code ec1, ec2;
    const std::string pa = absolute_form(a, ec1);
    const std::string pb = absolute_form(b, ec2);
    // When either path cannot be made absolute, the texts as given are compared instead.
    if (ec1 || ec2) return lower_slashes(std::string(a)) == lower_slashes(std::string(b));
    return pa == pb;
}

// The loop.

RecordingScheduleLoop::RecordingScheduleLoop(UserData& settings, ScheduleLoopHost host)
    : settings_(settings), host_(std::move(host)), alive_(std::make_shared<int>(0)) {}

// Ends whatever is still recording through the host's callbacks, so what those callbacks use must
// still exist at this point.
RecordingScheduleLoop::~RecordingScheduleLoop() { stop_all(); }

std::vector<std::string> RecordingScheduleLoop::running_ids() const {
    std::vector<std::string> ids;
    for (const auto& entry : active_scheduled_recordings) ids.push_back(entry.schedule_id);
    return ids;
}

// Leaves the schedules themselves untouched: one whose window is still open stays due, and a
// further check would start it again.
void RecordingScheduleLoop::stop_all() {
    for (auto& entry : active_scheduled_recordings) end_entry(entry);
    active_scheduled_recordings.clear();
}

void RecordingScheduleLoop::end_entry(ActiveScheduledRecording& entry) {
    // The recorder has to stop before its files are finalised, as it could still be writing to
    // them. Taking the entry out of the list is left to the caller.
    if (entry.process) entry.process->stop();
    entry.process.reset();
    host_.finalise(entry.paths, entry.profile);
}

// A folder set on the schedule itself is used even if it does not exist yet, since
// start_scheduled_recording tries to create it. The general setting has to name an existing folder
// or gives way to Music or Home.
fs::path RecordingScheduleLoop::schedule_folder(const UserData& schedule) const {
    const std::string own = text_of(schedule, "recording_folder");
    if (!own.empty()) return normalise_recording_folder(own);
    const auto f = settings_.find("recording_folder");
    return existing_recording_folder(f != settings_.end() && f->is_string() ? f->get<std::string>()
                                                                            : "");
}

// Changes the settings in memory only; both callers see to the save afterwards.
void RecordingScheduleLoop::mark_schedule_completed(const std::string& schedule_id) {
    auto found = settings_.find("recording_schedules");
    if (found == settings_.end() || !found->is_array()) return;
    // Every record of the id, so a copied record cannot record the same window again.
    for (auto& schedule : *found)
        if (schedule.is_object() && text_of(schedule, "id") == schedule_id)
            advance_recurring_schedule(schedule, host_.now());
}

// Returns whether the record was changed and needs saving, not whether a recording started. Both a
// start and a failed start return false. After a failure the schedule stays due, so the next check
// tries again while its window lasts.
bool RecordingScheduleLoop::start_scheduled_recording(UserData& schedule,
                                                      const LocalDateTime& end_time) {
    const Station station = schedule_station_from_item(schedule);
    // With no address there is nothing to record, so the schedule is moved on at once instead of
    // coming up at every check.
    if (station.stream_url.empty()) {
        advance_recurring_schedule(schedule, host_.now());
        return true;
    }
    std::string profile = "MP3 128K";
    if (const auto f = settings_.find("recording_format"); f != settings_.end() && f->is_string())
        profile = f->get<std::string>();
    const fs::path folder = schedule_folder(schedule);
    // Named after the planned start, not the moment recording began. The dereference relies on the
    // caller having already read a valid start from this record.
    const std::string filename = safe_filename(station.name) + " " +
                                 recording_time_text(*schedule_start(schedule)) +
                                 recording_extension(profile);
    std::unique_ptr<RecorderProcess> process;
    fs::path destination;
    try {
        std::error_code ec;
        fs::create_directories(folder, ec);
        destination = next_available_path(folder, filename);
        process = host_.start_recorder(station, destination, profile);
    } catch (const std::exception& e) {
        // Queued, not shown, because this runs while the check is still walking through the
        // schedule list.
        pending_errors_.push_back("Could not start scheduled recording for " + station.name + ". " +
                                  e.what());
        return false;
    }
    ActiveScheduledRecording entry;
    entry.schedule_id = text_of(schedule, "id");
    entry.station_name = station.name;
    entry.station = station;
    entry.profile = profile;
    entry.process = std::move(process);
    // base_path stays at the first file, from which later part names are made; path follows the
    // part being written, and paths collects every part.
    entry.path = entry.base_path = destination;
    entry.paths = {destination};
    entry.end_time = end_time;
    active_scheduled_recordings.push_back(std::move(entry));
    // Read from the record again because entry has been moved from by now.
    const std::string id = text_of(schedule, "id");
    announce_when_opened(id, destination, 0);
    // The delayed call may come after the loop is gone. alive_ goes with the loop, so a failed
    // lock means that this must no longer be touched.
    std::weak_ptr<int> alive = alive_;
    host_.call_later(std::chrono::milliseconds(SCHEDULE_FIRST_FILE_CHECK_MS), [this, alive, id] {
        if (alive.lock()) check_scheduled_recording_file(id);
    });
    return false;
}

void RecordingScheduleLoop::announce_when_opened(const std::string& schedule_id,
                                                 const fs::path& first_file, int polls) {
    // Looked up by id at every poll, because entries are added and erased between calls and a kept
    // reference would dangle.
    const auto entry =
        std::find_if(active_scheduled_recordings.begin(), active_scheduled_recordings.end(),
                     [&](const auto& e) { return e.schedule_id == schedule_id; });
    // Gone, or on its way to a restart: the loop reports what became of it.
    if (entry == active_scheduled_recordings.end() || entry->base_path != first_file) return;
    if (!entry->process || !entry->process->running()) return;
    // The recorder makes its file only once it has opened the stream: only then is the
    // recording said to run.
    std::error_code ec;
    if (fs::exists(first_file, ec)) {
        host_.status("Scheduled recording started for " + entry->station_name + ".");
        host_.speak("Recording " + entry->station_name + ".");
        return;
    }
    // Polling ends once the first-file check is due, since that check deals with a recording that
    // still has no audio.
    if (polls * SCHEDULE_OPEN_POLL_MS >= SCHEDULE_FIRST_FILE_CHECK_MS) return;
    std::weak_ptr<int> alive = alive_;
    host_.call_later(std::chrono::milliseconds(SCHEDULE_OPEN_POLL_MS),
                     [this, alive, schedule_id, first_file, polls] {
                         if (alive.lock()) announce_when_opened(schedule_id, first_file, polls + 1);
                     });
}

// Carries on in a new part file and returns true only when a new recorder runs. On false the old
// recorder may already have been stopped; the caller or a later check then finds it not running.
bool RecordingScheduleLoop::restart_scheduled_recording(ActiveScheduledRecording& entry,
                                                        const std::string& message) {
    if (entry.restart_count >= RECORDING_MAX_RESTARTS || entry.station.stream_url.empty())
        return false;
    if (entry.process) entry.process->stop();
    // Only the current part is closed here. end_entry later passes the whole list, so finalise
    // meets this file a second time.
    host_.finalise({entry.path}, entry.profile);
    // Counted before the attempt, so failed starts use up the allowance as well and the retries
    // come to an end. The first restart sets this to 1 and asks for part 2, the base file being
    // part 1.
    entry.restart_count += 1;
    try {
        const fs::path part = next_recording_part_path(entry.base_path, entry.restart_count + 1);
        auto process = host_.start_recorder(entry.station, part, entry.profile);
        // The entry changes only after the new recorder has started. If starting throws, path
        // still names the old part and the new name never enters paths.
        entry.process = std::move(process);
        entry.path = part;
    } catch (const std::exception&) {
        return false;
    }
    entry.paths.push_back(entry.path);
    // The new file grows from nothing. With the old size kept, it would look stalled until it had
    // outgrown the part before it.
    entry.last_size = 0;
    entry.stalled_checks = 0;
    host_.status(message + " Recording to " + entry.path.string() + ".");
    host_.speak(message);
    return true;
}

void RecordingScheduleLoop::monitor_scheduled_recording(ActiveScheduledRecording& entry) {
    const long long size = recording_file_size(entry.path);
    // Counts checks in a row without growth. Sizes of 100, 250, 250 and 250 give 0, 0, 1 and 2.
    entry.stalled_checks = size > entry.last_size ? 0 : entry.stalled_checks + 1;
    entry.last_size = size;
    if (size == 0 && entry.stalled_checks >= 1)
        host_.status("Waiting for scheduled recording audio.");
}

// Active recordings come first and stored schedules second. A recording that ends in this pass has
// its schedule moved on before the second half looks at it, so the same window is not started
// again.
void RecordingScheduleLoop::check_recording_schedules() {
    const LocalDateTime now = host_.now();
    bool changed = false;
    // Erasing brings the next entry to index i, so i goes up only when the current entry stays.
    for (std::size_t i = 0; i < active_scheduled_recordings.size();) {
        auto& entry = active_scheduled_recordings[i];
        if (!entry.process || !entry.process->running()) {
            // No restart can write there: said once, and no empty part kept for each try.
            const bool full = host_.disk_full && host_.disk_full(entry.path);
            if (!full && now < entry.end_time &&
                restart_scheduled_recording(entry,
                                            "Scheduled recording interrupted. Trying again.")) {
                changed = true;
                ++i;
                continue;
            }
            if (full) drop_empty_recording_parts(entry.paths);
            // Parts written so far stay playable: their WAV headers are repaired here too.
            end_entry(entry);
            // Copied before the erase, after which entry no longer refers to this recording.
            const std::string id = entry.schedule_id;
            const std::string name = entry.station_name;
            active_scheduled_recordings.erase(active_scheduled_recordings.begin() +
                                              static_cast<std::ptrdiff_t>(i));
            mark_schedule_completed(id);
            pending_errors_.push_back(full ? disk_full_message(name)
                                           : "Scheduled recording for " + name +
                                                 " stopped unexpectedly.");
            changed = true;
            continue;
        }
        monitor_scheduled_recording(entry);
        // When the restart is refused or fails, control falls through to the end time test, and
        // the entry otherwise stays in the list for the next check.
        if (entry.stalled_checks >= RECORDING_STALL_CHECKS_BEFORE_RESTART &&
            restart_scheduled_recording(
                entry, "Scheduled recording stream appears to have stopped. Trying again.")) {
            changed = true;
            ++i;
            continue;
        }
        // The end time itself already counts as over. The files are finalised before the user is
        // told that they are saved.
        if (!(now < entry.end_time)) {
            end_entry(entry);
            if (entry.paths.size() > 1)
                host_.status("Scheduled recording saved in " + std::to_string(entry.paths.size()) +
                             " parts. First file: " + entry.paths.front().string() + ".");
            else
                host_.status("Scheduled recording saved to " + entry.path.string() + ".");
            host_.speak("Scheduled recording finished.");
            const std::string id = entry.schedule_id;
            active_scheduled_recordings.erase(active_scheduled_recordings.begin() +
                                              static_cast<std::ptrdiff_t>(i));
            mark_schedule_completed(id);
            changed = true;
            continue;
        }
        ++i;
    }

    auto list = settings_.find("recording_schedules");
    if (list != settings_.end() && list->is_array()) {
        for (auto& schedule : *list) {
            if (!schedule.is_object() || flag(schedule, "suspended")) continue;
            const std::string id = text_of(schedule, "id");
            // Without an id, an active recording could not be matched to its record again to move
            // it on.
            if (id.empty()) continue;
            if (schedule_repeat(schedule) == "Once" && flag(schedule, "completed")) continue;
            // Checked against the live list, so two stored records of one id never both start.
            const auto ids = running_ids();
            if (std::find(ids.begin(), ids.end(), id) != ids.end()) continue;
            const auto start = schedule_start(schedule);
            const auto duration = schedule_duration(schedule);
            // A record whose start or duration cannot be read is neither started nor moved on.
            if (!start || !duration) continue;
            const LocalDateTime end = add_minutes(*start, *duration);
            // A window missed altogether is passed over without recording. Inside the window the
            // recording starts late but keeps its planned end: 20:00 for 60 minutes, picked up at
            // 20:10, records 50 minutes.
            if (now > end) {
                advance_recurring_schedule(schedule, now);
                changed = true;
            } else if (!(now < *start)) {
                // The call stands to the left of the || so that it still runs when changed is
                // already true.
                changed = start_scheduled_recording(schedule, end) || changed;
            }
        }
    }
    std::vector<std::string> errors;
    // Taken out of the member before being shown, and shown after the save, so a check that ran
    // while an error was on screen would not repeat these messages.
    errors.swap(pending_errors_);
    if (changed) host_.save();
    for (const auto& message : errors) host_.error(message);
}

// Runs once for each started recording, after SCHEDULE_FIRST_FILE_CHECK_MS. The recording may have
// ended or moved to a later part by then, so it is found by id and judged by its current path.
void RecordingScheduleLoop::check_scheduled_recording_file(const std::string& schedule_id) {
    auto found =
        std::find_if(active_scheduled_recordings.begin(), active_scheduled_recordings.end(),
                     [&](const auto& e) { return e.schedule_id == schedule_id; });
    if (found == active_scheduled_recordings.end()) return;
    if (recording_file_size(found->path) > 0) return;
    // The disk_full hook may be left unset, which counts as not full.
    const bool full = host_.disk_full && host_.disk_full(found->path);
    // No second check of this kind is booked after a restart; the regular check watches the new
    // part from here on.
    if (!full && restart_scheduled_recording(
                     *found, "Scheduled recording did not receive audio. Trying again."))
        return;
    // Comes before end_entry, which hands paths on to finalise.
    if (full) drop_empty_recording_parts(found->paths);
    end_entry(*found);
    const std::string name = found->station_name;
    active_scheduled_recordings.erase(found);
    mark_schedule_completed(schedule_id);
    // This runs outside the regular check, so it saves and reports by itself instead of going
    // through changed and pending_errors_.
    host_.save();
    host_.error(full ? disk_full_message(name)
                     : "Scheduled recording for " + name + " did not receive audio.");
}

}  // namespace quilmo::media

namespace quilmo::media {

namespace {

// Accepts an optional sign and digits only, so "+90" gives 90 while "90 min" and a lone "-" give
// nothing. The limit of 15 characters keeps std::stoll within range, so it cannot throw.
std::optional<long long> whole_number_text(const std::string& text) {
    const std::string t = base::trim(text);
    std::size_t at = !t.empty() && (t[0] == '-' || t[0] == '+') ? 1 : 0;
    if (at >= t.size() || t.size() > 15) return std::nullopt;
    for (std::size_t i = at; i < t.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(t[i]))) return std::nullopt;
    return std::stoll(t);
}

// Looks for the same text first, then the same number, then a matching beginning. In a list from
// "01" to "12", "1" finds "01" by number, not "10" by its beginning. In "00", "15", "30", "45",
// "3" finds "30" by its beginning.
int find_digit_candidate(const std::vector<std::string>& entries, const std::string& candidate) {
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i] == candidate) return static_cast<int>(i);
    const auto value = whole_number_text(candidate);
    for (std::size_t i = 0; value && i < entries.size(); ++i)
        if (whole_number_text(entries[i]) == value) return static_cast<int>(i);
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].starts_with(candidate)) return static_cast<int>(i);
    return -1;
}

}  // namespace

// Selects a list entry from digits typed one after another, with buffer holding what has been
// typed so far between calls. Returns the index, or -1 when nothing fits.
int schedule_list_digit_match(const std::vector<std::string>& entries, std::string& buffer,
                              char digit) {
    std::size_t longest = 0;
    for (const auto& e : entries) longest = std::max(longest, e.size());
    std::string candidate = buffer + digit;
    // Text longer than every entry cannot match by its spelling, so typing starts afresh with the
    // new digit.
    if (candidate.size() > longest) candidate = std::string(1, digit);
    int match = find_digit_candidate(entries, candidate);
    // In a list from "01" to "12", "1" then "5" makes "15", which fits nothing; "5" alone then
    // finds "05".
    if (match < 0 && candidate.size() > 1) {
        // The retry is the candidate from now on, so the next digit types on from it.
        candidate = std::string(1, digit);
        match = find_digit_candidate(entries, candidate);
    }
    buffer = candidate;
    return match;
}

std::optional<std::pair<LocalDateTime, int>> read_schedule_editor_input(
    const ScheduleEditorInput& input) {
    // Noon and midnight are the special cases: 12 % 12 is 0, so 12 AM gives 0 and 12 PM gives 12.
    // The value is used only after hour12 has passed the range test below.
    int hour = input.hour12 % 12 + (input.pm ? 12 : 0);
    if (input.hour12 < 1 || input.hour12 > 12 || input.minute < 0 || input.minute > 59 ||
        !is_valid_date(input.year, input.month, input.day))
        return std::nullopt;
    const auto duration = whole_number_text(input.duration_text);
    // A duration that is not a whole number rejects the whole input, while one merely out of range
    // is corrected below.
    if (!duration) return std::nullopt;
    LocalDateTime start;
    start.year = input.year;
    start.month = input.month;
    start.day = input.day;
    start.hour = hour;
    start.minute = input.minute;
    // Held between one minute and one day: "0" becomes 1 and "2000" becomes 1440. The clamp comes
    // before the cast, so a large number cannot overflow int.
    return std::make_pair(start, static_cast<int>(std::clamp<long long>(*duration, 1, 1440)));
}

}  // namespace quilmo::media
