/*
 * Answers questions about drives by asking the platform layer afresh on each call, so no list is
 * kept that could go stale. The lookups by path share platform::drive_of, and a path on no drive
 * gives an empty root or type 0, not an error. The Downloads search is separate: it reads the
 * preference files of two browsers and falls back on the system's folder.
 */
#include "filemanager/drives.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include <quilmo/platform/drives.h>
#include <quilmo/platform/paths.h>

#include "base/json.h"
#include "base/text.h"
#include "filemanager/constants.h"
#include "filemanager/path_rules.h"
#include "filemanager/settings.h"

namespace quilmo::filemanager {

namespace fs = std::filesystem;

std::vector<DriveEntry> available_drives() {
    std::vector<DriveEntry> entries;
    for (const auto& d : platform::drives())
        entries.push_back(
            {d.root, d.root.string() + " " + drive_type_text(static_cast<int>(d.kind))});
    return entries;
}

std::string drive_root(const fs::path& path) {
    const auto drive = platform::drive_of(path);
    return drive ? drive->root.string() : std::string();
}

int drive_type(const fs::path& path) {
    const auto drive = platform::drive_of(path);
    return drive ? static_cast<int>(drive->kind) : 0;
}

bool is_removable_drive(const fs::path& path) { return drive_type(path) == 2; }

bool logical_drive_is_present(const fs::path& root) {
    // Made absolute and normalised because the comparison is by path text, not by device.
    const fs::path wanted = fs::absolute(root).lexically_normal();
    const auto all = platform::drives();
    return std::any_of(all.begin(), all.end(), [&](const auto& d) { return d.root == wanted; });
}

bool request_shell_drive_eject(const fs::path& path) {
    const std::string root = drive_root(path);
    // Without a root there is nothing to eject, so the caller gets a reason to show; the
    // platform's own answer is passed on as it is.
    if (root.empty()) throw std::runtime_error("The drive does not have a drive letter");
    return platform::eject_drive(root);
}

fs::path downloads_folder_path() {
    // The browsers keep their profiles under the configuration folder here.
    const fs::path config = platform::known_folder(platform::KnownFolder::AppData);
    std::vector<fs::path> preferences;
    for (const fs::path& browser :
         {config / "microsoft-edge", config / "BraveSoftware" / "Brave-Browser"}) {
        std::error_code ec;
        if (!fs::is_directory(browser, ec)) continue;
        std::vector<fs::path> profiles = {browser / "Default"};
        std::vector<fs::path> numbered;
        for (const auto& entry : fs::directory_iterator(browser, ec))
            if (entry.is_directory(ec) &&
                entry.path().filename().string().rfind("Profile ", 0) == 0)
                numbered.push_back(entry.path());
        // Sorted as text, so "Profile 10" comes before "Profile 2". This order, with Default
        // first, matters only between files of equal age, as the stable sort below keeps it.
        std::sort(numbered.begin(), numbered.end());
        profiles.insert(profiles.end(), numbered.begin(), numbered.end());
        for (const auto& profile : profiles)
            if (fs::is_regular_file(profile / "Preferences", ec))
                preferences.push_back(profile / "Preferences");
    }
    std::stable_sort(preferences.begin(), preferences.end(),
                     [](const fs::path& a, const fs::path& b) {
                         // A file whose time cannot be read gets the earliest possible time and so
                         // sorts last.
                         std::error_code ea, eb;
                         return fs::last_write_time(a, ea) > fs::last_write_time(b, eb);
                     });
    // Newest first, the first file that yields an existing folder wins. Unreadable JSON, a missing
    // key, an empty name or a vanished folder only moves on to the next.
    for (const auto& file : preferences) {
        const auto prefs = read_json_file(file);
        if (!prefs || !prefs->is_object()) continue;
        const auto download = prefs->find("download");
        if (download == prefs->end() || !download->is_object()) continue;
        const std::string folder = base::json_string(*download, "default_directory");
        if (folder.empty()) continue;
        const fs::path expanded = absolute_drive_path(base::expand_environment_variables(folder));
        std::error_code ec;
        if (fs::is_directory(expanded, ec)) return expanded;
    }
    return platform::known_folder(platform::KnownFolder::Downloads);
}

}  // namespace quilmo::filemanager
