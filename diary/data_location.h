// Where the diary keeps its data and how the user moves it: the default folder
// C:\QuilmoData\Calendar unless the pointer file in it names another, the
// base-folder rule, and the copies, backup and pointer write of a move (the
// pointer last, so a failed copy leaves the diary in its old folder).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quilmo::diary {

/// A location change the user must hear about.
struct LocationError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// Trimmed, and one pair of matching quotes (double or single) taken off.
std::string clean_path_text(std::string_view text);
/// clean_path_text, then %NAME%, $NAME, ${NAME} and a leading ~ expanded, made
/// absolute against the working folder; nothing for empty text.
std::optional<std::filesystem::path> clean_location_path(std::string_view text);

std::filesystem::path default_data_dir();
std::filesystem::path data_location_settings_file();
std::optional<std::filesystem::path> load_data_location_setting();
/// Nothing: the pointer file is deleted. Creates the default folder first.
void save_data_location_setting(const std::optional<std::filesystem::path>& folder);
std::string current_data_location_text(const std::filesystem::path& data_file);
std::filesystem::path calendar_data_dir_for_base_location(const std::filesystem::path& folder);
bool paths_match(const std::filesystem::path& a, const std::filesystem::path& b);
std::optional<std::filesystem::path> backup_data_file_in_folder(
    const std::filesystem::path& folder);
void copy_data_folder_contents(const std::filesystem::path& source,
                               const std::filesystem::path& target, bool overwrite = false);
std::filesystem::path restore_default_data_location(const std::filesystem::path& current);
std::optional<std::filesystem::path> change_data_location(const std::filesystem::path& current,
                                                          const std::filesystem::path& target);

/// Asks a Yes/No question (No the default); true for Yes.
using Confirm = std::function<bool(const std::string& question)>;

/// The user's choice from the options: the new data folder, or nothing when
/// nothing changed. Throws LocationError ("Data location is empty.") and the
/// file system's errors.
std::optional<std::filesystem::path> apply_data_location_choice(
    const std::filesystem::path& current_data_file, std::string_view typed_location,
    bool restore_default, const Confirm& confirm);

}  // namespace quilmo::diary
