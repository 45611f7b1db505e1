/*
 * Keeps the main menu's list as a JSON object of items, a seeded flag and a defaults version.
 * load_and_seed is the full road: the file is read and cleaned, missing defaults are added in
 * memory, and save_merged writes the result together with entries appended to the file in the
 * meantime. Entries count as the same by a key of target and arguments, whatever their names.
 * Loading, saving, appending and merging take a lock file beside the data, and what they call
 * under it does not lock again.
 */
#include "shell/main_menu_file.h"

#include <quilmo/platform/launching.h>
#include <quilmo/platform/paths.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "base/file_lock.h"
#include "base/files.h"
#include "base/text.h"

namespace fs = std::filesystem;

namespace quilmo::shell::main_menu {

namespace {

// The lock has a file of its own because a write replaces the data file by a rename, and a lock on
// the old file would not cover the new one.
fs::path lock_file(const fs::path& path) { return path.string() + ".lock"; }

// A missing field is empty text, while a value of another type is converted: 7 becomes "7".
// Trimming makes a field of blanks count as empty in the later checks.
std::string text_field(const Json& entry, const char* key) {
    return base::trim(entry.contains(key) ? as_text(entry.at(key)) : "");
}

MenuItem entry_item(const Json& entry) {
    return {text_field(entry, "name"), text_field(entry, "target"), text_field(entry, "args"),
            text_field(entry, "confirm")};
}

// `changed` says that the stored value was unusable and 0 stands in for it. A value that converts,
// such as 2.9 to 2, leaves it false and causes no rewrite by itself.
struct Version {
    long long value = 0;
    bool changed = false;
};

// A stored version: nothing, false, 0 and "" are 0, true is 1, numbers are cut
// toward zero, a text holding a whole number converts; anything else is 0 and
// marks the file for rewriting.
Version read_version(const Json& data) {
    if (!data.contains("required_defaults_version")) return {};
    const Json& v = data.at("required_defaults_version");
    if (v.is_null()) return {};
    if (v.is_boolean()) return {v.get<bool>() ? 1 : 0};
    if (v.is_number_integer()) return {v.get<long long>()};
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (std::isfinite(d)) return {static_cast<long long>(std::trunc(d))};
        return {0, true};
    }
    if (v.is_string()) {
        const std::string text = base::trim(v.get<std::string>());
        // Tests the untrimmed text: "" is version 0 with no rewrite, but a text of blanks has no
        // digits and falls through to the last return, which marks the file. A sign alone goes the
        // same way.
        if (v.get<std::string>().empty()) return {};
        size_t start = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
        bool digits = text.size() > start;
        for (size_t i = start; i < text.size(); ++i)
            if (!std::isdigit(static_cast<unsigned char>(text[i]))) digits = false;
        if (digits) {
            // stoll throws when the digits do not fit a long long; the empty catch then leads to
            // the last return, so such a version is 0 and marked as changed.
            try {
                return {std::stoll(text)};
            } catch (...) {
            }
        }
    }
    return {0, true};
}

// Fixes the shape of the stored object. Other top-level members of a loaded file are not carried
// over.
Json list_object(const std::vector<MenuItem>& items, bool seeded, long long version) {
    Json data = Json::object();
    data["items"] = Json::array();
    for (const auto& item : items) data["items"].push_back(item_json(item));
    data["seeded_defaults"] = seeded;
    data["required_defaults_version"] = version;
    return data;
}

// The loading road without the lock: the cleaned object and whether it changed.
std::pair<Json, bool> clean(const fs::path& path, std::string* notice) {
    auto stored = read_object(path, notice);
    // With no object to read there is nothing to clean. `changed` stays false, so load_data writes
    // no empty list in its place.
    if (!stored) return {empty_list_object(), false};
    const Json& file = *stored;
    bool changed = false;
    // A missing list becomes null here and so takes the same road as one of the wrong type: an
    // empty array and a rewrite.
    Json items = file.contains("items") ? file.at("items") : Json();
    if (!items.is_array()) {
        items = Json::array();
        changed = true;
    }
    std::vector<MenuItem> kept;
    std::set<std::string> taken;
    for (const auto& element : items) {
        if (!element.is_object()) {
            changed = true;
            continue;
        }
        MenuItem item = entry_item(element);
        // Done before the duplicate check, because it rewrites target and arguments and with them
        // the key. Two shutdown.exe entries with "/r" and "/r /t 5" both become "/r /t 0", and the
        // second is then dropped.
        PowerResult power = normalise_power_menu_item(item);
        if (!power.item) {
            changed = true;
            continue;
        }
        changed = changed || power.changed;
        item = *power.item;
        // Only an entry that is kept takes its key, so a dropped nameless entry
        // cannot hide a later valid one.
        if (item.name.empty() || item.target.empty()) {
            changed = true;
            continue;
        }
        // The first entry with a key stays, so the order in the file decides which name and
        // confirmation survive.
        if (!taken.insert(item.key()).second) {
            changed = true;
            continue;
        }
        kept.push_back(std::move(item));
    }
    const Version version = read_version(file);
    changed = changed || version.changed;
    const bool seeded = file.contains("seeded_defaults") && truth(file.at("seeded_defaults"));
    return {list_object(kept, seeded, version.value), changed};
}

void write_unlocked(const fs::path& path, const Json& data) { write_sorted_json(path, data); }

// The error_code overload does not throw for a path that cannot be examined; such a path counts as
// absent.
bool file_exists(const std::string& windows_or_local) {
    std::error_code ec;
    return fs::exists(platform::map_windows_path(windows_or_local), ec);
}

}  // namespace

std::string item_key(const std::string& target, const std::string& args) {
    // The zero character keeps the two parts apart. Without it, target "ab" with arguments "c" and
    // target "a" with arguments "bc" would share a key. Only ASCII letters are folded.
    return base::to_lower_ascii(target) + '\0' + base::to_lower_ascii(args);
}

std::string MenuItem::key() const { return item_key(target, args); }

// Works on a raw entry and does not trim, unlike entry_item, so blanks around a target give a
// different key. Anything but an object gives the key of two empty fields.
std::string main_menu_item_key(const Json& entry) {
    auto field = [&](const char* key) {
        return entry.is_object() && entry.contains(key) ? as_text(entry.at(key)) : std::string();
    };
    return item_key(field("target"), field("args"));
}

Json empty_list_object() { return list_object({}, false, 0); }

Json item_json(const MenuItem& item) {
    Json entry = Json::object();
    entry["args"] = item.args;
    entry["confirm"] = item.confirm;
    entry["name"] = item.name;
    entry["target"] = item.target;
    return entry;
}

std::vector<MenuItem> items_of(const Json& data) {
    std::vector<MenuItem> items;
    if (!data.contains("items") || !data.at("items").is_array()) return items;
    for (const auto& entry : data.at("items"))
        if (entry.is_object()) items.push_back(entry_item(entry));
    return items;
}

std::set<std::string> keys_of(const Json& data) {
    std::set<std::string> keys;
    for (const auto& item : items_of(data)) keys.insert(item.key());
    return keys;
}

std::string get_shutdown_executable() {
    std::string windows = base::env("WINDIR");
    // Besides the default folder, this guarantees the non-empty text that front() needs below.
    if (windows.empty()) windows = "C:\\Windows";
    // A folder of this machine (no drive, no backslash) is joined as its paths are.
    const bool posix = windows.find('\\') == std::string::npos && windows.front() == '/';
    if (posix) return (std::filesystem::path(windows) / "System32" / "shutdown.exe").string();
    return windows + "\\System32\\shutdown.exe";
}

bool is_power_target(const std::string& target) {
    // Either kind of slash ends a folder, and only the last part is compared, so a bare
    // shutdown.exe and one in any folder are both power targets.
    const size_t slash = target.find_last_of("\\/");
    const std::string last = slash == std::string::npos ? target : target.substr(slash + 1);
    return base::iequals_ascii(last, "shutdown.exe");
}

PowerResult normalise_power_menu_item(const MenuItem& item) {
    if (!is_power_target(item.target)) return {item, false};
    const std::string name = base::casefold(item.name);
    const std::string args = base::casefold(item.args);
    MenuItem out;
    // Restart is tested first, and the name or the start of the arguments is enough: an entry
    // named "Restart" with "/s" becomes a restart. A shutdown.exe entry that matches neither
    // action is refused, and clean drops it.
    if (name.find("restart") != std::string::npos || args.rfind("/r", 0) == 0) {
        out = {item.name.empty() ? "Restart the computer" : item.name, get_shutdown_executable(),
               "/r /t 0", "Are you sure you want to restart the computer?"};
    } else if (name.find("shut down") != std::string::npos ||
               name.find("shutdown") != std::string::npos || args.rfind("/s", 0) == 0) {
        out = {item.name.empty() ? "Shut down the computer" : item.name, get_shutdown_executable(),
               "/s /t 0", "Are you sure you want to shut down the computer?"};
    } else {
        return {std::nullopt, true};
    }
    // Compared with the input, so an entry already in this form reports no change and the file is
    // not rewritten at each load.
    return {out, !(out == item)};
}

Json load_data(const fs::path& path, std::string* notice) {
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone still goes on to the
    // read. With nothing under that name, an empty list is returned and no lock is taken.
    if (!fs::exists(fs::symlink_status(path, ec))) return empty_list_object();
    try {
        base::FileLock lock(lock_file(path));
        auto [data, changed] = clean(path, notice);
        if (changed) {
            try {
                write_unlocked(path, data);
            } catch (...) {
                // Cleaning again at the next load costs nothing.
            }
        }
        return data;
    } catch (...) {
        // Reached when the lock cannot be had or the locked read throws. The file is read once
        // more without the lock and the cleaned list is not written back; a second failure goes to
        // the caller.
        return clean(path, notice).first;
    }
}

// Replaces the whole stored list with `data`. Entries appended since it was loaded are kept only
// by save_merged.
void save_data(const fs::path& path, const Json& data) {
    base::FileLock lock(lock_file(path));
    write_unlocked(path, data);
}

// Takes no lock, because append_main_menu_entry and save_merged call it while holding theirs.
// Nameless entries and those without a target are left out, but duplicates and power entries stay
// as stored, unlike in clean.
Json load_main_menu(const fs::path& path) {
    auto stored = read_object(path);
    if (!stored) return empty_list_object();
    const Json& file = *stored;
    std::vector<MenuItem> items;
    if (file.contains("items") && file.at("items").is_array())
        for (const auto& entry : file.at("items")) {
            if (!entry.is_object()) continue;
            MenuItem item = entry_item(entry);
            if (!item.name.empty() && !item.target.empty()) items.push_back(std::move(item));
        }
    const bool seeded = file.contains("seeded_defaults") && truth(file.at("seeded_defaults"));
    return list_object(items, seeded, read_version(file).value);
}

AppendResult append_main_menu_entry(const fs::path& path, const MenuItem& item) {
    // Held from the read to the write, so that two programs adding the same entry cannot both find
    // it absent.
    base::FileLock lock(lock_file(path));
    Json data = load_main_menu(path);
    // Arguments and confirmation are not taken over, so the key compared is the target with empty
    // arguments. A stored entry for the same target with arguments does not count as present.
    const MenuItem entry{item.name, item.target, "", ""};
    if (keys_of(data).count(entry.key())) return AppendResult::AlreadyPresent;
    data["items"].push_back(item_json(entry));
    write_unlocked(path, data);
    return AppendResult::Added;
}

Json save_merged(const fs::path& path, Json data, const std::set<std::string>& loaded_keys) {
    base::FileLock lock(lock_file(path));
    const std::set<std::string> ours = keys_of(data);
    for (const auto& item : items_of(load_main_menu(path))) {
        const std::string key = item.key();
        // A stored key that was loaded but is no longer in `data` was removed here and stays out;
        // one in neither set was added by someone else and is kept. With A and B loaded, A and C
        // in `data`, and A, B and D in the file, the result is A, C and D.
        if (loaded_keys.count(key) || ours.count(key)) continue;
        data["items"].push_back(item_json(item));
    }
    write_unlocked(path, data);
    return data;
}

std::vector<MenuItem> required_quilmo_items() {
    static const std::pair<const char*, const char*> programs[] = {
        {"QuilmoConnect", "QuilmoConnect"},
        {"QuilmoCuts", "QuilmoCuts"},
        {"QuilmoDatabase Manager", "QuilmoDatabaseManager"},
        {"QuilmoDiary", "QuilmoDiary"},
        {"QuilmoFile Manager", "QuilmoFileManager"},
        {"QuilmoMedia Centre", "QuilmoMediaCentre"},
        {"QuilmoNotes", "QuilmoNotes"},
        {"QuilmoSocial", "QuilmoSocial"},
        {"QuilmoWord", "QuilmoWord"},
    };
    std::vector<MenuItem> items;
    for (const auto& [name, program] : programs) {
        const std::string windows = std::string("C:\\Program Files\\QuilmoData\\QuilmoApps\\") +
                                    program + "\\" + program + ".exe";
        // The built program where there is one (no .exe here), else the mapped path.
        const fs::path built = platform::program_install_folder(program) / program;
        std::error_code ec;
        // The mapped path is not checked for existence, so each required program gets an entry
        // whether or not it is installed.
        const std::string target =
            fs::exists(built, ec) ? built.string() : platform::map_windows_path(windows).string();
        items.push_back({name, target, "", ""});
    }
    return items;
}

std::vector<MenuItem> build_default_items(const FindStartMenuTarget& find) {
    std::vector<MenuItem> items;
    // An entry is left out when no finder was given or it finds nothing. The candidates are
    // alternative names for one program.
    auto shortcut = [&](const char* name, std::vector<std::string> candidates) {
        const std::string target = find ? find(candidates) : std::string();
        if (!target.empty()) items.push_back({name, target, "", ""});
    };
    shortcut("Word", {"Word"});
    shortcut("Outlook Classic", {"Outlook Classic", "Outlook (classic)", "Outlook"});
    shortcut("Excel", {"Excel"});
    shortcut("PowerPoint", {"PowerPoint"});
    shortcut("Microsoft Edge", {"Microsoft Edge"});
    items.push_back({"File Explorer", platform::map_windows_path("C:\\").string(), "", ""});
    for (auto& item : required_quilmo_items()) items.push_back(std::move(item));
    const std::string farreach = "C:\\Program Files\\Farreach Assist\\Farreach Assist.exe";
    if (file_exists(farreach)) items.push_back({"Farreach Assist", farreach, "", ""});
    // The power entries stand for this machine's own shut-down and restart.
    if (platform::power_actions_available()) {
        // These texts match what normalise_power_menu_item produces, so the next load finds both
        // power entries unchanged.
        items.push_back({"Shut down the computer", get_shutdown_executable(), "/s /t 0",
                         "Are you sure you want to shut down the computer?"});
        items.push_back({"Restart the computer", get_shutdown_executable(), "/r /t 0",
                         "Are you sure you want to restart the computer?"});
    }
    return items;
}

Json seed_default_items(Json data, const fs::path& path, const FindStartMenuTarget& find) {
    std::vector<MenuItem> items = items_of(data);
    std::set<std::string> keys = keys_of(data);
    const std::set<std::string> loaded = keys;
    const Version version = read_version(data);
    const bool seeded = data.contains("seeded_defaults") && truth(data.at("seeded_defaults"));
    std::vector<MenuItem> candidates;
    // An unseeded list is offered all defaults, a seeded one with an older version only the
    // required programs, and a current one nothing. A removed Word entry therefore stays away,
    // while a removed required program returns when the version rises.
    if (!seeded)
        candidates = build_default_items(find);
    else if (version.value < REQUIRED_DEFAULTS_VERSION)
        candidates = required_quilmo_items();
    bool changed = !seeded;
    for (auto& candidate : candidates)
        if (keys.insert(candidate.key()).second) {
            items.push_back(std::move(candidate));
            changed = true;
        }
    long long new_version = version.value;
    // The version only rises: a file with a higher number keeps it.
    if (new_version < REQUIRED_DEFAULTS_VERSION) {
        new_version = REQUIRED_DEFAULTS_VERSION;
        changed = true;
    }
    if (!changed) return data;
    Json out = list_object(items, true, new_version);
    try {
        // Assigned only when the save succeeds, and then `out` also holds the entries merged in
        // from the file.
        out = save_merged(path, out, loaded);
    } catch (...) {
        // Used as seeded; the file still says unseeded, so the next load seeds again.
    }
    return out;
}

Json load_and_seed(const fs::path& path, const FindStartMenuTarget& find, std::string* notice) {
    return seed_default_items(load_data(path, notice), path, find);
}

std::string clean_url(const std::string& typed) {
    std::string text = base::trim(typed);
    // Strips one pair of matching quotes. The size test keeps a lone quote from serving as both
    // ends.
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
        text.back() == text.front())
        text = base::trim(text.substr(1, text.size() - 2));
    if (text.empty()) return {};
    size_t colon = text.find(':');
    bool has_scheme = colon != std::string::npos && colon > 0 &&
                      std::isalpha(static_cast<unsigned char>(text[0]));
    for (size_t i = 1; has_scheme && i < colon; ++i) {
        unsigned char c = text[i];
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') has_scheme = false;
    }
    if (!has_scheme) {
        text = "https://" + text;
        // The prefix moves the first colon to index 5, and the split below depends on it.
        colon = text.find(':');
    }
    // Lower-cased for the comparisons only; the returned text keeps the typed case.
    const std::string scheme = base::to_lower_ascii(text.substr(0, colon));
    const std::string rest = text.substr(colon + 1);
    if (scheme == "http" || scheme == "https" || scheme == "ftp") {
        if (rest.rfind("//", 0) != 0) return {};
        const std::string after = rest.substr(2);
        // The host ends at the first of these characters. If `rest` is "///x", `after` is "/x" and
        // `end` is 0, so the host is empty and the address is refused.
        const size_t end = after.find_first_of("/?#");
        if ((end == std::string::npos ? after : after.substr(0, end)).empty()) return {};
    }
    if (scheme == "mailto" && rest.empty()) return {};
    return text;
}

// Has to run before seeding, which creates the data file and so turns this into a no-op. The
// sources are in order of preference: the first that exists is copied and left in place, and a
// failed copy does not go on to the next one.
void migrate_main_menu_data(const fs::path& data_file, const std::vector<fs::path>& sources) {
    std::error_code ec;
    if (fs::exists(data_file, ec)) return;
    for (const auto& source : sources) {
        if (!fs::exists(source, ec)) continue;
        try {
            fs::create_directories(data_file.parent_path());
            base::copy_file_keeping_times(source, data_file);
        } catch (...) {
            // Seeding writes the defaults instead.
        }
        return;
    }
}

}  // namespace quilmo::shell::main_menu
