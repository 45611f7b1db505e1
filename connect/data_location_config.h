// Where QuilmoConnect keeps contacts.json: the pointer file beside the program (or
// in the user's local application-data folder), typed paths, and moving the data.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "shell/variant.h"

namespace quilmo::connect {

inline constexpr const char* APP_STORAGE_FOLDER_NAME = "QuilmoConnect";
inline constexpr const char* POINTER_FILE_NAME = "data_location.json";
inline constexpr const char* DEFAULT_DATA_DIR_TEXT = R"(C:\QuilmoData\QuilmoConnect)";
inline constexpr const char* EMPTY_LOCATION_MESSAGE = "Enter a data location before continuing.";

struct DataLocationConfig {
    std::string requested_path;  // as typed, cleaned; what the pointer stores
    std::filesystem::path final_dir;
};

/// A typed location that cannot be resolved, with the message for the user.
struct DataLocationInputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::filesystem::path get_default_data_dir();
std::filesystem::path get_runtime_base_dir();
bool is_path_under_program_files(const std::filesystem::path& path);
bool is_directory_writable(const std::filesystem::path& path);
std::filesystem::path get_pointer_file_path();

std::string clean_typed_path(std::string_view text);
/// Throws DataLocationInputError for a text that cleans to nothing or is no full path.
DataLocationConfig resolve_final_data_dir_from_path(std::string_view text);
DataLocationConfig default_data_location_config();
/// The location in force; the default for any fault of the pointer. Never throws.
DataLocationConfig read_data_location_config();
/// Writes the pointer, or deletes it for the default folder; throws on failure.
void save_data_location_pointer(const DataLocationConfig& config);

/// The data folder's rule for the shell: its names, copy policy and backup form.
const shell::DataLocationVariant& connect_location_rule();

/// Copies an existing file to <stem>_backup_<YYYYMMDD_HHMMSS><suffix> beside it
/// (-2, -3 ... within one second).
std::optional<std::filesystem::path> backup_existing_file(
    const std::filesystem::path& path,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
/// Throws shell::DataLocationError for a target inside the current folder (or the
/// other way round), and the file system's errors.
void migrate_data_to_location(const std::filesystem::path& current_dir,
                              const DataLocationConfig& target, bool restore_to_default);

/// contacts.json in the folder in force.
std::filesystem::path resolve_data_path();

}  // namespace quilmo::connect
