/*
 * Writes, lists and prunes a document's text backups, and keeps its recent-file entry and cursor
 * position in the JSON settings. Backup folders and per-document settings are both found through
 * the document's key, so a changed path means a changed key, and the move function carries the
 * information over. Modification time, not the stamp in the file name, decides a backup's age, its
 * label and whether it is pruned. The settings functions replace values of the wrong JSON type or
 * pass over them, and change only the object in memory; writing it to disk is left to the caller.
 */
#include "word/window/document_backups.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/files.h"
#include "word/engine/data_folder.h"
#include "word/engine/docx_reader.h"
#include "word/engine/text_utilities.h"

namespace quilmo::word {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

// localtime_r fills the caller's own struct, whereas localtime would return a shared buffer that
// another call can overwrite.
std::tm local_tm(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

// A file whose time cannot be read gets the clock's epoch, so it sorts as very old instead of
// stopping the listing.
std::chrono::system_clock::time_point file_time(const fs::path& file) {
    std::error_code error;
    const auto written = fs::last_write_time(file, error);
    if (error) return {};
    return std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        std::chrono::file_clock::to_sys(written));
}

/// The folder's .txt files, newest first.
std::vector<std::pair<std::chrono::system_clock::time_point, fs::path>> backups_newest_first(
    const fs::path& folder) {
    std::vector<std::pair<std::chrono::system_clock::time_point, fs::path>> files;
    std::error_code error;
    // The error_code forms do not throw: a missing folder gives an empty list, and a failure
    // midway ends the loop with the files found so far.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code kind_error;
        // Uses its own error variable, so one unreadable entry is skipped without ending the loop.
        // The extension is compared exactly, so ".TXT" does not count.
        if (!it->is_regular_file(kind_error) || it->path().extension() != ".txt") continue;
        files.emplace_back(file_time(it->path()), it->path());
    }
    // Equal times keep a fixed order: the later stamp in the name counts as newer.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first > b.first;
        return a.second.filename() > b.second.filename();
    });
    return files;
}

}  // namespace

fs::path backup_folder(const fs::path& data_folder, const std::optional<fs::path>& document_path) {
    return data_folder / BACKUPS_FOLDER_NAME / document_key(document_path);
}

std::string backup_stamp(std::chrono::system_clock::time_point when) {
    const std::tm local = local_tm(when);
    // Keeps only the part below one second: 1.25 seconds after the epoch leaves 250000. Before
    // 1970 the remainder is negative, and the + 1000000 and % further down turn -250000 into
    // 750000, so no minus sign enters the file name.
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch()) %
        std::chrono::seconds(1);
    char text[40];
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d-%06lld", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<long long>((micros.count() + 1000000) % 1000000));
    return text;
}

fs::path write_document_backup(const fs::path& data_folder,
                               const std::optional<fs::path>& document_path,
                               const std::string& text,
                               std::chrono::system_clock::time_point when) {
    const fs::path folder = backup_folder(data_folder, document_path);
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) throw base::FileError("Could not make the backup folder", folder, error);
    const std::string stem = backup_file_stem(document_path);
    fs::path file = folder / (stem + "." + backup_stamp(when) + ".txt");
    // Two backups within one microsecond (or a clock set back) must not share a file.
    for (int extra = 2; fs::exists(file, error); ++extra)
        file = folder / (stem + "." + backup_stamp(when) + "-" + std::to_string(extra) + ".txt");
    write_text_file(file, text);
    // Listed after the write, so the new file counts towards the limit. With 52 files, indexes 50
    // and 51 are removed.
    const auto files = backups_newest_first(folder);
    for (std::size_t i = BACKUPS_KEPT; i < files.size(); ++i) {
        std::error_code ignored;
        fs::remove(files[i].second, ignored);
    }
    return file;
}

std::string backup_label(std::chrono::system_clock::time_point when) {
    static constexpr std::array<const char*, 12> months = {
        "January", "February", "March",     "April",   "May",      "June",
        "July",    "August",   "September", "October", "November", "December"};
    const std::tm local = local_tm(when);
    // Twelve-hour clock: 0 and 12 both show as 12, and 13 shows as 1. AM or PM comes from the full
    // hour.
    const int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
    char text[64];
    std::snprintf(text, sizeof text, "%s %d %d %d:%02d:%02d %s", months[local.tm_mon],
                  local.tm_mday, local.tm_year + 1900, hour, local.tm_min, local.tm_sec,
                  local.tm_hour < 12 ? "AM" : "PM");
    return text;
}

std::vector<std::pair<std::string, fs::path>> document_backup_choices(
    const fs::path& data_folder, const std::optional<fs::path>& document_path) {
    std::vector<std::pair<std::string, fs::path>> choices;
    for (const auto& [when, file] :
         backups_newest_first(backup_folder(data_folder, document_path))) {
        // Still needed although writing prunes, since a file that could not be deleted can leave
        // more than 50 in the folder.
        if (choices.size() == BACKUPS_KEPT) break;
        choices.emplace_back(backup_label(when), file);
    }
    return choices;
}

std::string saved_document_text(const fs::path& path) {
    std::string suffix = path.extension().string();
    // Lower-cases the suffix so that ".DOCX" also goes to the DOCX reader. The unsigned char
    // parameter matters, because std::tolower is undefined for negative values.
    std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (suffix == ".docx" || suffix == ".docm") return read_docx_document(path);
    return read_text_file(path);
}

void put_recent_file(ordered_json& settings, const fs::path& path) {
    if (!settings.is_object()) settings = ordered_json::object();
    const std::string text = path.string();
    // Builds a new array with the path in front, dropping entries that equal it or are not
    // strings. Putting "a" into ["b", "a", "c"] gives ["a", "b", "c"], and a limit of 2 cuts that
    // to ["a", "b"].
    ordered_json kept = ordered_json::array();
    kept.push_back(text);
    const auto recent = settings.find("recent_files");
    if (recent != settings.end() && recent->is_array())
        for (const auto& entry : *recent)
            if (entry.is_string() && entry.get<std::string>() != text) kept.push_back(entry);
    const auto limit = static_cast<std::size_t>(recent_file_limit(settings));
    if (kept.size() > limit)
        kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(limit), kept.end());
    settings["recent_files"] = std::move(kept);
}

void store_cursor_position(ordered_json& settings, const std::optional<fs::path>& document_path,
                           long position) {
    if (!settings.is_object()) settings = ordered_json::object();
    const std::string key = document_key(document_path);
    // Indexing a missing name creates a null, which is not an object, so absent maps and maps of
    // the wrong type are both replaced by an empty one.
    for (const char* map : {"cursor_positions", "position_formats"})
        if (!settings[map].is_object()) settings[map] = ordered_json::object();
    settings["cursor_positions"][key] = std::max(0L, position);
    settings["position_formats"][key] = "text";
}

long stored_cursor_position(const ordered_json& settings,
                            const std::optional<fs::path>& document_path, long length) {
    if (!settings.is_object()) return 0;
    const auto restore = settings.find("restore_last_position");
    // Only an explicit false turns restoring off; a missing or non-boolean value leaves it on.
    if (restore != settings.end() && restore->is_boolean() && !restore->get<bool>()) return 0;
    const auto positions = settings.find("cursor_positions");
    if (positions == settings.end() || !positions->is_object()) return 0;
    const auto stored = positions->find(document_key(document_path));
    if (stored == positions->end() || !stored->is_number()) return 0;
    // The text may have shrunk since the position was stored: 500 in a text of length 120 gives
    // 120. The inner max keeps the upper bound from falling below 0, which std::clamp requires.
    return std::clamp(stored->get<long>(), 0L, std::max(0L, length));
}

bool has_document_information(const ordered_json& settings, const fs::path& data_folder,
                              const fs::path& path) {
    const std::string key = document_key(path);
    if (settings.is_object())
        for (const char* map : DOCUMENT_INFORMATION_MAPS) {
            const auto found = settings.find(map);
            if (found != settings.end() && found->is_object() && found->contains(key)) return true;
        }
    std::error_code error;
    return fs::is_directory(backup_folder(data_folder, path), error);
}

bool move_document_information(ordered_json& settings, const fs::path& data_folder,
                               const fs::path& old_path, const fs::path& new_path) {
    const std::string old_key = document_key(old_path);
    const std::string new_key = document_key(new_path);
    // With equal keys, the erase below would remove the very entry just written.
    if (old_key == new_key) return false;
    if (!settings.is_object()) settings = ordered_json::object();
    bool moved = false;
    for (const char* map : DOCUMENT_INFORMATION_MAPS) {
        const auto found = settings.find(map);
        if (found == settings.end() || !found->is_object() || !found->contains(old_key)) continue;
        (*found)[new_key] = std::move((*found)[old_key]);
        found->erase(old_key);
        moved = true;
    }
    const fs::path old_folder = backup_folder(data_folder, old_path);
    const fs::path new_folder = backup_folder(data_folder, new_path);
    std::error_code error;
    if (fs::is_directory(old_folder, error)) {
        if (fs::is_directory(new_folder, error)) {
            for (fs::directory_iterator it(old_folder, error), end; !error && it != end;
                 it.increment(error)) {
                const fs::path target = new_folder / it->path().filename();
                std::error_code copy_error;
                if (fs::exists(target, copy_error) || copy_error) continue;
                if (!fs::copy_file(it->path(), target, copy_error) || copy_error) continue;
                // A copied file gets a fresh modification time. Without putting the old one back,
                // a merged backup would be listed under the moment of the move and sort as new.
                const auto written = fs::last_write_time(it->path(), copy_error);
                if (!copy_error) fs::last_write_time(target, written, copy_error);
            }
            std::error_code ignored;
            fs::remove_all(old_folder, ignored);
        } else {
            // With no folder under the new key, a rename moves the backups in one step and leaves
            // their file times alone.
            fs::rename(old_folder, new_folder, error);
            if (error)
                throw std::runtime_error("The backups could not be moved: " + error.message());
        }
        moved = true;
    }
    if (!moved) return false;
    // Both paths are taken out first, then put_recent_file adds the new one in front and applies
    // the limit, so ["x", old, "y"] becomes [new, "x", "y"].
    ordered_json kept = ordered_json::array();
    const auto recent = settings.find("recent_files");
    if (recent != settings.end() && recent->is_array())
        for (const auto& entry : *recent)
            if (entry.is_string() && entry.get<std::string>() != old_path.string() &&
                entry.get<std::string>() != new_path.string())
                kept.push_back(entry);
    settings["recent_files"] = std::move(kept);
    put_recent_file(settings, new_path);
    return true;
}

}  // namespace quilmo::word
