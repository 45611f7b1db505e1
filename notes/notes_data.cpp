/*
 * Builds, reads and rewrites the JSON notes file and looks after its backups. Free functions make
 * the nodes, read settings out of the top-level object and turn times into titles and backup
 * names. NotesStore holds just a folder and a clock, so notes pass through it between file and
 * caller. A change runs through update: folders, lock, read, the caller's callback, then save,
 * save_text and, after a successful write, perhaps a backup. save, save_text and
 * create_note_backup_if_needed take no lock themselves, so they can run under one already held.
 */
#include "notes/notes_data.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <set>

#include <uuid/uuid.h>

#include "base/file_lock.h"
#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "notes/notes_text.h"

namespace quilmo::notes {

namespace {

using SystemClock = std::chrono::system_clock;

const char* const MONTHS[] = {"January",   "February", "March",    "April",
                              "May",       "June",     "July",     "August",
                              "September", "October",  "November", "December"};

// Uses localtime_r, which fills the caller's struct, as plain localtime returns a buffer shared by
// the whole process. Fractions of a second are lost here, so backup_stamp takes its microseconds
// from the time point.
std::tm local_tm(SystemClock::time_point when) {
    const std::time_t t = SystemClock::to_time_t(when);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

// Hour 0 gives 12, 12 stays 12 and 13 gives 1; the caller adds AM or PM from the same tm_hour.
std::string twelve_hour(const std::tm& tm) {
    const int hour = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
    return std::to_string(hour);
}

std::string two(int n) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02d", n);
    return buffer;
}

// The whole file as it stands, or nothing when it cannot be read.
std::optional<std::string> read_text(const fs::path& path) {
    try {
        return base::read_file_bytes(path);
    } catch (...) {
        return std::nullopt;
    }
}

bool holds_only_white_space(std::string_view text) {
    // next_code_point moves i forward, which is why the loop has no step of its own. Text of no
    // length passes too, so a data file of zero bytes counts as blank and gets no backup.
    for (size_t i = 0; i < text.size();)
        if (!base::is_python_space(base::next_code_point(text, i))) return false;
    return true;
}

// Empty when the folders are there.
std::string ensure_folders(const NotesStore& store) {
    // create_directories accepts folders that already exist. An exception becomes text, which
    // save_text and update return as a failure and restore_note_backup throws.
    try {
        fs::create_directories(store.data_dir());
        fs::create_directories(store.attachments_dir());
        return {};
    } catch (const std::exception& error) {
        return "The notes folder " + store.data_dir().string() +
               " could not be created: " + error.what();
    }
}

// "YYYYMMDD-HHMMSS[-ffffff]" at the start of a backup name's stamp.
std::optional<SystemClock::time_point> time_in_name(const std::string& name) {
    const std::string prefix = BACKUP_PREFIX;
    // The 5 is the length of ".json". The size test must come before compare, as name.size() - 5
    // would wrap round for a shorter name.
    if (name.rfind(prefix, 0) != 0 || name.size() < prefix.size() + 5 ||
        name.compare(name.size() - 5, 5, ".json") != 0)
        return std::nullopt;
    const std::string stamp = name.substr(prefix.size(), name.size() - prefix.size() - 5);
    // Gives -1 when the stamp is too short or holds anything but digits. The calls below need no
    // check of their own, because a -1 puts its field outside the ranges tested afterwards; a bad
    // year, for instance, becomes -1901.
    auto digits = [&](size_t from, size_t count) {
        if (from + count > stamp.size()) return -1;
        int value = 0;
        for (size_t i = from; i < from + count; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(stamp[i]))) return -1;
            value = value * 10 + (stamp[i] - '0');
        }
        return value;
    };
    // 22 characters are 8 for the date, 6 for the time, 6 for the microseconds and two dashes; 15
    // are the date, the time and one dash.
    const bool with_micro = stamp.size() == 22 && stamp[8] == '-' && stamp[15] == '-';
    const bool without = stamp.size() == 15 && stamp[8] == '-';
    if (!with_micro && !without) return std::nullopt;
    // For 20260305-140709-000123 this gives tm_year 126, tm_mon 2, tm_mday 5, the time 14:07:09
    // and micro 123, as struct tm counts years from 1900 and months from 0.
    std::tm tm{};
    tm.tm_year = digits(0, 4) - 1900;
    tm.tm_mon = digits(4, 2) - 1;
    tm.tm_mday = digits(6, 2);
    tm.tm_hour = digits(9, 2);
    tm.tm_min = digits(11, 2);
    tm.tm_sec = digits(13, 2);
    const int micro = with_micro ? digits(16, 6) : 0;
    if (tm.tm_year < 0 || tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 ||
        tm.tm_hour < 0 || tm.tm_hour > 23 || tm.tm_min < 0 || tm.tm_min > 59 || tm.tm_sec < 0 ||
        tm.tm_sec > 61 || micro < 0)
        return std::nullopt;
    // -1 lets mktime work out whether daylight saving applied on that date. The 0 left by the
    // initialiser would declare standard time and shift summer stamps.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return std::nullopt;
    return SystemClock::from_time_t(t) + std::chrono::microseconds(micro);
}

// Compares calendar fields, not the distance in time: 14:05:00 and 14:05:59 match, while 14:05:59
// and 14:06:00 do not.
bool same_local_minute(SystemClock::time_point a, SystemClock::time_point b) {
    const std::tm x = local_tm(a), y = local_tm(b);
    return x.tm_year == y.tm_year && x.tm_mon == y.tm_mon && x.tm_mday == y.tm_mday &&
           x.tm_hour == y.tm_hour && x.tm_min == y.tm_min;
}

// Serves both directions, data file to backup and backup to data file. Whatever is thrown here
// means no backup in create_note_backup_if_needed, but leaves restore_note_backup as an exception.
void copy_keeping_times(const fs::path& from, const fs::path& to) {
    // Staged under the write road's name, on the disk before it is placed: a reader
    // never sees half a backup or data file, and the next start sweeps what a kill left.
    base::StagedCopy copy(from, to);
    copy.flush();
    copy.place();
}

}  // namespace

std::string new_id() {
    uuid_t raw;
    uuid_generate_random(raw);
    // 36 characters and the closing zero byte that uuid_unparse_lower writes.
    char text[37];
    uuid_unparse_lower(raw, text);
    return text;
}

// Checks the length, the places of the dashes and the hex digits but not the version digit, so
// UUIDs of other versions pass as well.
bool is_uuid_text(std::string_view id) {
    if (id.size() != 36) return false;
    for (size_t i = 0; i < id.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // The cast matters: isxdigit is undefined for negative values, which a plain char can hold
        // for bytes above 127.
        if (dash ? id[i] != '-' : !std::isxdigit(static_cast<unsigned char>(id[i]))) return false;
    }
    return true;
}

// Json is the ordered kind, so keys reach the file in the order they are assigned here. Children
// that are not an array give way to an empty one, so the node can be appended to at once.
Json make_category(const std::string& title, Json children) {
    Json node = Json::object();
    node["id"] = new_id();
    node["type"] = "category";
    node["title"] = title;
    node["children"] = children.is_array() ? std::move(children) : Json::array();
    return node;
}

Json make_note(const std::string& title, const std::string& text, Json attachments, Json links) {
    Json node = Json::object();
    node["id"] = new_id();
    node["type"] = "note";
    node["title"] = title;
    node["text"] = text;
    node["attachments"] = attachments.is_array() ? std::move(attachments) : Json::array();
    node["links"] = links.is_array() ? std::move(links) : Json::array();
    node["note_links"] = Json::array();
    node["fields"] = Json::array();
    return node;
}

// The reference has an id of its own beside note_id, so two references to one note stay distinct
// nodes. Whether the note exists is not checked here.
Json make_note_ref(const std::string& note_id) {
    Json node = Json::object();
    node["id"] = new_id();
    node["type"] = "note_ref";
    node["note_id"] = note_id;
    return node;
}

Json default_notes_data() {
    Json data = Json::object();
    data["items"] = Json::array();
    data["expanded_categories"] = Json::array();
    data["last_selected_id"] = nullptr;
    data["cursor_positions"] = Json::object();
    return data;
}

// save_text compares this text with the file's old bytes, so a change to these options makes
// unchanged notes count as changed on their next save.
std::string serialise_notes_data(const Json& data) {
    return base::to_python_json(
        data, base::JsonWriteOptions{
                  .indent = 2, .ensure_ascii = true, .crlf = false, .final_newline = false});
}

// Only the exact word selects simple mode; "Simple" or an unknown mode counts as advanced.
std::string current_notes_mode(const Json& data) {
    return base::json_string(data, MODE_KEY) == MODE_SIMPLE ? MODE_SIMPLE : MODE_ADVANCED;
}

bool confirm_deletion_enabled(const Json& data) {
    // Without an object or the key, deletions are confirmed. A stored null, false or 0 turns the
    // question off.
    if (!data.is_object()) return true;
    auto it = data.find(CONFIRM_DELETION_KEY);
    if (it == data.end()) return true;
    // Python's truth value.
    const Json& v = *it;
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_null()) return false;
    if (v.is_number_integer()) return v.get<long long>() != 0;
    if (v.is_number_float()) return v.get<double>() != 0.0;
    if (v.is_string() || v.is_array() || v.is_object()) return !v.empty();
    return true;
}

bool is_recording_format(std::string_view name) {
    return name == RECORDING_FORMAT_WAV || name == RECORDING_FORMAT_MP3_128 ||
           name == RECORDING_FORMAT_MP3_192;
}

// After trimming, the match is exact, so "wav" and "mp3 128k" both fall back to WAV.
std::string audio_recording_format(const Json& data) {
    const std::string stored = base::python_strip(base::json_string(data, RECORDING_FORMAT_KEY));
    return is_recording_format(stored) ? stored : RECORDING_FORMAT_WAV;
}

// Quotes come off after the blanks, and blanks inside the quotes stay: "/home/x" in quotes with
// spaces around them becomes /home/x. For text of nothing but quotes the two ends meet and the
// result is empty.
std::string trim_folder_text(std::string_view text) {
    std::string s = base::python_strip(text);
    size_t begin = 0, end = s.size();
    while (begin < end && s[begin] == '"') ++begin;
    while (end > begin && s[end - 1] == '"') --end;
    return s.substr(begin, end - begin);
}

std::string notes_export_folder(const Json& data) {
    return trim_folder_text(base::json_string(data, EXPORT_FOLDER_KEY));
}

// The reference points into the list's own storage, so it must not be used after something else is
// appended to that list.
Json& find_or_create_category(Json& list, const std::string& title) {
    const std::string wanted = base::casefold(title);
    for (Json& node : list)
        if (node.is_object() && base::json_string(node, "type") == "category" &&
            base::casefold(base::json_string(node, "title")) == wanted)
            return node;
    list.push_back(make_category(title));
    return list.back();
}

std::string friendly_datetime_title(SystemClock::time_point when) {
    const std::tm tm = local_tm(when);
    // tm_mon runs from 0 to 11 and so indexes MONTHS directly.
    return std::string(MONTHS[tm.tm_mon]) + " " + std::to_string(tm.tm_mday) + " " +
           std::to_string(tm.tm_year + 1900) + " at " + twelve_hour(tm) + ":" + two(tm.tm_min) +
           (tm.tm_hour < 12 ? " AM" : " PM");
}

std::string backup_stamp(SystemClock::time_point when) {
    const std::tm tm = local_tm(when);
    // The part beyond whole seconds. Before 1970 it can be negative; -1 becomes 999999 through the
    // million added below, so six digits are printed.
    const auto micro =
        std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch()) %
        std::chrono::seconds(1);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d-%02d%02d%02d-%06lld", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<long long>((micro.count() + 1000000) % 1000000));
    return buffer;
}

// The name comes first because it records when the backup was made, whatever happens to the file's
// times later. Copies kept under INVALID_COPY_NAME lack the backup prefix and so use the
// modification time.
std::optional<SystemClock::time_point> backup_timestamp(const fs::path& backup) {
    if (auto in_name = time_in_name(backup.filename().string())) return in_name;
    std::error_code ec;
    const auto written = fs::last_write_time(backup, ec);
    if (ec) return std::nullopt;
    return std::chrono::file_clock::to_sys(written);
}

std::string friendly_backup_datetime(const fs::path& backup) {
    const auto when = backup_timestamp(backup);
    if (!when) return backup.filename().string();
    const std::tm tm = local_tm(*when);
    return std::string(MONTHS[tm.tm_mon]) + " " + std::to_string(tm.tm_mday) + " " +
           std::to_string(tm.tm_year + 1900) + " " + twelve_hour(tm) + ":" + two(tm.tm_min) + ":" +
           two(tm.tm_sec) + (tm.tm_hour < 12 ? " AM" : " PM");
}

// ---- the store ----

NotesStore::NotesStore(fs::path data_dir, Clock clock)
    : data_dir_(std::move(data_dir)), clock_(clock ? std::move(clock) : Clock(SystemClock::now)) {}

NotesStore::Loaded NotesStore::read() const {
    // Starting from the default object gives every failure path usable data; only the state and
    // error tell it from a real file's contents.
    Loaded loaded{default_notes_data(), FileState::Missing, {}};
    // Folder errors are dropped, as reading can still be tried; a writer meets them again in
    // ensure_folders.
    std::error_code ec;
    fs::create_directories(data_dir_, ec);
    fs::create_directories(attachments_dir(), ec);
    // symlink_status does not follow links, so a link with no target counts as present and ends as
    // Unreadable, not as Missing.
    if (!fs::exists(fs::symlink_status(data_file(), ec))) return loaded;
    loaded.state = FileState::Unreadable;
    try {
        Json parsed = base::parse_json(base::read_file_bytes(data_file(), NOTES_FILE_MAX_BYTES),
                                       base::BomPolicy::Reject);
        if (!parsed.is_object()) {
            loaded.error = "The notes file does not hold a JSON object.";
            return loaded;
        }
        loaded.data = std::move(parsed);
        loaded.state = FileState::Read;
    } catch (const std::exception& error) {
        loaded.error = error.what();
    }
    return loaded;
}

shell::SaveResult NotesStore::save(const Json& data) const {
    return save_text(serialise_notes_data(data));
}

shell::SaveResult NotesStore::save_text(const std::string& text) const {
    if (std::string problem = ensure_folders(*this); !problem.empty())
        return shell::SaveResult::failure(data_file(), problem);
    // Must be read before the write replaces the file, or the comparison below would find the new
    // text equal to itself.
    const std::string previous = read_text(data_file()).value_or("");
    shell::SaveResult result =
        shell::write_data_file(data_file(), text, {NOTES_FILE_MAX_BYTES, NOTES_FILE_ADVICE});
    if (!result) return result;
    const bool no_backup = backup_files().empty();
    // Runs after the write, so the backup holds the text just saved and not the one it replaced.
    // Its result is ignored: a failed backup does not turn a good save into a failure.
    if (text != previous || no_backup) create_note_backup_if_needed(no_backup);
    return result;
}

shell::DataFileRead NotesStore::read_for_writing() const {
    // Items of the wrong kind would be replaced by an empty list and the notes lost:
    // every reader keeps such a file as it keeps an unreadable one.
    shell::JsonReadOptions options(
        shell::JsonShape::Object, base::BomPolicy::Reject, [](const Json& data) {
            // Only items that are present with the wrong type are refused; an object without items
            // is accepted, and save_quick_note adds the list itself.
            return data.contains("items") && !data["items"].is_array()
                       ? std::string("The notes file's items are not a list.")
                       : std::string();
        });
    options.kept_copy_name = INVALID_COPY_NAME;
    options.max_bytes = NOTES_FILE_MAX_BYTES;
    return shell::read_json_data_file(data_file(), options);
}

std::vector<fs::path> NotesStore::kept_copies() const {
    std::vector<std::pair<unsigned, fs::path>> found;
    std::error_code ec;
    // Number 1 may be missing while later ones exist, so the search ends only at a gap from 2 on.
    // Something there that is not a regular file is passed over without ending it. The found list
    // rises by number and is then reversed.
    for (unsigned n = 1; n < 10000; ++n) {
        const fs::path copy = shell::kept_copy_candidate(data_file(), INVALID_COPY_NAME, n);
        if (fs::is_regular_file(copy, ec))
            found.emplace_back(n, copy);
        else if (n > 1 && !fs::exists(fs::symlink_status(copy, ec)))
            break;  // copies are numbered without gaps
    }
    std::vector<fs::path> newest_first;
    for (auto it = found.rbegin(); it != found.rend(); ++it) newest_first.push_back(it->second);
    return newest_first;
}

std::vector<fs::path> NotesStore::restorable_files() const {
    std::vector<fs::path> files = backup_files();
    for (fs::path& copy : kept_copies()) files.push_back(std::move(copy));
    return files;
}

shell::SaveResult NotesStore::update(const std::function<void(Json& data)>& change,
                                     shell::DataFileRead* found) const {
    // The folders must exist before the lock is taken, because the lock file lies in the data
    // folder.
    if (std::string problem = ensure_folders(*this); !problem.empty())
        return shell::SaveResult::failure(data_file(), problem);
    // The optional lets the lock be made inside the try, where an exception becomes a failure, and
    // still be held until update returns, after the save.
    std::optional<base::FileLock> lock;
    try {
        lock.emplace(lock_file());
    } catch (const std::exception& error) {
        return shell::SaveResult::failure(data_file(), error.what());
    }
    shell::DataFileRead read = read_for_writing();
    // Copied field by field because the value itself is moved into data below.
    if (found) {
        found->state = read.state;
        found->file = read.file;
        found->kept_as = read.kept_as;
        found->reason = read.reason;
    }
    // Returns before change is called, so whatever the callback would have set keeps its earlier
    // value.
    if (!read.writable())
        return shell::SaveResult::failure(
            data_file(), "The notes file could not be read, and no copy of it could be kept as " +
                             invalid_copy().string() + ", so it was left as it is.");
    Json data = read.read() ? std::move(read.value) : default_notes_data();
    change(data);
    return save(data);
}

NotesStore::QuickNote NotesStore::save_quick_note(const std::string& text) const {
    // The title's time is taken before update waits for the lock, so it tells when the note was
    // submitted and not when it was written.
    QuickNote saved{friendly_datetime_title(now()), false, shell::SaveResult::success(), {}, {}};
    const std::string& title = saved.title;
    shell::DataFileRead found;
    saved.result = update(
        [&](Json& data) {
            if (!data.contains("items") || !data["items"].is_array()) data["items"] = Json::array();
            Json note = make_note(title, text);
            // Copied out now, because the note is moved into the tree before the id is needed
            // again.
            const std::string id = note["id"].get<std::string>();
            // Read from the file under the lock, so a mode just saved by another process counts.
            // It stays false when update stops before this callback.
            saved.simple_mode = current_notes_mode(data) == MODE_SIMPLE;
            if (saved.simple_mode) {
                data["items"].push_back(std::move(note));
            } else {
                Json& category = find_or_create_category(data["items"], "QuickNotes");
                // A category found in the file may have no usable child list, unlike one made by
                // make_category.
                if (!category.contains("children") || !category["children"].is_array())
                    category["children"] = Json::array();
                category["children"].push_back(std::move(note));
                // The set drops duplicates and sorts the ids, and entries that are not strings are
                // left out. Adding the category twice therefore changes nothing.
                std::set<std::string> expanded;
                if (data.contains("expanded_categories") && data["expanded_categories"].is_array())
                    for (const Json& e : data["expanded_categories"])
                        if (e.is_string()) expanded.insert(e.get<std::string>());
                expanded.insert(category["id"].get<std::string>());
                Json sorted = Json::array();
                for (const std::string& e : expanded) sorted.push_back(e);
                data["expanded_categories"] = std::move(sorted);
            }
            data["last_selected_id"] = id;
            if (!data.contains("cursor_positions") || !data["cursor_positions"].is_object())
                data["cursor_positions"] = Json::object();
            // Stored in editor units, so the note reopens with the caret at its end.
            data["cursor_positions"][id] =
                text_position_to_editor_position(text, text_length(text));
        },
        &found);
    // found was filled even if the later save failed, so a kept copy is reported in that case too.
    if (found.set_aside()) {
        saved.damaged = found.reason;
        saved.kept_as = found.kept_as;
    }
    return saved;
}

shell::SaveResult NotesStore::save_notes_options(const std::string& mode, bool confirm_deletion,
                                                 std::optional<std::string> recording_format,
                                                 std::optional<std::string> export_folder,
                                                 shell::DataFileRead* found) const {
    return update(
        [&](Json& data) {
            // Both old values are taken before their keys are overwritten and stand in for
            // arguments left out. They are stored as normalised, so an unknown format in the file
            // becomes WAV on the next save.
            const std::string stored_format = audio_recording_format(data);
            const std::string stored_folder = notes_export_folder(data);
            data[MODE_KEY] = mode;
            data[CONFIRM_DELETION_KEY] = confirm_deletion;
            data[RECORDING_FORMAT_KEY] = recording_format && is_recording_format(*recording_format)
                                             ? *recording_format
                                             : stored_format;
            data[EXPORT_FOLDER_KEY] =
                export_folder ? trim_folder_text(*export_folder) : stored_folder;
        },
        found);
}

std::vector<fs::path> NotesStore::backup_files() const {
    std::vector<fs::path> found;
    std::error_code ec;
    // With the error_code forms a missing Backups folder gives an empty list, and an error midway
    // ends the walk with what was found so far.
    for (fs::directory_iterator it(backups_dir(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(BACKUP_PREFIX, 0) == 0 && name.size() > 5 &&
            name.compare(name.size() - 5, 5, ".json") == 0)
            found.push_back(it->path());
    }
    // The stamp's fields run from year to microsecond and are padded with zeros, so descending
    // name order puts the latest local time first without opening a file.
    std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
        return a.filename().string() > b.filename().string();
    });
    return found;
}

void NotesStore::trim_note_backups() const {
    const std::vector<fs::path> all = backup_files();
    // Starts past the 50 newest: with 52 backups, indexes 50 and 51 go. A file that cannot be
    // removed is left for the next trim.
    for (size_t i = MAX_BACKUPS; i < all.size(); ++i) {
        std::error_code ec;
        fs::remove(all[i], ec);
    }
}

std::optional<fs::path> NotesStore::create_note_backup_if_needed(bool force) const {
    std::error_code ec;
    if (!fs::is_regular_file(data_file(), ec)) return std::nullopt;
    const std::optional<std::string> text = read_text(data_file());
    // A blank or non-UTF-8 data file is not backed up, so it cannot push a good backup out of the
    // limited number kept.
    if (!text || !base::is_valid_utf8(*text) || holds_only_white_space(*text)) return std::nullopt;
    const SystemClock::time_point at = now();
    const std::vector<fs::path> existing = backup_files();
    // Unless forced, equal text or a backup from the same minute is enough. After a backup at
    // 14:05:10, a changed save at 14:05:40 makes none, but one at 14:06:01 does.
    if (!force && !existing.empty()) {
        const fs::path& newest = existing.front();
        const std::optional<std::string> newest_text = read_text(newest);
        if (newest_text && *newest_text == *text) return newest;
        if (const auto when = backup_timestamp(newest); when && same_local_minute(*when, at))
            return newest;
    }
    try {
        fs::create_directories(backups_dir());
        // Two backups in one microsecond of the clock still get names of their own.
        SystemClock::time_point stamp_time = at;
        fs::path target;
        // Each name already taken moves the stamp on by one microsecond: if -000123 exists,
        // -000124 is tried.
        do {
            target =
                backups_dir() / (std::string(BACKUP_PREFIX) + backup_stamp(stamp_time) + ".json");
            stamp_time += std::chrono::microseconds(1);
        } while (fs::exists(fs::symlink_status(target)));
        copy_keeping_times(data_file(), target);
        trim_note_backups();
        return target;
    } catch (...) {
        return std::nullopt;
    }
}

void NotesStore::ensure_initial_note_backup() const {
    if (backup_files().empty()) create_note_backup_if_needed(true);
}

void NotesStore::restore_note_backup(const fs::path& backup) const {
    std::error_code ec;
    if (!fs::is_regular_file(backup, ec)) throw std::runtime_error("Backup file not found.");
    // The parsed value is dropped; the parse is here to throw on a damaged backup before the
    // current notes are touched.
    base::parse_json(base::read_file_bytes(backup, NOTES_FILE_MAX_BYTES), base::BomPolicy::Reject);
    if (std::string problem = ensure_folders(*this); !problem.empty())
        throw std::runtime_error(problem);
    // Taken directly, as the file is replaced by a copy and does not go through update. It covers
    // both the backup of the current notes and their replacement.
    base::FileLock lock(lock_file());
    // Forced, because otherwise a backup from the same minute would be accepted in place of one
    // holding the current text.
    create_note_backup_if_needed(true);
    copy_keeping_times(backup, data_file());
}

}  // namespace quilmo::notes
