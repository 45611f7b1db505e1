// The document of every database, `databases.json`, held in memory while the
// program runs: repaired when loaded, written whole after every change.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/data_files.h"

namespace quilmo::database {

using Json = nlohmann::ordered_json;

inline constexpr const char* DATA_FILE_NAME = "databases.json";

/// A data file that cannot be used and could not be moved aside either, so
/// nothing may write over it. The message names the file.
struct DatabaseFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// What loading found. A file that cannot be used as a whole (unreadable, not
/// JSON, a byte-order mark, the wrong shape at the top) is set aside and the
/// store starts empty; one whose databases, fields or entries are partly of the
/// wrong shape is set aside whole and loaded without those parts.
struct LoadReport {
    shell::DataFileRead read;
    std::vector<std::string> dropped;  // one sentence per part left out
    /// The one text for the user ("" when the file was used as it stood).
    std::string notice() const;
};

/// A change that adds a record: its new id ("" for an unknown database) and
/// whether the file was written. On failure the change was taken back.
struct [[nodiscard]] Added {
    std::string id;
    shell::SaveResult saved;
};

/// Field names for which an `edit` field becomes `multiline` (trimmed, case-folded).
bool is_long_text_field_name(std::string_view name);

/// A random version-4 UUID, lower case.
std::string new_id();

Json normalize_field(Json field);
Json starter_field(const std::string& id, const std::string& name, const std::string& type = "edit",
                   const std::vector<std::string>& choices = {}, bool required = false,
                   const std::string& help = "", bool show_in_results = false,
                   bool preserve_edit = false);
Json starter_database_data();
/// `existing` are case-folded names.
std::string unique_database_name(const std::vector<std::string>& existing, std::string_view wanted);
int field_value_match_score(const Json& field, const Json& value);
bool repair_duplicate_field_ids(Json& database);

/// The file's text in the program's JSON form: two-space indentation, non-ASCII
/// escaped, CR LF line ends, no final line end.
std::string database_file_text(const Json& document);

/// Makes sure `folder` holds a data file: the sample document when it has none.
shell::SaveResult ensure_data_file(const std::filesystem::path& folder);

/// A file as stat sees it: another writer's replacement changes it.
struct FileStamp {
    long long inode = -1, size = -1, mtime_ns = -1;
    bool operator==(const FileStamp&) const = default;
};

/// Every change is written at once. When the write fails the change is taken
/// back, so what the windows show is what the file holds, and the result says why.
class DatabaseStore {
  public:
    /// Loads (and repairs) the folder's file; throws DatabaseFileError only for a
    /// file it can neither use nor set aside.
    explicit DatabaseStore(std::filesystem::path folder);

    const std::filesystem::path& folder() const { return folder_; }
    const std::filesystem::path& path() const { return path_; }
    const Json& document() const { return document_; }
    const LoadReport& load_report() const { return load_report_; }

    void load();
    /// Writes the document. When another program (a second window on the same
    /// folder) replaced the file since this store last read or wrote it, its
    /// changes are merged in by the databases' and entries' ids first: the side
    /// that changed a record wins, and an entry both changed is kept twice.
    shell::SaveResult save();
    /// What the last save merged, once ("" when it merged nothing); the document's
    /// records were replaced then, so pointers into it are stale.
    std::string take_merge_notice() { return std::exchange(merge_notice_, {}); }

    Json& databases() { return document_["databases"]; }
    const Json& databases() const { return document_["databases"]; }
    Json* get_database(std::string_view id);
    Json* preferred_database();

    Added add_database(const std::string& name, const std::vector<Json>& fields);
    /// The names of the sample databases added; none when the save failed.
    std::vector<std::string> add_missing_sample_databases(shell::SaveResult& saved);
    shell::SaveResult delete_database(std::string_view id);
    shell::SaveResult set_default_database(const std::string& id);
    shell::SaveResult update_fields(std::string_view id, const std::vector<Json>& fields);
    shell::SaveResult set_sort(std::string_view id, const std::string& field_id, bool descending);
    Added add_entry(std::string_view id, const Json& values);
    shell::SaveResult update_entry(std::string_view id, std::string_view entry_id,
                                   const Json& values);
    shell::SaveResult delete_entry(std::string_view id, std::string_view entry_id);
    /// True in `moved` when the entry moved and the file was written.
    shell::SaveResult move_entry_relative(std::string_view id, std::string_view entry_id,
                                          std::string_view target_id, bool before, bool& moved);

  private:
    std::filesystem::path folder_;
    std::filesystem::path path_;
    Json document_;
    LoadReport load_report_;
    // The file as this store last read or wrote it, to tell another writer's change.
    std::string file_text_;
    FileStamp file_stamp_;
    std::string merge_notice_;
};

}  // namespace quilmo::database
