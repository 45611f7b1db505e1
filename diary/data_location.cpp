/*
 * Decides which folder holds the diary's data and carries out a move to another one. The work on
 * disk is mostly left to the shell functions, each called with the diary's own variant. A user's
 * choice enters through apply_data_location_choice, which cleans the typed text, asks for
 * confirmation and then either restores the default folder or changes to a new one. In both cases
 * the files are copied and the pointer file is updated by a callback handed to that copy.
 */
#include "diary/data_location.h"

#include "base/text.h"
#include "diary/variant.h"
#include "shell/data_location.h"

namespace quilmo::diary {

namespace fs = std::filesystem;

namespace {

const shell::DataLocationVariant& location_variant() {
    return quilmo_diary_variant().data_location;
}

}  // namespace

// The size check leaves a lone quote character as it is, and quotes that differ at the two ends
// stay too. Spaces just inside the removed pair are trimmed as well.
std::string clean_path_text(std::string_view text) {
    std::string out = base::trim(text);
    if (out.size() >= 2 && out.front() == out.back() && (out.front() == '"' || out.front() == '\''))
        out = base::trim(std::string_view(out).substr(1, out.size() - 2));
    return out;
}

std::optional<fs::path> clean_location_path(std::string_view text) {
    // Tested before the path is built, so blank text, or a pair of quotes with nothing in it,
    // doesn't become the working folder through fs::absolute.
    if (clean_path_text(text).empty()) return std::nullopt;
    fs::path p = shell::clean_typed_path(location_variant(), text);
    // Made absolute here, so the folder stored is the one meant wherever the
    // program is started from next time.
    if (!p.is_absolute()) p = fs::absolute(p).lexically_normal();
    return p;
}

fs::path default_data_dir() { return shell::default_data_folder(location_variant()); }

fs::path data_location_settings_file() { return shell::pointer_file_path(location_variant()); }

// Nothing means the default folder applies. A stored folder goes through the same cleaning as
// typed text, and one that turns out blank also counts as unset.
std::optional<fs::path> load_data_location_setting() {
    const shell::DataLocation location = shell::read_location(location_variant());
    if (!location.is_custom) return std::nullopt;
    if (auto cleaned = clean_location_path(location.folder.string())) return cleaned;
    return std::nullopt;
}

void save_data_location_setting(const std::optional<fs::path>& folder) {
    // The pointer file lives in the default folder, so that folder must exist even when the data
    // goes elsewhere. Removing a pointer that isn't there is no error.
    fs::create_directories(default_data_dir());
    if (!folder) {
        fs::remove(data_location_settings_file());
        return;
    }
    shell::save_location(location_variant(), *folder);
}

std::string current_data_location_text(const fs::path& data_file) {
    return data_file.parent_path().string();
}

fs::path calendar_data_dir_for_base_location(const fs::path& folder) {
    return shell::resolve_final_data_folder(location_variant(), folder);
}

bool paths_match(const fs::path& a, const fs::path& b) { return shell::same_path(a, b); }

std::optional<fs::path> backup_data_file_in_folder(const fs::path& folder) {
    return shell::backup_data_file_in_folder(location_variant(), folder);
}

void copy_data_folder_contents(const fs::path& source, const fs::path& target, bool overwrite) {
    shell::copy_data_folder(location_variant(), source, target, overwrite);
}

// When the diary is already in the default folder there is nothing to copy, and only the pointer
// is deleted.
fs::path restore_default_data_location(const fs::path& current) {
    const fs::path target = default_data_dir();
    if (!paths_match(current, target)) {
        fs::create_directories(target);
        // Has to run before the copy, which is told to overwrite and can replace a diary file
        // already in the default folder.
        backup_data_file_in_folder(target);
        // The pointer goes within the move's journal: a kill undoes both or neither.
        shell::copy_data_folder(location_variant(), current, target, true,
                                data_location_settings_file(),
                                [] { save_data_location_setting(std::nullopt); });
    } else {
        save_data_location_setting(std::nullopt);
    }
    return target;
}

// Unlike a restore, this copies without overwriting, so files already in the target are kept. The
// current folder is created first so that the copy has a source even if nothing was saved yet.
std::optional<fs::path> change_data_location(const fs::path& current, const fs::path& target) {
    if (paths_match(current, target)) return std::nullopt;
    fs::create_directories(current);
    shell::copy_data_folder(location_variant(), current, target, false,
                            data_location_settings_file(),
                            [&] { save_data_location_setting(target); });
    return target;
}

std::optional<fs::path> apply_data_location_choice(const fs::path& current_data_file,
                                                   std::string_view typed_location,
                                                   bool restore_default, const Confirm& confirm) {
    // Checked before restore_default is looked at, so an empty location throws even when the
    // default was asked for.
    const auto typed = clean_location_path(typed_location);
    if (!typed) throw LocationError("Data location is empty.");
    const fs::path current = current_data_file.parent_path();
    const fs::path fallback = default_data_dir();
    // Typing the default folder while the data is elsewhere counts as a restore. If the data is
    // already there, the comparison with the current folder below ends the call with no change.
    if (restore_default || (paths_match(*typed, fallback) && !paths_match(current, fallback))) {
        if (!confirm("Restore the diary data location to " + fallback.string() +
                     "? Current data from the previous location will be copied there first."))
            return std::nullopt;
        return restore_default_data_location(current);
    }
    if (paths_match(*typed, current)) return std::nullopt;
    const fs::path target = calendar_data_dir_for_base_location(*typed);
    // The folder derived from the typed one can be the current folder even though the typed one
    // was not, so the comparison is made again before asking.
    if (paths_match(target, current)) return std::nullopt;
    if (!confirm("Use " + target.string() +
                 " as the diary data location? If no diary file exists there, the current data "
                 "will be copied first."))
        return std::nullopt;
    // A target that resolves to the default folder goes through the restore, which deletes the
    // pointer rather than writing one that names the default.
    if (paths_match(target, fallback)) return restore_default_data_location(current);
    return change_data_location(current, target);
}

}  // namespace quilmo::diary
