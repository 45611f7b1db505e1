/*
 * Keeps dated copies of the critical settings files and puts them back. create_settings_backup
 * checks the live files, skips a copy equal to the newest one, writes folder and manifest, and
 * then prunes. It relies on list_settings_backups giving the newest first, as does pruning.
 * Restoring checks both files of a backup before it touches the live ones. The order of
 * CRITICAL_SETTINGS_FILES matters throughout: the first must hold a JSON array, the second an
 * object.
 */
#include "social/core/settings_backups.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "base/digest.h"
#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "social/core/date_wording.h"
#include "social/core/storage.h"

namespace fs = std::filesystem;
using WallTime = std::chrono::system_clock;

namespace quilmo::social {

namespace {

fs::path settings_folder(const fs::path& data_folder) { return data_folder / "Settings"; }

// A file's JSON as it is, without setting anything aside: backups only look.
std::optional<nlohmann::ordered_json> peek_json(const fs::path& file) {
    // A file that cannot be read, is not UTF-8 or does not parse gives no value, so one bad
    // manifest does not stop the listing.
    try {
        const std::string bytes = base::read_file_bytes(file);
        if (!base::is_valid_utf8(bytes)) return std::nullopt;
        return base::parse_json(bytes, base::BomPolicy::Reject);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<WallTime::time_point> parse_local(const std::string& text, const char* format) {
    std::tm tm{};
    const char* end = ::strptime(text.c_str(), format, &tm);
    // strptime returns where it stopped reading, and whatever is left there decides below. After
    // the seconds ".250" is accepted and dropped, while "Z", an offset or a lone "." makes the
    // text invalid.
    if (!end) return std::nullopt;
    std::string rest = end;
    // Fractions of a second may follow the seconds.
    if (!rest.empty() && rest[0] == '.' && rest.size() > 1 &&
        rest.find_first_not_of("0123456789", 1) == std::string::npos)
        rest.clear();
    if (!rest.empty()) return std::nullopt;
    // tm counts years from 1900 and months from 0, hence the two corrections.
    return local_time_point(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                            tm.tm_sec);
}

bool holds_both_files(const fs::path& backup) {
    std::error_code ec;
    // The error_code form does not throw; a file that cannot be checked counts as missing.
    for (const char* name : CRITICAL_SETTINGS_FILES)
        if (!fs::is_regular_file(backup / name, ec)) return false;
    return true;
}

}  // namespace

fs::path settings_backup_root(const fs::path& data_folder) {
    return settings_folder(data_folder) / "Backups";
}

std::vector<std::pair<std::string, fs::path>> critical_settings_paths(const fs::path& data_folder) {
    std::vector<std::pair<std::string, fs::path>> paths;
    for (const char* name : CRITICAL_SETTINGS_FILES)
        paths.emplace_back(name, settings_folder(data_folder) / name);
    return paths;
}

bool settings_files_are_valid(const fs::path& data_folder) {
    const auto paths = critical_settings_paths(data_folder);
    // Index 0 is the accounts file and 1 the settings file, which ties this check to the order of
    // CRITICAL_SETTINGS_FILES.
    const auto accounts = peek_json(paths[0].second);
    const auto settings = peek_json(paths[1].second);
    return accounts && accounts->is_array() && settings && settings->is_object();
}

std::string settings_backup_hash(const fs::path& data_folder) {
    std::string input;
    for (const auto& [name, path] : critical_settings_paths(data_folder)) {
        input += name;
        // The zero bytes mark where a name and its contents end, so bytes shifted from one part to
        // the next change the hash. File times do not enter it.
        input += '\0';
        input += base::read_file_bytes(path);
        input += '\0';
    }
    return base::sha256_hex(input);
}

std::string readable_backup_label(WallTime::time_point created_at) {
    const std::time_t t = WallTime::to_time_t(created_at);
    std::tm tm{};
    localtime_r(&t, &tm);
    // Hours 0 and 12 both read as 12, and 13 reads as 1.
    const int hour12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
    char text[128];
    std::snprintf(text, sizeof text, "%s %02d %04d, %02d:%02d %s",
                  locale_month_name(tm.tm_mon + 1).c_str(), tm.tm_mday, tm.tm_year + 1900, hour12,
                  tm.tm_min, locale_day_period(tm.tm_hour >= 12).c_str());
    // Every blank followed by a zero loses that zero.
    std::string label = text;
    // Day and hour follow a blank and lose their zero, while minutes follow a colon and keep it:
    // "05 ..., 09:07" becomes "5 ..., 9:07".
    for (size_t at = label.find(" 0"); at != std::string::npos; at = label.find(" 0", at + 1))
        label.erase(at + 1, 1);
    return label;
}

fs::path backup_manifest_path(const fs::path& backup_dir) { return backup_dir / "manifest.json"; }

std::optional<WallTime::time_point> backup_created_datetime(const fs::path& backup_dir) {
    // The manifest goes first. If it is missing, unreadable or has no usable date, the folder name
    // is tried.
    if (const auto manifest = peek_json(backup_manifest_path(backup_dir));
        manifest && manifest->is_object()) {
        const auto it = manifest->find("created_at");
        if (it != manifest->end() && it->is_string())
            if (auto when = parse_local(it->get<std::string>(), "%Y-%m-%dT%H:%M:%S")) return when;
    }
    const std::string name = backup_dir.filename().string();
    // Eight digits, a hyphen and six digits make 15 characters. A folder name with anything added
    // is not read as a date and depends on its manifest.
    if (name.size() == 15) return parse_local(name, "%Y%m%d-%H%M%S");
    return std::nullopt;
}

std::vector<SettingsBackupEntry> list_settings_backups(const fs::path& data_folder) {
    std::vector<SettingsBackupEntry> entries;
    const fs::path root = settings_backup_root(data_folder);
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return entries;
    for (const auto& item : fs::directory_iterator(root, ec)) {
        // Folders that lack a file or a date are passed over, so they are neither offered nor
        // pruned.
        if (!item.is_directory(ec) || !holds_both_files(item.path())) continue;
        const auto created = backup_created_datetime(item.path());
        if (!created) continue;
        std::string label;
        if (const auto manifest = peek_json(backup_manifest_path(item.path()));
            manifest && manifest->is_object()) {
            const auto it = manifest->find("label");
            if (it != manifest->end() && it->is_string()) label = it->get<std::string>();
        }
        if (label.empty()) label = readable_backup_label(*created);
        entries.push_back({item.path(), *created, label});
    }
    // Newest first, which create_settings_backup and prune_settings_backups depend on. Equal times
    // are ordered by folder name, descending, so the result does not hang on the order the
    // directory is read in.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const SettingsBackupEntry& a, const SettingsBackupEntry& b) {
                         if (a.created != b.created) return a.created > b.created;
                         return a.path.filename() > b.path.filename();
                     });
    return entries;
}

void prune_settings_backups(const fs::path& data_folder, const fs::path& keep) {
    const auto entries = list_settings_backups(data_folder);
    int kept = 0;
    for (const auto& entry : entries) {
        // The protected backup stays even when it is too old, and it counts as kept. With a
        // retention of 3 and the fifth newest protected, the first three and the fifth stay and
        // the fourth goes.
        const bool protected_one = !keep.empty() && same_path(entry.path, keep);
        if (kept < SETTINGS_BACKUP_RETENTION || protected_one) {
            ++kept;
            continue;
        }
        std::error_code ec;
        fs::remove_all(entry.path, ec);  // one that will not go is left; the next is tried
    }
}

std::optional<fs::path> create_settings_backup(const fs::path& data_folder,
                                               WallTime::time_point now, const fs::path& keep) {
    // Damaged or missing live files are not backed up, so they cannot push good backups out
    // through pruning.
    if (!settings_files_are_valid(data_folder)) return std::nullopt;
    const fs::path root = settings_backup_root(data_folder);
    fs::create_directories(root);
    const std::string hash = settings_backup_hash(data_folder);
    const auto entries = list_settings_backups(data_folder);
    // Only the newest backup is compared. Settings that return to an older state are therefore
    // saved again.
    if (!entries.empty()) {
        const auto manifest = peek_json(backup_manifest_path(entries.front().path));
        if (manifest && manifest->is_object() && manifest->value("hash", std::string()) == hash)
            return std::nullopt;
    }
    // Two backups within the same second would want the same folder name, so a free one is looked
    // for.
    const fs::path folder = base::first_free_path(root / local_time_format(now, "%Y%m%d-%H%M%S"));
    fs::create_directory(folder);
    for (const auto& [name, path] : critical_settings_paths(data_folder))
        base::copy_file_keeping_times(path, folder / name);
    nlohmann::ordered_json manifest = nlohmann::ordered_json::object();
    manifest["created_at"] = local_time_format(now, "%Y-%m-%dT%H:%M:%S");
    manifest["label"] = readable_backup_label(now);
    manifest["files"] = nlohmann::ordered_json::array({"accounts.json", "settings.json"});
    manifest["hash"] = hash;
    save_json(backup_manifest_path(folder), manifest);
    // Pruning comes last: the new backup is counted, and if an earlier step throws, no old one has
    // been removed.
    prune_settings_backups(data_folder, keep);
    return folder;
}

void restore_settings_backup_files(const fs::path& backup_dir, const fs::path& data_folder) {
    const fs::path settings = settings_folder(data_folder);
    fs::create_directories(settings);
    // Both files are read and checked before the first live file changes, so an invalid backup
    // throws with the settings untouched.
    std::vector<nlohmann::ordered_json> values;
    for (const char* name : CRITICAL_SETTINGS_FILES) {
        const fs::path file = backup_dir / name;
        std::error_code ec;
        if (!fs::is_regular_file(file, ec))
            throw std::runtime_error("The backup file was not found: " + file.string());
        const std::string bytes = base::read_file_bytes(file);
        if (!base::is_valid_utf8(bytes))
            throw std::runtime_error(file.filename().string() + " of the backup is not UTF-8.");
        values.push_back(base::parse_json(bytes, base::BomPolicy::Reject));
    }
    if (!values[0].is_array() || !values[1].is_object())
        throw std::runtime_error("The selected backup is not valid.");
    for (const char* name : CRITICAL_SETTINGS_FILES) {
        // The copy is made beside the target and then renamed over it, so the rename stays within
        // one folder and a copy that fails leaves the live file as it was. The random suffix
        // avoids clashes between names.
        fs::path temp = settings / name;
        temp += ".restore-" + base::uuid4_hex();
        base::copy_file_keeping_times(backup_dir / name, temp);
        fs::rename(temp, settings / name);
    }
}

// Just answers the question and records nothing. The first attempt and forced ones pass; later
// ones pass once the full interval is over, measured on a steady clock that changes to the system
// time do not move.
bool SettingsBackupSchedule::should_attempt(bool forced,
                                            std::chrono::steady_clock::time_point now) const {
    if (forced || !last_) return true;
    return now - *last_ >= std::chrono::seconds(SETTINGS_BACKUP_MIN_INTERVAL_SECONDS);
}

// Reads loosely typed settings: booleans as they are, numbers as true unless zero, and words after
// trimming and lowering, so " Yes " is true. An empty string is false, not the fallback. Unknown
// words, null, lists and objects give the fallback.
bool setting_bool(const nlohmann::ordered_json& settings, std::string_view key, bool fallback) {
    if (!settings.is_object()) return fallback;
    const auto it = settings.find(std::string(key));
    if (it == settings.end()) return fallback;
    if (it->is_boolean()) return it->get<bool>();
    if (it->is_number()) return it->get<double>() != 0.0;
    if (it->is_string()) {
        const std::string word = base::to_lower_ascii(base::python_strip(it->get<std::string>()));
        for (const char* yes : {"1", "on", "yes", "true", "checked"})
            if (word == yes) return true;
        for (const char* no : {"", "0", "no", "off", "false", "unchecked"})
            if (word == no) return false;
    }
    return fallback;
}

}  // namespace quilmo::social
