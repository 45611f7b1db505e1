// A program offered for file types in the desktop's "Open With" lists: its
// application file with MimeType=, and its name among the added associations of
// the user's mimeapps.list. The user's default programs are never touched.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quilmo::shell {

/// The user's applications folder (where application files live).
std::filesystem::path user_applications_folder();
/// The user's mimeapps.list.
std::filesystem::path user_mimeapps_list();

/// Adds `desktop_id` (such as "quilmo-word.desktop") to the [Added Associations]
/// list of each type, once, keeping every other line of the file as it was.
/// Throws std::runtime_error when the file cannot be written.
void add_mime_associations(const std::string& desktop_id, const std::vector<std::string>& types);

/// The desktop ids listed for a type under [Added Associations] (empty without).
std::vector<std::string> added_mime_associations(const std::string& type);

/// Brings the applications folder's MIME cache up to date when it has one;
/// failures pass. Desktops read application files themselves, and a cache made
/// where there was none would put the program ahead of the system's fallback
/// default for tools that read it.
void refresh_desktop_database();

}  // namespace quilmo::shell
