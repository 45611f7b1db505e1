/*
 * Copies the three JAWS settings folders to a backup below the selected data root, and puts them
 * back. The live folders are worked out from the path in a version text file, and each copy by
 * copy_tree_replace is then compared with its source by verify_tree_copied. Backup and restore
 * both run inside run_jaws_action, which turns an exception into a spoken phrase and an error
 * message, so the helpers just throw. Restore looks for the restart file only after all the
 * folders are back.
 */
#include "utilities/quilmo_data_manager/jaws_settings.h"

#include <stdexcept>
#include <system_error>

#include <quilmo/platform/paths.h>
#include <quilmo/platform/processes.h>

#include "base/files.h"
#include "base/text.h"

namespace fs = std::filesystem;

namespace quilmo::datamanager {

namespace {

// Tried in this order, so a path that contains two of these years takes the newer one.
constexpr std::array<const char*, 4> RESTART_YEARS = {"2026", "2025", "2024", "2023"};

}  // namespace

std::string read_trimmed_text_file(const fs::path& file) {
    std::string text = base::read_file_bytes(file);
    // The mark has to go before the text is split into path parts, or it would stay attached to
    // the first one.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    return base::trim(text);
}

fs::path read_jaws_settings_path() {
    const fs::path file = platform::map_windows_path(JAWS_VERSION_FILE);
    std::error_code ec;
    if (!fs::exists(file, ec)) throw std::runtime_error(file.string() + " does not exist.");
    const std::string text = read_trimmed_text_file(file);
    if (text.empty())
        throw std::runtime_error(file.string() + " does not contain a JAWS settings path.");
    // Each of the three names must be a whole part of the path, in any letter case and any order.
    // A path with \Freedom Scientific\JAWS\2025\Settings\enu passes; one with JAWS2025 as a single
    // part does not.
    bool freedom = false, jaws = false, settings = false;
    for (const std::string& part : base::split(base::replace_all(text, "\\", "/"), '/')) {
        freedom = freedom || base::iequals_ascii(part, "freedom scientific");
        jaws = jaws || base::iequals_ascii(part, "jaws");
        settings = settings || base::iequals_ascii(part, "settings");
    }
    if (!freedom || !jaws || !settings)
        throw std::runtime_error("The JAWS settings path does not look valid: " + text);
    return platform::map_windows_path(base::replace_all(text, "\\", "/"));
}

std::array<fs::path, 3> jaws_settings_folders(const fs::path& enu) {
    const fs::path parent = enu.parent_path();
    // The order must match JAWS_SETTINGS_FOLDERS, because backup and restore pair the two arrays
    // by index. The neighbours share the parent: .../Settings/enu gives
    // .../Settings/Notifications.
    return {enu, parent / JAWS_SETTINGS_FOLDERS[1], parent / JAWS_SETTINGS_FOLDERS[2]};
}

fs::path jaws_backup_root(const fs::path& root) { return root / JAWS_SETTINGS_BACKUP_FOLDER; }

// Files that exist only in the destination stay there. Callers that want an exact copy move the
// old folder away first.
void copy_tree_replace(const fs::path& source, const fs::path& destination) {
    std::error_code ec;
    if (!fs::exists(source, ec)) throw std::runtime_error(source.string() + " does not exist.");
    fs::create_directories(destination);
    for (auto it = fs::recursive_directory_iterator(source);
         it != fs::recursive_directory_iterator(); ++it) {
        // symlink_status does not follow links, so a link is neither a folder nor a regular file
        // here and is not copied. verify_tree_copied uses the same test and so does not miss it.
        const fs::file_status status = it->symlink_status();
        // The part below the source is kept: with source /a/enu, the entry /a/enu/x/y.ini goes to
        // x/y.ini in the destination.
        const fs::path target = destination / it->path().lexically_relative(source);
        if (fs::is_directory(status)) {
            fs::create_directories(target);
        } else if (fs::is_regular_file(status)) {
            fs::create_directories(target.parent_path());
            base::StagedCopy copy(it->path(), target);
            copy.place();
        }
    }
}

// Walks the source only, so extra files in the destination do not count as a difference.
void verify_tree_copied(const fs::path& source, const fs::path& destination) {
    for (auto it = fs::recursive_directory_iterator(source);
         it != fs::recursive_directory_iterator(); ++it) {
        const fs::file_status status = it->symlink_status();
        const fs::path target = destination / it->path().lexically_relative(source);
        std::error_code ec;
        if (fs::is_directory(status)) {
            if (!fs::is_directory(target, ec))
                throw std::runtime_error("Folder was not restored: " + target.string());
        } else if (fs::is_regular_file(status)) {
            if (!fs::is_regular_file(target, ec))
                throw std::runtime_error("File was not restored: " + target.string());
            // A comparison that throws, for example on an unreadable file, leaves this false and
            // is reported as a failed check that names the file.
            bool same = false;
            try {
                same = base::same_file_contents(it->path(), target);
            } catch (const std::exception&) {
            }
            if (!same)
                throw std::runtime_error("File did not verify after restore: " + target.string());
        }
    }
}

std::optional<fs::path> restart_batch_for_jaws_path(const fs::path& enu) {
    const std::string text = enu.string();
    for (const char* year : RESTART_YEARS) {
        // The year may stand anywhere in the path: .../JAWS/2025/Settings/enu leads to
        // restartjaws2025.bat.
        if (text.find(year) == std::string::npos) continue;
        return platform::map_windows_path(base::replace_all(RESTART_BATCH_PATTERN, "{year}", year));
    }
    return std::nullopt;
}

std::optional<fs::path> restart_jaws_after_restore(const fs::path& enu) {
    const std::optional<fs::path> batch = restart_batch_for_jaws_path(enu);
    // A path without a known year is no error; the caller gets nothing back and says so. A known
    // year whose file is absent does throw.
    if (!batch) return std::nullopt;
    std::error_code ec;
    if (!fs::is_regular_file(*batch, ec))
        throw std::runtime_error("JAWS restart file was not found: " + batch->string());
    // Run by itself, as the command interpreter would run it; no one waits for it.
    platform::ChildProcess restart({batch->string()});
    restart.detach();
    return batch;
}

namespace {

void run_jaws_action(ActionHost& host, const char* failure_word, const char* failure_text_,
                     const std::function<void()>& body) {
    // Cancelling returns from the body normally, so it is not announced as a failure.
    try {
        body();
    } catch (const std::exception& error) {
        host.say(failure_word);
        host.error(std::string(failure_text_) + "\n\n" + failure_text(error));
    }
}

// Replaces one live folder with its backup. The live folder is set aside first, not
// emptied, and comes back when the copy or its check fails: a failed restore never
// leaves the screen reader with half its settings.
void restore_one_folder(const fs::path& backup, const fs::path& live, const Clock& clock) {
    std::error_code ec;
    fs::path kept;
    // The link itself is examined, so even a link to nothing is moved out of the way. kept stays
    // empty when there was no live folder, and then there is nothing to bring back on failure.
    if (fs::exists(fs::symlink_status(live, ec))) kept = backup_existing_destination(live, clock);
    try {
        copy_tree_replace(backup, live);
        verify_tree_copied(backup, live);
    } catch (...) {
        if (!kept.empty()) {
            std::error_code ignored;
            // The partial copy must go first, because a rename cannot replace a folder that has
            // files in it.
            fs::remove_all(live, ignored);
            fs::rename(kept, live);
        }
        throw;
    }
}

}  // namespace

void backup_jaws_settings(ActionHost& host, const Clock& clock) {
    run_jaws_action(
        host, "JAWS settings backup failed", "JAWS settings could not be backed up.", [&] {
            const fs::path root = host.selected_quilmo_data_root();
            // Tested before the question is asked, so an unwritable root fails before any earlier
            // backup is moved.
            write_test(root);
            const auto live = jaws_settings_folders(read_jaws_settings_path());
            const fs::path backup = jaws_backup_root(root);
            if (!host.ask("Back up the current JAWS settings folders to:\n\n" + backup.string() +
                              "\n\nThis backs up enu, Notifications, and VoiceProfiles only.",
                          true))
                return host.say("JAWS settings backup cancelled.");
            fs::create_directories(backup);
            for (size_t i = 0; i < live.size(); ++i) {
                const fs::path target = backup / JAWS_SETTINGS_FOLDERS[i];
                std::error_code ec;
                // The earlier backup is set aside instead of copied over; otherwise files since
                // deleted from the live settings would linger in the new backup.
                if (fs::exists(fs::symlink_status(target, ec)))
                    backup_existing_destination(target, clock);
                if (fs::exists(live[i], ec)) {
                    copy_tree_replace(live[i], target);
                    verify_tree_copied(live[i], target);
                } else {
                    // A live folder that does not exist still gets an empty backup folder, since
                    // restore refuses a backup in which one of the three is missing.
                    fs::create_directories(target);
                }
            }
            host.say("JAWS settings backup complete.");
        });
}

void restore_jaws_settings(ActionHost& host, const Clock& clock) {
    run_jaws_action(
        host, "JAWS settings restore failed", "JAWS settings could not be restored.", [&] {
            const fs::path backup = jaws_backup_root(host.selected_quilmo_data_root());
            const fs::path enu = read_jaws_settings_path();
            const auto live = jaws_settings_folders(enu);
            // All the missing names are gathered so that one message can list them, and this
            // happens before any live folder is touched.
            std::vector<std::string> missing;
            for (const char* name : JAWS_SETTINGS_FOLDERS) {
                std::error_code ec;
                if (!fs::is_directory(backup / name, ec)) missing.push_back(name);
            }
            if (!missing.empty())
                throw std::runtime_error("Backup folder is missing: " + base::join(missing, ", "));
            if (!host.ask(
                    "Restore JAWS settings from:\n\n" + backup.string() +
                        "\n\nThe current enu, Notifications, and VoiceProfiles folders will be "
                        "cleared first.",
                    false, true))
                return host.say("JAWS settings restore cancelled.");
            // Each folder is restored on its own. If the second fails, it is put back as it was,
            // the first keeps its restored contents, the third is not touched and no restart is
            // tried.
            for (size_t i = 0; i < live.size(); ++i)
                restore_one_folder(backup / JAWS_SETTINGS_FOLDERS[i], live[i], clock);
            if (const auto batch = restart_jaws_after_restore(enu))
                host.say("JAWS settings restored. Restarting JAWS with " + batch->string() + ".");
            else
                host.say(
                    "JAWS settings restored. No matching JAWS restart file was found for this "
                    "version.");
        });
}

}  // namespace quilmo::datamanager
