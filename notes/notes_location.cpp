/*
 * Decides which folder holds the notes data and moves the data when another is chosen. A pointer
 * file records a custom folder; without a custom one the default folder is used. Typed text is
 * unquoted, cleaned and resolved to a final folder before it is compared with the active one. Both
 * kinds of move follow one order: back up, copy, switch the pointer as part of the copy, and only
 * then update the caller's active path, so an exception on the way leaves that path unchanged.
 */
#include "notes/notes_location.h"

#include <stdexcept>

#include "base/files.h"
#include "base/text.h"
#include "notes/variant.h"
#include "shell/data_location.h"

namespace quilmo::notes {

namespace {

const shell::DataLocationVariant& location_record() { return quilmo_notes_variant().data_location; }

// If the path cannot be made absolute, it comes back just as it was given.
fs::path absolute_path(const fs::path& p) {
    std::error_code ec;
    fs::path a = fs::absolute(p, ec);
    return ec ? p : a.lexically_normal();
}

std::chrono::system_clock::time_point now_of(const Clock& clock) {
    return clock ? clock() : std::chrono::system_clock::now();
}

}  // namespace

fs::path default_data_dir() { return shell::default_data_folder(location_record()); }

// Empty input gives no path instead of the default folder. Quotes come off in matching pairs with
// the spaces around them, so "'D:\Notes'" in double quotes becomes D:\Notes, while a lone quote
// mark stays.
std::optional<fs::path> clean_location_path(std::string_view text) {
    // A copy, so the changes below do not reach the shared record.
    shell::DataLocationVariant v = location_record();
    v.empty_typed_is_default = false;
    v.default_data_dir_env.clear();
    std::string unquoted = base::trim(text);
    while (unquoted.size() >= 2 && unquoted.front() == unquoted.back() &&
           (unquoted.front() == '"' || unquoted.front() == '\''))
        unquoted = base::trim(std::string_view(unquoted).substr(1, unquoted.size() - 2));
    if (unquoted.empty()) return std::nullopt;
    return shell::clean_typed_path(v, unquoted);
}

fs::path notes_data_dir_for_base_location(const fs::path& folder) {
    return shell::resolve_final_data_folder(location_record(), folder);
}

std::optional<fs::path> load_data_location_setting() {
    const shell::DataLocation location = shell::read_location(location_record());
    if (!location.is_custom) return std::nullopt;
    return location.folder;
}

// No folder means back to the default: the pointer file is removed, and a failure to remove it is
// ignored.
void save_data_location_setting(const std::optional<fs::path>& folder) {
    const shell::DataLocationVariant& v = location_record();
    fs::create_directories(default_data_dir());
    if (!folder) {
        std::error_code ec;
        fs::remove(shell::pointer_file_path(v), ec);
        return;
    }
    shell::save_location(v, *folder);
}

fs::path initialise_data_location() { return shell::read_location(location_record()).folder; }

void copy_data_folder_contents(const fs::path& source, const fs::path& target,
                               bool overwrite_data_file) {
    shell::copy_data_folder(location_record(), source, target, overwrite_data_file);
}

// Returns nothing, and creates no backups folder, when there is no data file to copy.
std::optional<fs::path> backup_data_file_in_folder(const fs::path& folder,
                                                   std::chrono::system_clock::time_point now) {
    const fs::path data_file = folder / DATA_FILE_NAME;
    std::error_code ec;
    if (!fs::is_regular_file(data_file, ec)) return std::nullopt;
    fs::create_directories(folder / BACKUPS_FOLDER_NAME);
    fs::path target;
    do {
        target = folder / BACKUPS_FOLDER_NAME /
                 (std::string(BACKUP_PREFIX) + backup_stamp(now) + ".json");
        // A taken name moves the time on by a microsecond and tries again, so an existing backup
        // is not overwritten. symlink_status makes a broken link count as taken too.
        now += std::chrono::microseconds(1);
    } while (fs::exists(fs::symlink_status(target, ec)));
    base::copy_file_keeping_times(data_file, target);
    return target;
}

// Throws on empty text and returns false when the target is already the active folder.
bool change_data_location(fs::path& active, std::string_view folder_text, const Clock& clock) {
    const std::optional<fs::path> cleaned = clean_location_path(folder_text);
    if (!cleaned) throw std::runtime_error("Data location is empty.");
    const fs::path target =
        absolute_path(notes_data_dir_for_base_location(absolute_path(*cleaned)));
    if (shell::same_path(target, active)) return false;
    fs::create_directories(active / ATTACHMENTS_FOLDER_NAME);
    NotesStore(active, clock).create_note_backup_if_needed(true);
    // The pointer goes within the move's journal: a kill undoes both or neither.
    shell::copy_data_folder(location_record(), active, target, false,
                            shell::pointer_file_path(location_record()),
                            [&] { save_data_location_setting(target); });
    active = target;
    fs::create_directories(active / ATTACHMENTS_FOLDER_NAME);
    return true;
}

bool restore_default_data_location(fs::path& active, const Clock& clock) {
    const fs::path target = default_data_dir();
    if (shell::same_path(active, target)) {
        // Already in the default folder, but a pointer file may still exist, so it is removed.
        save_data_location_setting(std::nullopt);
        return false;
    }
    fs::create_directories(target);
    // The copy below is told to overwrite the data file, so the one in the default folder is
    // backed up first.
    backup_data_file_in_folder(target, now_of(clock));
    shell::copy_data_folder(location_record(), active, target, true,
                            shell::pointer_file_path(location_record()),
                            [] { save_data_location_setting(std::nullopt); });
    active = target;
    fs::create_directories(active / ATTACHMENTS_FOLDER_NAME);
    return true;
}

}  // namespace quilmo::notes
