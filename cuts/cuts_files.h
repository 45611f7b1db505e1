// The cuts' files: the data file and the settings file in the data folder (JSON
// through a temporary file and a replacing rename), and the folder list for the
// JAWS scripts, QuilmoPaths.ini, at its fixed place.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "cuts/cut_item.h"
#include "shell/data_files.h"

namespace quilmo::cuts {

inline constexpr const char* DATA_FILE = "quilmo_cuts_data.json";
inline constexpr const char* SETTINGS_FILE = "quilmo_cuts_settings.json";
inline constexpr const char* FOLDER_PATHS_INI_WINDOWS =
    R"(C:\QuilmoData\JAWSFiles\QuilmoPaths.ini)";
inline constexpr const char* DOCUMENT_NAME_FILE_WINDOWS = R"(C:\QuilmoData\DocumentName.txt)";
inline constexpr const char* UNNAMED_FOLDER = "Unnamed folder";

/// The parsed JSON file, or `fallback` when it is missing, unreadable, not UTF-8,
/// not JSON or of another top-level type than the fallback.
nlohmann::ordered_json load_json(const std::filesystem::path& path,
                                 const nlohmann::ordered_json& fallback);
/// Two-space indentation, non-ASCII as \u escapes, CR LF, no final line end,
/// through a temporary file; creates the folder.
shell::SaveResult save_json(const std::filesystem::path& path, const nlohmann::ordered_json& value);

/// A name made safe for an INI key: '=' as a space, white space runs collapsed, trimmed.
std::string safe_ini_key(std::string_view text);
/// The cleaned name (or "Unnamed folder"), numbered " (2)", " (3)", ... while its
/// case-folded form is in `used_keys`, to which it is added.
std::string unique_ini_key(std::string_view name, std::set<std::string>& used_keys);
/// The INI text: section FolderPaths, one key=path line per folder cut, an empty
/// line; CR LF.
std::string folder_paths_ini_text(const std::vector<CutItem>& items);

class CutsStore {
  public:
    /// Files in `data_folder`; the INI at `paths_ini` (default: its fixed place).
    explicit CutsStore(std::filesystem::path data_folder, std::filesystem::path paths_ini = {});

    const std::filesystem::path& data_folder() const { return data_folder_; }
    std::filesystem::path data_file() const { return data_folder_ / DATA_FILE; }
    std::filesystem::path settings_file() const { return data_folder_ / SETTINGS_FILE; }
    const std::filesystem::path& paths_ini() const { return paths_ini_; }

    /// The data object with `items` and `categories` arrays guaranteed. A data file
    /// that exists but cannot be used (not JSON, not an object, `items` or
    /// `categories` not lists) is set aside first, so no save can replace it.
    nlohmann::ordered_json load_data();
    std::vector<CutItem> load_items();
    std::vector<std::string> load_categories();
    /// Writes the data file (categories: the given list, else the stored one, then
    /// the cuts' own), then the INI; the first failure is the result.
    shell::SaveResult save_items(
        const std::vector<CutItem>& items,
        const std::optional<std::vector<std::string>>& categories = std::nullopt);

    /// The settings object; removed keys are dropped and written back at once. An
    /// unusable settings file is set aside first.
    nlohmann::ordered_json load_settings();
    shell::SaveResult save_settings(const nlohmann::ordered_json& settings);

    shell::SaveResult save_folder_paths_ini(const std::vector<CutItem>& items);
    /// Writes the INI from the stored cuts when it does not exist.
    shell::SaveResult ensure_folder_paths_ini();

    /// Where an unusable data file was put aside during this run; empty if none.
    const std::filesystem::path& set_aside_file() const { return set_aside_; }
    /// What to tell the user of the files set aside (or left stuck) so far, one
    /// sentence each; taken once.
    std::vector<std::string> take_set_aside_notices() { return std::exchange(notices_, {}); }

  private:
    std::filesystem::path data_folder_;
    std::filesystem::path paths_ini_;
    shell::DataFileRead read(const std::filesystem::path& file,
                             const shell::JsonReadOptions& options);

    std::filesystem::path set_aside_;
    std::vector<std::string> notices_;
    bool data_stuck_ = false;      // the data file is unusable and could not be moved
    bool settings_stuck_ = false;  // the same for the settings file
};

}  // namespace quilmo::cuts
