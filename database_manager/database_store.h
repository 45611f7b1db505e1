// The document of every database, `databases.json`, held in memory while the
// program runs: repaired when loaded, written whole after every change.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quilmo::database {

using Json = nlohmann::ordered_json;

inline constexpr const char* DATA_FILE_NAME = "databases.json";

/// A data file that cannot be used as it stands: unreadable, not JSON (a
/// byte-order mark included) or of the wrong shape. The message names the file.
struct DatabaseFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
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
void ensure_data_file(const std::filesystem::path& folder);

class DatabaseStore {
  public:
    /// Loads (and repairs) the folder's file; throws DatabaseFileError.
    explicit DatabaseStore(std::filesystem::path folder);

    const std::filesystem::path& folder() const { return folder_; }
    const std::filesystem::path& path() const { return path_; }
    const Json& document() const { return document_; }

    void load();
    void save();

    Json& databases() { return document_["databases"]; }
    const Json& databases() const { return document_["databases"]; }
    Json* get_database(std::string_view id);
    Json* preferred_database();

    std::string add_database(const std::string& name, const std::vector<Json>& fields);
    std::vector<std::string> add_missing_sample_databases();
    void delete_database(std::string_view id);
    void set_default_database(const std::string& id);
    void update_fields(std::string_view id, const std::vector<Json>& fields);
    void set_sort(std::string_view id, const std::string& field_id, bool descending);
    std::string add_entry(std::string_view id, const Json& values);
    void update_entry(std::string_view id, std::string_view entry_id, const Json& values);
    void delete_entry(std::string_view id, std::string_view entry_id);
    bool move_entry_relative(std::string_view id, std::string_view entry_id,
                             std::string_view target_id, bool before);

  private:
    std::filesystem::path folder_;
    std::filesystem::path path_;
    Json document_;
};

}  // namespace quilmo::database
