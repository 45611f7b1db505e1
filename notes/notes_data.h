// QuilmoNotes' one data file: the tree of categories, notes and references with the
// settings stored beside it, its byte form, the dated backups, restoring one, and
// the read-change-write of the quick note and the options. Every writer holds the
// data folder's lock across its read, change and write, and replaces the file by
// rename, so two processes never lose each other's notes.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/data_files.h"

namespace quilmo::notes {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

inline constexpr const char* APP_NAME = "Quilmo Notes";
inline constexpr const char* DATA_FILE_NAME = "quilmo_notes_data.json";
inline constexpr const char* ATTACHMENTS_FOLDER_NAME = "Attachments";
inline constexpr const char* BACKUPS_FOLDER_NAME = "Backups";
inline constexpr const char* BACKUP_PREFIX = "quilmo_notes_data.backup-";
inline constexpr const char* INVALID_COPY_NAME = "quilmo_notes_data.invalid.json";
inline constexpr const char* LOCK_FILE_NAME = "quilmo_notes_data.lock";
inline constexpr std::size_t MAX_BACKUPS = 50;
/// The most the notes file may hold, which every reader and writer of it (and of its
/// backups) takes: past the default data bound, as 200,000 notes and more as this
/// program writes them (some 250 bytes each) are a real collection.
inline constexpr std::size_t NOTES_FILE_MAX_BYTES = std::size_t(128) << 20;
/// What a save that would pass it tells the user to do.
inline constexpr const char* NOTES_FILE_ADVICE =
    "Shorten or delete your longest notes, or keep long texts as attachments.";

inline constexpr const char* MODE_ADVANCED = "advanced";
inline constexpr const char* MODE_SIMPLE = "simple";
inline constexpr const char* MODE_KEY = "notes_mode";
inline constexpr const char* CONFIRM_DELETION_KEY = "confirm_deletion";
inline constexpr const char* RECENT_NOTES_KEY = "recent_note_ids";
inline constexpr const char* RECORDING_FORMAT_KEY = "recording_format";
inline constexpr const char* EXPORT_FOLDER_KEY = "export_folder";
inline constexpr const char* LAST_IMPORT_FOLDER_KEY = "last_import_folder";
inline constexpr const char* FIELD_TEMPLATES_KEY = "field_templates";

inline constexpr const char* RECORDING_FORMAT_WAV = "WAV";
inline constexpr const char* RECORDING_FORMAT_MP3_128 = "MP3 128K";
inline constexpr const char* RECORDING_FORMAT_MP3_192 = "MP3 192K";

using Clock = std::function<std::chrono::system_clock::time_point()>;

/// A fresh version-4 UUID, lower case, 8-4-4-4-12.
std::string new_id();
/// Whether `id` has that form (any case): only such ids name folders.
bool is_uuid_text(std::string_view id);

Json make_category(const std::string& title, Json children = Json::array());
Json make_note(const std::string& title, const std::string& text = "",
               Json attachments = Json::array(), Json links = Json::array());
Json make_note_ref(const std::string& note_id);
/// items, expanded_categories, last_selected_id and cursor_positions, empty.
Json default_notes_data();

/// The file's exact text: two-space indent, ASCII only, no final line end.
std::string serialise_notes_data(const Json& data);

std::string current_notes_mode(const Json& data);
bool confirm_deletion_enabled(const Json& data);
/// The stored format trimmed, "WAV" for anything but the three names.
std::string audio_recording_format(const Json& data);
bool is_recording_format(std::string_view name);
/// Blanks, then double quotes, trimmed at both ends.
std::string trim_folder_text(std::string_view text);
std::string notes_export_folder(const Json& data);

/// The first category of `list` (one level) titled `title` in any case, or a new
/// one appended to it.
Json& find_or_create_category(Json& list, const std::string& title);

/// "March 5 2026 at 2:07 PM".
std::string friendly_datetime_title(std::chrono::system_clock::time_point when);
/// The backup name's stamp: local YYYYMMDD-HHMMSS-microseconds.
std::string backup_stamp(std::chrono::system_clock::time_point when);
/// The time in a backup's name (with or without microseconds), else the file's
/// modification time; nothing when the file cannot be examined.
std::optional<std::chrono::system_clock::time_point> backup_timestamp(const fs::path& backup);
/// "March 5 2026 2:07:09 PM" for the backup's time; its file name when it has none.
std::string friendly_backup_datetime(const fs::path& backup);

class NotesStore {
  public:
    enum class FileState { Missing, Read, Unreadable };
    struct Loaded {
        Json data;
        FileState state = FileState::Missing;
        std::string error;  // why an unreadable file could not be read
    };

    explicit NotesStore(fs::path data_dir, Clock clock = {});

    const fs::path& data_dir() const { return data_dir_; }
    fs::path data_file() const { return data_dir_ / DATA_FILE_NAME; }
    fs::path attachments_dir() const { return data_dir_ / ATTACHMENTS_FOLDER_NAME; }
    fs::path backups_dir() const { return data_dir_ / BACKUPS_FOLDER_NAME; }
    fs::path invalid_copy() const { return data_dir_ / INVALID_COPY_NAME; }
    fs::path lock_file() const { return data_dir_ / LOCK_FILE_NAME; }
    std::chrono::system_clock::time_point now() const { return clock_(); }

    /// Creates the folders; the file's object, or the default object for a missing,
    /// unreadable or malformed file (which stays untouched). Never throws.
    Loaded read() const;
    Json load() const { return read().data; }

    /// Writes the whole file (temporary file and rename), then considers a backup.
    /// The caller holds the lock.
    shell::SaveResult save(const Json& data) const;
    /// The same for the file's text made already (serialise_notes_data's form).
    shell::SaveResult save_text(const std::string& text) const;

    /// Holds the data folder's lock across read, change and save. A file that cannot
    /// be read is first copied aside (read_for_writing); without that copy nothing
    /// is written. `found`, when given, learns what the read met (no value).
    shell::SaveResult update(const std::function<void(Json& data)>& change,
                             shell::DataFileRead* found = nullptr) const;
    /// Reads for a writer: a file that cannot be used (unreadable, not an object,
    /// items that are not a list) is copied to quilmo_notes_data.invalid.json first,
    /// or to quilmo_notes_data.invalid-2.json, -3 ... when an earlier copy has that
    /// name (Stuck when no copy can be made).
    shell::DataFileRead read_for_writing() const;
    /// The copies read_for_writing kept, newest first.
    std::vector<fs::path> kept_copies() const;
    /// What a restore offers: the backups, newest first, then the kept copies.
    std::vector<fs::path> restorable_files() const;

    struct QuickNote {
        std::string title;
        bool simple_mode = false;  // appended to the top level, not to QuickNotes
        shell::SaveResult result;
        std::string damaged;  // why the file was found unusable and copied aside
        fs::path kept_as;     // where that copy is
    };
    /// Adds a quick note: at the top level in simple mode, else at the end of the
    /// top-level category "QuickNotes" (any case; made when missing).
    QuickNote save_quick_note(const std::string& text) const;
    shell::SaveResult save_notes_options(const std::string& mode, bool confirm_deletion,
                                         std::optional<std::string> recording_format = std::nullopt,
                                         std::optional<std::string> export_folder = std::nullopt,
                                         shell::DataFileRead* found = nullptr) const;

    /// Backups, newest first.
    std::vector<fs::path> backup_files() const;
    void trim_note_backups() const;
    /// The newest backup, after making one when the rules call for it.
    std::optional<fs::path> create_note_backup_if_needed(bool force = false) const;
    void ensure_initial_note_backup() const;
    /// Replaces the data file by the backup after forcing a backup of it. Throws
    /// std::runtime_error ("Backup file not found.", or the reader's message).
    void restore_note_backup(const fs::path& backup) const;

  private:
    fs::path data_dir_;
    Clock clock_;
};

}  // namespace quilmo::notes
