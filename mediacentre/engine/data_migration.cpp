/*
 * Copies a data folder to a new place without losing what is already there. migrate_data_location
 * decides whether to copy at all, copy_data_folder checks that the two folders can be used
 * together, and copy_tree does the work file by file. Where a file is to be replaced,
 * backup_existing_path first renames the old one, so the copy is written to a free name.
 */
#include "mediacentre/engine/data_migration.h"

#include <ctime>

#include <quilmo/platform/paths.h>
#include <quilmo/platform/shell_files.h>

#include "base/files.h"
#include "mediacentre/engine/data_paths.h"

namespace quilmo::media {
namespace fs = std::filesystem;
namespace {

std::string backup_stamp(std::chrono::system_clock::time_point now) {
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%d-%H%M%S", &tm);
    return buffer;
}

// Looks at the link itself, so a link whose target is gone still counts as a taken name.
bool exists_or_link(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// Compares resolved paths part by part; a folder does not count as inside itself.
bool is_inside(const fs::path& inner, const fs::path& outer) {
    const fs::path a = fs::weakly_canonical(fs::absolute(inner));
    const fs::path b = fs::weakly_canonical(fs::absolute(outer));
    auto [end_b, end_a] = std::mismatch(b.begin(), b.end(), a.begin(), a.end());
    return end_b == b.end() && end_a != a.end();
}

void copy_file_with_attributes(const fs::path& from, const fs::path& to) {
    base::copy_file_keeping_times(from, to);
    fs::permissions(to, fs::status(from).permissions(), fs::perm_options::replace);
}

void copy_tree(const fs::path& source, const fs::path& destination, bool overwrite, bool skip_pointer) {
    fs::create_directories(destination);
    for (const auto& entry : fs::directory_iterator(source)) {
        const fs::path name = entry.path().filename();
        const fs::path target = destination / name;
        if (skip_pointer && name == DATA_LOCATION_POINTER_FILE_NAME) continue;
        // These tests follow links, so linked folders and files are copied as real ones, and a
        // link without a target is left out.
        if (entry.is_directory()) {
            // The pointer file is left out only at the top level; a file of the same name deeper
            // down is copied.
            copy_tree(entry.path(), target, overwrite, false);
        } else if (entry.is_regular_file()) {
            if (exists_or_link(target)) {
                if (!overwrite) continue;
                backup_existing_path(target);
            }
            copy_file_with_attributes(entry.path(), target);
        }
        // Sockets, pipes and devices are not data; copying a pipe would block.
    }
}

}  // namespace

void backup_existing_path(const fs::path& path, std::chrono::system_clock::time_point now) {
    if (!exists_or_link(path)) return;
    const fs::path wanted = base::dated_backup_path(path, backup_stamp(now));
    // A name taken between the look and the rename is skipped, never replaced.
    while (!platform::rename_no_replace(path, base::first_free_path(wanted))) {
    }
}

void backup_existing_path(const fs::path& path) { backup_existing_path(path, std::chrono::system_clock::now()); }

void copy_data_folder(const fs::path& source, const fs::path& destination, bool overwrite) {
    if (!fs::exists(source)) {
        fs::create_directories(destination);
        return;
    }
    // Checked before anything is created, since the walk could otherwise meet its own output.
    if (is_inside(destination, source))
        throw DataMigrationError("The new data folder is inside the current data folder: " + destination.string());
    const bool from_default = platform::same_path(source, default_user_data_dir());
    copy_tree(source, destination, overwrite, from_default);
}

void migrate_data_location(const fs::path& source, const fs::path& destination, bool overwrite) {
    if (platform::same_path(source, destination)) return;
    // A settings.json at the destination means that data is already there, which is then used as
    // it stands.
    if (overwrite || !exists_or_link(destination / "settings.json")) {
        copy_data_folder(source, destination, overwrite);
        return;
    }
    fs::create_directories(destination);
}

}  // namespace quilmo::media
