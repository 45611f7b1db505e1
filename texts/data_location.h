// Where QuilmoTexts keeps quilmo_texts.json: the default folder
// C:\QuilmoData\Texts unless the pointer file in it names another, the
// base-folder rule, and the move the options ask for (the data file copied
// only into a folder without one, the pointer written last).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quilmo::texts {

struct LocationError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::filesystem::path default_data_dir();
std::filesystem::path data_location_settings_file();
std::optional<std::filesystem::path> load_data_location_setting();
/// Writes the pointer, or deletes it for the default folder.
void save_data_location_setting(const std::filesystem::path& folder);
/// The pointer's folder or the default one, created; the data file in it. A
/// pointed folder that cannot be created gives the default folder's file.
std::filesystem::path resolve_data_file();
std::filesystem::path texts_data_dir_for_base_location(const std::filesystem::path& folder);
bool paths_match(const std::filesystem::path& a, const std::filesystem::path& b);
void copy_data_folder_contents(const std::filesystem::path& source,
                               const std::filesystem::path& target);

/// Asks a Yes/No question (No the default); true for Yes.
using Confirm = std::function<bool(const std::string& question)>;

/// The new data file, or nothing when nothing changes. Throws LocationError
/// ("Data location is empty.", a refused folder) and the file system's errors.
std::optional<std::filesystem::path> apply_data_location_choice(
    const std::filesystem::path& current_data_file, std::string_view typed, const Confirm& confirm);

}  // namespace quilmo::texts
