/*
 * Lists the programs that start at login, from registry Run values and the startup folders, and
 * switches entries off and on. Switching off removes the registry value or moves the file into the
 * Disabled folder and keeps a JSON record in the store file; switching on works from that record.
 * The listing merges live entries with stored records, matching them by ids built from the
 * registry location or the file's original path. Both switches are ordered so that a failure
 * halfway is rolled back. The store is read, altered and rewritten whole with no lock here, and
 * listing may rewrite it too, so these calls have to run one at a time.
 */
#include "utilities/quilmo_startup_manager/startup_entries.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>
#include <system_error>

#include <quilmo/platform/elevation.h>
#include <quilmo/platform/launching.h>
#include <quilmo/platform/packages.h>
#include <quilmo/platform/paths.h>
#include <quilmo/platform/shell_links.h>
#include <nlohmann/json.hpp>

#include "base/json.h"
#include "base/text.h"
#include "shell/data_files.h"
#include "shell/diagnostics.h"

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace quilmo::startup_manager {
namespace {

// The longest cleaned identity kept in full. It shapes the ids already saved in the store, so with
// another value a long entry's record would no longer match its live entry.
constexpr size_t ID_LENGTH = 150;
// Separates the parts of a joined identity. File paths cannot contain this character, so {"a",
// "bc"} and {"ab", "c"} stay different once joined, which plain concatenation would not give.
const std::string NUL(1, '\0');

// Any number other than REGISTRY_VIEW_32, including the 0 that from_json falls back to, selects
// the default view.
platform::RegistryView view_of(int registry_view) {
    return registry_view == REGISTRY_VIEW_32 ? platform::RegistryView::Bits32
                                             : platform::RegistryView::Default;
}

// Gives a comparison key that ignores case. It serves for spotting duplicates in memory; the ids
// written to the store come from make_disabled_id, which keeps case.
std::string folded(const std::vector<std::string>& parts) {
    return base::casefold(base::join(parts, NUL));
}

// Steps 1-3 of the identity: joined, runs of other characters as "_", trimmed.
std::string cleaned_identity(const std::vector<std::string>& parts) {
    // For example, "/home/a/b.desktop" becomes "_home_a_b.desktop" in the loop and
    // "home_a_b.desktop" after the trim. The separator between parts is itself replaced, so each
    // boundary shows as an underscore.
    std::string joined = base::join(parts, NUL), out;
    bool in_run = false;
    for (unsigned char c : joined) {
        // isalnum depends on the locale, so the limit of 128 keeps the result plain ASCII
        // everywhere. The bytes of an accented letter therefore fall into one run and give a
        // single "_".
        bool keep = std::isalnum(c) && c < 128;
        keep = keep || c == '_' || c == '.' || c == '-';
        if (keep) {
            out += char(c);
            in_run = false;
        } else if (!in_run) {
            out += '_';
            in_run = true;
        }
    }
    size_t first = out.find_first_not_of('_');
    // Text without one kept character other than "_" leaves nothing to trim to, and substr must
    // not be called with npos as its start.
    if (first == std::string::npos) return "";
    size_t last = out.find_last_not_of('_');
    return out.substr(first, last - first + 1);
}

// The 32-bit FNV-1a hash; unsigned arithmetic wraps, as the algorithm expects. Its result is part
// of stored ids, so another hash would cut long entries off from their records.
uint32_t fnv1a(std::string_view text) {
    uint32_t hash = 2166136261u;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

// The order and number of these parts decide the id of a registry entry. The view is among them,
// so the same value name in the default and the 32-bit view gets two ids.
std::vector<std::string> registry_id_parts(const StartupItem& item) {
    return {item.registry_hive, item.registry_path, std::to_string(item.registry_view), item.name};
}

// The identities an entry may be stored under: its own and, when cut, the older form.
std::set<std::string> identities_of(const StartupItem& item) {
    std::set<std::string> ids;
    if (item.kind == "registry") {
        ids.insert(make_disabled_id("registry", registry_id_parts(item)));
        std::string legacy = legacy_disabled_id("registry", registry_id_parts(item));
        if (!legacy.empty()) ids.insert(legacy);
    } else if (!item.disabled_id.empty()) {
        // Entries of other kinds are known by the id they carry. A live startup folder entry has
        // none yet, so the result is then empty.
        ids.insert(item.disabled_id);
    }
    return ids;
}

// The startup folder counterpart of identities_of. It starts from the original path, because the
// file's current path changes when it is moved to the Disabled folder while the id must stay the
// same.
std::set<std::string> folder_identities(const std::string& original_path) {
    std::set<std::string> ids{make_disabled_id("startup_folder", {original_path})};
    std::string legacy = legacy_disabled_id("startup_folder", {original_path});
    if (!legacy.empty()) ids.insert(legacy);
    return ids;
}

// The names from_json accepts. A field added to to_json has to be added here as well, or from_json
// would reject each record written with it and the disabled entry would vanish from the listing.
const char* const FIELDS[] = {"name",
                              "source",
                              "status",
                              "kind",
                              "command",
                              "path",
                              "publisher",
                              "registry_hive",
                              "registry_path",
                              "registry_view",
                              "registry_value_type",
                              "disabled_id",
                              "original_path"};

ordered_json to_json(const StartupItem& item) {
    ordered_json o;
    o["name"] = item.name;
    o["source"] = item.source;
    // The item's own status is ignored, since whatever goes into the store is by definition
    // disabled.
    o["status"] = "Disabled";
    o["kind"] = item.kind;
    o["command"] = item.command;
    o["path"] = item.path;
    o["publisher"] = item.publisher;
    o["registry_hive"] = item.registry_hive;
    o["registry_path"] = item.registry_path;
    o["registry_view"] = item.registry_view;
    o["registry_value_type"] = item.registry_value_type;
    o["disabled_id"] = item.disabled_id;
    o["original_path"] = item.original_path;
    return o;
}

// A record the store holds, as the listing takes it: nothing for one that lacks a
// required field or carries one StartupItem has not.
std::optional<StartupItem> from_json(const ordered_json& o) {
    // A rejected record is left out of the listing but not lost: add_record and remove_records
    // work on the raw JSON and write it back unchanged.
    if (!o.is_object()) return std::nullopt;
    for (const char* required : {"name", "source", "status", "kind"})
        if (!o.contains(required)) return std::nullopt;
    for (const auto& item : o.items())
        if (std::find_if(std::begin(FIELDS), std::end(FIELDS),
                         [&](const char* f) { return item.key() == f; }) == std::end(FIELDS))
            return std::nullopt;
    // Forgiving about types: a missing or null field gives an empty string, and a number such as 5
    // gives its JSON text "5".
    auto text = [&](const char* key) {
        if (!o.contains(key)) return std::string();
        const auto& v = o[key];
        if (v.is_string()) return v.get<std::string>();
        if (v.is_null()) return std::string();
        return v.dump();
    };
    // Accepts an integer or a string that starts with one, so "1" reads as 1. Text that stoi
    // cannot read or that overflows, and other JSON types such as true or 1.5, give the fallback.
    auto number = [&](const char* key, int fallback) {
        if (!o.contains(key)) return fallback;
        const auto& v = o[key];
        if (v.is_number_integer()) return v.get<int>();
        if (v.is_string()) {
            try {
                return std::stoi(v.get<std::string>());
            } catch (const std::exception&) {
            }
        }
        return fallback;
    };
    StartupItem item;
    item.name = text("name");
    item.source = text("source");
    item.status = text("status");
    item.kind = text("kind");
    item.command = text("command");
    item.path = text("path");
    item.publisher = text("publisher");
    item.registry_hive = text("registry_hive");
    item.registry_path = text("registry_path");
    item.registry_view = number("registry_view", 0);
    item.registry_value_type = number("registry_value_type", REG_SZ);
    item.disabled_id = text("disabled_id");
    item.original_path = text("original_path");
    return item;
}

// Returns an empty string for the two shapes read_records can unpack, a bare array or an object
// with an array under "value", and otherwise the reason for refusing the file. read_records
// indexes "value" without a further check because of this.
std::string store_shape(const ordered_json& value) {
    if (value.is_array()) return "";
    if (value.is_object() && value.contains("value") && value["value"].is_array()) return "";
    return "it holds no list of disabled startup items";
}

// Replaces the whole store, so the caller passes every record that is to survive. A failed save is
// thrown as an exception, which lets the disable and enable steps undo what they have done.
void write_records(const ordered_json& records) {
    ensure_data_folder();
    base::JsonWriteOptions options;
    options.indent = 2;
    options.ensure_ascii = true;
    shell::SaveResult saved = shell::write_json_data_file(store_file(), records, options);
    if (!saved) throw std::runtime_error(saved.reason());
}

// The raw records, as the file holds them (elements that are not objects dropped).
ordered_json read_records(std::string* notice) {
    shell::DataFileRead read = shell::read_json_data_file(
        store_file(),
        shell::JsonReadOptions(shell::JsonShape::Any, base::BomPolicy::Skip, store_shape));
    // A missing store is the normal state before anything has been disabled, so it raises no
    // notice.
    if (notice && read.state != shell::DataFileRead::State::Read &&
        read.state != shell::DataFileRead::State::Missing)
        *notice = shell::set_aside_notice(read);
    // Stops here when the file may not be overwritten. Returning an empty list instead would let
    // add_record save a store holding just the new record over the existing ones.
    if (!read.writable()) throw std::runtime_error(shell::set_aside_notice(read));
    ordered_json records = ordered_json::array();
    if (!read.read()) return records;
    const ordered_json& list = read.value.is_array() ? read.value : read.value["value"];
    for (const auto& element : list)
        if (element.is_object()) records.push_back(element);
    return records;
}

// A record without a string disabled_id counts as having the empty id, so it is dropped when `ids`
// contains an empty string and kept otherwise.
ordered_json without_ids(const ordered_json& records, const std::set<std::string>& ids) {
    ordered_json kept = ordered_json::array();
    for (const auto& record : records) {
        const auto& id = record.contains("disabled_id") && record["disabled_id"].is_string()
                             ? record["disabled_id"].get_ref<const std::string&>()
                             : std::string();
        if (!ids.count(id)) kept.push_back(record);
    }
    return kept;
}

// Drops the records stored under any of `ids` before appending the new one, so disabling the same
// entry again replaces its record instead of adding a second.
void add_record(const StartupItem& item, const std::set<std::string>& ids) {
    ordered_json records = without_ids(read_records(nullptr), ids);
    records.push_back(to_json(item));
    write_records(records);
}

void remove_records(const std::set<std::string>& ids) {
    write_records(without_ids(read_records(nullptr), ids));
}

bool contains_folded(const std::string& haystack_folded, const char* needle) {
    return haystack_folded.find(needle) != std::string::npos;
}

std::vector<std::string> path_folders() { return base::split(base::env("PATH"), ':'); }

// The error_code overload keeps an unreadable folder from throwing; such a path counts as absent.
// exists follows links, so a link to nothing is absent too, which is why callers choosing a free
// name also ask is_symlink.
bool path_exists(const fs::path& path) {
    std::error_code ec;
    return !path.empty() && fs::exists(path, ec);
}

// A word with a slash is taken as a path and not searched for. Any other is tried in each PATH
// folder in turn and the first regular file wins; empty PATH entries are skipped.
std::string found_on_path(const std::string& word) {
    if (word.empty()) return "";
    if (word.find('/') != std::string::npos) return path_exists(word) ? word : "";
    for (const auto& folder : path_folders()) {
        if (folder.empty()) continue;
        fs::path candidate = fs::path(folder) / word;
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec)) return candidate.string();
    }
    return "";
}

// Every listing asks dpkg once for the owners of all the entries' executables.
void fill_publishers(std::vector<StartupItem>& items) {
    std::vector<fs::path> files;
    for (const auto& item : items) {
        std::string exe = extract_executable_path(item.command);
        if (!exe.empty()) files.emplace_back(exe);
    }
    if (files.empty()) return;
    auto owners = platform::package_owners(files);
    if (owners.empty()) return;
    auto packages = platform::installed_packages();
    for (auto& item : items) {
        std::string exe = extract_executable_path(item.command);
        auto it = owners.find(fs::path(exe));
        if (exe.empty() || it == owners.end()) continue;
        item.publisher =
            base::trim(platform::find_installed_package(packages, it->second).maintainer);
    }
}

StartupItem with_status(StartupItem item, const char* status) {
    item.status = status;
    return item;
}

void rename_file(const fs::path& from, const fs::path& to) {
    fs::rename(from, to);  // throws filesystem_error with the system's reason
}

}  // namespace

// The order matters: enumerate_registry_items keeps the first of two equal entries, so a value
// seen through both views is listed under the default view's label.
const std::vector<RunLocation>& registry_run_locations() {
    static const std::vector<RunLocation> locations{
        {"Current user registry", platform::RegistryRoot::CurrentUser, 0},
        {"Current user registry, 32-bit", platform::RegistryRoot::CurrentUser, REGISTRY_VIEW_32},
        {"All users registry", platform::RegistryRoot::LocalMachine, 0},
        {"All users registry, 32-bit", platform::RegistryRoot::LocalMachine, REGISTRY_VIEW_32},
    };
    return locations;
}

// The current user's folder has to stay first, because enumerate_startup_folder_items lets the
// first desktop entry of a given name win.
std::vector<StartupFolder> startup_folders() {
    return {{"Current user Startup folder", platform::known_folder(platform::KnownFolder::Startup)},
            {"All users Startup folder",
             platform::known_folder(platform::KnownFolder::AllUsersStartup)}};
}

// Status and publisher are left out, so neither changes the key. Disabling a startup folder entry
// does, since path and disabled_id become different.
std::string StartupItem::key() const {
    return folded({kind, source, name, command, path, disabled_id});
}

std::string StartupItem::list_label() const { return name + ", " + status + ", " + source; }

bool StartupItem::is_disabled() const { return base::casefold(status) == "disabled"; }

// Finding one of the words anywhere in name, command or path is enough, so an unrelated program in
// a folder called "jaws" is held back too. The listings omit protected entries and
// disable_startup_item refuses them.
bool StartupItem::is_protected() const {
    const std::string text = base::casefold(name + " " + command + " " + path);
    return contains_folded(text, "jaws") || contains_folded(text, "jfw.exe") ||
           contains_folded(text, "freedom scientific") || contains_folded(text, "fsautostart");
}

// Worked out anew on each call. The store file and the Disabled folder both hang off this result,
// so setting the variable moves them together.
fs::path data_folder() {
    std::string chosen = base::env(DATA_FOLDER_VARIABLE);
    return chosen.empty() ? platform::map_windows_path(DATA_FOLDER) : fs::path(chosen);
}
fs::path store_file() { return data_folder() / STORE_FILE_NAME; }
fs::path disabled_folder() { return data_folder() / DISABLED_FOLDER_NAME; }

// Creating the Disabled folder also creates the data folder above it, and finding them already
// there is not an error.
void ensure_data_folder() { fs::create_directories(disabled_folder()); }

// `file` names an entry of `folder` itself, not of a folder beneath it, compared
// after resolving the folders (the entry itself may be a link).
static bool startup_file_is_directly_inside(const fs::path& file, const fs::path& folder) {
    if (folder.empty() || file.filename().empty() || file.filename() == "." ||
        file.filename() == "..")
        return false;
    std::error_code ec_file, ec_folder;
    // weakly_canonical resolves links and ".." and also accepts a path whose last parts do not
    // exist, so a missing folder can still be compared. Only the parent is resolved; if either
    // path fails to resolve, the answer is no.
    const fs::path parent = fs::weakly_canonical(file.parent_path(), ec_file);
    const fs::path wanted = fs::weakly_canonical(folder, ec_folder);
    return !ec_file && !ec_folder && parent == wanted;
}

// A body of up to 150 characters is used as it is: {"/home/a/b.desktop"} with prefix
// "startup_folder" gives "startup_folder_home_a_b.desktop". A longer one is cut to 150 and gets
// the hash of the uncut parts, so long identities with the same beginning stay apart.
std::string make_disabled_id(const std::string& prefix, const std::vector<std::string>& parts) {
    std::string body = cleaned_identity(parts);
    if (body.size() <= ID_LENGTH) return prefix + "_" + body;
    // Eight hexadecimal digits and the terminating zero.
    char hash[9];
    std::snprintf(hash, sizeof hash, "%08x", fnv1a(base::join(parts, NUL)));
    return prefix + "_" + body.substr(0, ID_LENGTH) + "_" + hash;
}

// The cut form without the hash, looked up so that records saved under it are still found. A short
// identity has the same id in both forms, which the empty result signals.
std::string legacy_disabled_id(const std::string& prefix, const std::vector<std::string>& parts) {
    std::string body = cleaned_identity(parts);
    return body.size() <= ID_LENGTH ? "" : prefix + "_" + body.substr(0, ID_LENGTH);
}

std::string disabled_id_for_item(const StartupItem& item) {
    if (item.kind == "registry") return make_disabled_id("registry", registry_id_parts(item));
    return item.disabled_id;
}

// Does not throw on an unreadable store: the list is then empty and the reason goes into `notice`,
// unless read_records has already put its text there. `notice` may be null.
std::vector<StartupItem> load_disabled_items(std::string* notice) {
    std::vector<StartupItem> items;
    ordered_json records;
    try {
        records = read_records(notice);
    } catch (const std::exception& e) {
        if (notice && notice->empty()) *notice = e.what();
        return items;
    }
    for (const auto& record : records)
        if (auto item = from_json(record)) items.push_back(*item);
    return items;
}

std::string disabled_items_json(const std::vector<StartupItem>& items) {
    ordered_json records = ordered_json::array();
    for (const auto& item : items) records.push_back(to_json(item));
    base::JsonWriteOptions options;
    options.indent = 2;
    options.ensure_ascii = true;
    return base::to_python_json(records, options);
}

// Overwrites the store with exactly these items. Records that load_disabled_items passed over are
// lost if its result is saved this way; add_disabled_record and remove_disabled_record keep them.
void save_disabled_items(const std::vector<StartupItem>& items) {
    ordered_json records = ordered_json::array();
    for (const auto& item : items) records.push_back(to_json(item));
    write_records(records);
}

void add_disabled_record(const StartupItem& item) {
    std::set<std::string> ids{item.disabled_id};
    // A registry entry may be on record under the hashed or the older id, so both are replaced.
    if (item.kind == "registry") ids = identities_of(item);
    add_record(item, ids);
}

void remove_disabled_record(const std::string& disabled_id) { remove_records({disabled_id}); }

// Picks a free name in the Disabled folder without creating anything. Runs of characters that
// Windows forbids in file names become one "_", so "a:?b.lnk" gives "a_b.lnk".
fs::path disabled_shortcut_path_for(const fs::path& original) {
    const std::string file_name = original.filename().string();
    std::string cleaned;
    bool in_run = false;
    for (char c : file_name) {
        bool bad = std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos;
        if (bad) {
            if (!in_run) cleaned += '_';
            in_run = true;
        } else {
            cleaned += c;
            in_run = false;
        }
    }
    cleaned = base::trim(cleaned);
    if (cleaned.empty()) cleaned = "startup_item.lnk";
    const fs::path folder = disabled_folder();
    fs::path candidate = folder / cleaned;
    const std::string stem = original.stem().string(), extension = original.extension().string();
    // With "app.desktop" taken it tries "app.1.desktop", then "app.2.desktop". The link test
    // catches a link whose target is gone, which path_exists does not see and a rename would
    // replace.
    for (int n = 1; path_exists(candidate) || fs::is_symlink(candidate); ++n)
        candidate = folder / (stem + "." + std::to_string(n) + extension);
    return candidate;
}

// Takes the old suffix off the file name, whatever its case, and leaves the folder alone. A path
// without the suffix comes back unchanged.
std::string infer_original_startup_path(const std::string& path) {
    fs::path p(path);
    std::string name = p.filename().string();
    if (!base::iends_with(name, OLD_DISABLED_SUFFIX)) return path;
    name.resize(name.size() - std::string_view(OLD_DISABLED_SUFFIX).size());
    return (p.parent_path() / name).string();
}

namespace {

// The first "X:\...\name.exe" in a command, shortest at the leftmost drive, as the
// lazy pattern `[A-Za-z]:\\[^"<>|]*?\.exe` would find it, in one pass: a start whose
// run ends at a stop character without ".exe" rules out every start inside that run.
std::string first_drive_exe(std::string_view command) {
    auto stop = [](char c) { return c == '"' || c == '<' || c == '>' || c == '|'; };
    size_t i = 0;
    while (i + 2 < command.size()) {
        // Setting this bit turns an ASCII capital into its small letter, and no character outside
        // A-Z and a-z lands between 'a' and 'z' through it.
        const char letter = static_cast<char>(command[i] | 0x20);
        if (letter < 'a' || letter > 'z' || command[i + 1] != ':' || command[i + 2] != '\\') {
            ++i;
            continue;
        }
        size_t j = i + 3;
        // Stops at the first ".exe", so "C:\a.exe b.exe" gives "C:\a.exe". Spaces do not end the
        // run, which lets an unquoted path with spaces in its folder names be found.
        for (; j < command.size() && !stop(command[j]); ++j) {
            if (j + 4 <= command.size() && base::iequals_ascii(command.substr(j, 4), ".exe"))
                return std::string(command.substr(i, j + 4 - i));
        }
        // The scan reached the end without ".exe", so no later start can find one either.
        if (j >= command.size()) return "";
        // Goes on after the stop character: in "C:\a|D:\b.exe" the first run ends at index 4, the
        // search resumes at 5 and finds "D:\b.exe".
        i = j + 1;
    }
    return "";
}

}  // namespace

// Tries a quoted path, then a drive path ending in ".exe", then the first word, and returns a
// result only if it exists on disk. "firefox --new-window" is thus looked up on PATH as "firefox".
std::string extract_executable_path(const std::string& command_text) {
    const std::string command = base::trim(command_text);
    if (command.empty()) return "";
    if (command.front() == '"') {
        size_t close = command.find('"', 1);
        if (close != std::string::npos && close > 1) {
            std::string quoted = command.substr(1, close - 1);
            // A properly quoted path is final: if it does not exist, the rest of the command is
            // not searched, since that would name one of the arguments.
            return path_exists(quoted) ? quoted : "";
        }
    }
    const std::string drive_exe = first_drive_exe(command);
    if (!drive_exe.empty() && path_exists(drive_exe)) return drive_exe;
    size_t end = command.find_first_of(" \t\r\n");
    std::string first = command.substr(0, end);
    // A quote still at the front here was never closed or enclosed nothing, so it is dropped
    // before the lookup.
    if (!first.empty() && first.front() == '"') first.erase(0, 1);
    // A desktop entry's Exec names its program by PATH as often as by its path.
    return found_on_path(first);
}

// Wraps the command in a one-item list to reuse fill_publishers. A failed package query gives an
// empty publisher.
std::string publisher_for_path(const std::string& command) {
    std::vector<StartupItem> one(1);
    one[0].command = command;
    try {
        fill_publishers(one);
    } catch (const std::exception&) {
        return "";
    }
    return one[0].publisher;
}

// Returns the command line of a desktop entry. For other file types and unreadable entries it
// returns an empty string, and the listing then shows the file's own path as the command.
std::string shortcut_target(const fs::path& file) {
    if (!base::iends_with(file.string(), ".desktop")) return "";
    try {
        auto entry = platform::read_desktop_entry(file);
        if (!entry || entry->argv.empty()) return "";
        return base::trim(platform::desktop_exec_command(entry->argv));
    } catch (const std::exception&) {
        return "";
    }
}

std::string registry_hive_name(platform::RegistryRoot root) {
    return root == platform::RegistryRoot::CurrentUser ? CURRENT_USER_HIVE : LOCAL_MACHINE_HIVE;
}

// The reverse of registry_hive_name, matching exactly. Disable and enable call it before changing
// anything, so a record with an unknown hive name stops them with nothing touched.
platform::RegistryRoot registry_hive_from_name(const std::string& name) {
    if (name == CURRENT_USER_HIVE) return platform::RegistryRoot::CurrentUser;
    if (name == LOCAL_MACHINE_HIVE) return platform::RegistryRoot::LocalMachine;
    throw std::runtime_error("Unsupported registry hive");
}

std::vector<StartupItem> enumerate_registry_items() {
    std::vector<StartupItem> items;
    std::set<std::string> seen;
    for (const auto& location : registry_run_locations()) {
        const auto view = view_of(location.registry_view);
        const std::string hive = registry_hive_name(location.root);
        for (const auto& name : platform::registry_value_names(location.root, view, RUN_KEY)) {
            auto value = platform::registry_get_value(location.root, view, RUN_KEY, name);
            if (!value) continue;
            StartupItem item;
            // A number is kept as decimal text, 255 as "255"; enable_startup_item turns it back
            // using the stored value type.
            item.command = value->type == platform::RegistryType::DWord
                               ? std::to_string(value->dword)
                               : value->data;
            // The view is left out of this key on purpose: a value visible through both the
            // default and the 32-bit view would otherwise be listed twice.
            if (!seen.insert(folded({hive, RUN_KEY, name, item.command})).second) continue;
            item.name = name;
            item.source = location.label;
            item.kind = "registry";
            item.path = extract_executable_path(item.command);
            item.registry_hive = hive;
            item.registry_path = RUN_KEY;
            item.registry_view = location.registry_view;
            switch (value->type) {
                case platform::RegistryType::ExpandString:
                    item.registry_value_type = REG_EXPAND_SZ;
                    break;
                case platform::RegistryType::DWord:
                    item.registry_value_type = REG_DWORD;
                    break;
                case platform::RegistryType::None:
                    item.registry_value_type = 0;
                    break;
                default:
                    item.registry_value_type = REG_SZ;
            }
            if (!item.is_protected()) items.push_back(std::move(item));
        }
    }
    return items;
}

std::vector<StartupItem> enumerate_startup_folder_items() {
    static const std::set<std::string> kept{".bat", ".cmd", ".exe", ".url", ".lnk", ".desktop"};
    std::vector<StartupItem> items;
    std::set<std::string> seen, claimed_entries;
    for (const auto& folder : startup_folders()) {
        std::error_code ec;
        if (folder.folder.empty() || !fs::is_directory(folder.folder, ec)) continue;
        std::vector<fs::path> files;
        // The error_code forms end the walk at the first read error instead of throwing, and the
        // files gathered until then are still listed.
        for (fs::directory_iterator it(folder.folder, ec), end; !ec && it != end; it.increment(ec))
            files.push_back(it->path());
        std::stable_sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
            return base::casefold(a.filename().string()) < base::casefold(b.filename().string());
        });
        for (const auto& file : files) {
            const std::string name = file.filename().string();
            if (base::casefold(name) == "desktop.ini") continue;
            if (!kept.count(base::casefold(file.extension().string()))) continue;
            // Files with this suffix were disabled in place by the older scheme;
            // migrate_disabled_startup_folder_records deals with those on record.
            if (base::iends_with(name, OLD_DISABLED_SUFFIX)) continue;
            if (!fs::is_regular_file(file, ec)) continue;
            if (base::iends_with(name, ".desktop")) {
                // The user's folder comes first: its entry replaces the all-users one
                // of the same name, and Hidden=true deletes both.
                if (!claimed_entries.insert(name).second) continue;
                // The name is claimed before the entry is read, so a hidden entry in the user's
                // folder still suppresses its namesake in the all-users folder.
                const auto entry = platform::read_desktop_entry(file);
                if (entry && entry->hidden) continue;
            }
            StartupItem item;
            item.name = file.stem().string();
            item.source = folder.label;
            item.kind = "startup_folder";
            item.command = shortcut_target(file);
            if (item.command.empty()) item.command = file.string();
            item.path = file.string();
            if (item.is_protected() || !seen.insert(item.key()).second) continue;
            items.push_back(std::move(item));
        }
    }
    return items;
}

// Brings older startup folder records up to date in two independent steps: it fills in a blank
// original path, and it moves a file still carrying the old suffix into the Disabled folder. The
// raw records are edited in place and written once at the end, if anything changed.
void migrate_disabled_startup_folder_records(std::string* notice) {
    ordered_json records;
    try {
        records = read_records(notice);
    } catch (const std::exception&) {
        return;
    }
    bool changed = false;
    for (auto& record : records) {
        if (!record.contains("kind") || record["kind"] != "startup_folder") continue;
        auto item = from_json(record);
        if (!item) continue;
        if (base::trim(item->original_path).empty()) {
            record["original_path"] = infer_original_startup_path(item->path);
            // The copy has to follow the record, because the new file name and id below are built
            // from it.
            item->original_path = record["original_path"];
            changed = true;
        }
        const fs::path old_file(item->path);
        if (!path_exists(old_file) ||
            !base::iends_with(old_file.filename().string(), OLD_DISABLED_SUFFIX))
            continue;
        // A file that cannot be moved stays where it is; the listing still comes up.
        try {
            ensure_data_folder();
            // Named after the original path, so the old suffix does not travel into the Disabled
            // folder.
            fs::path target = disabled_shortcut_path_for(item->original_path);
            rename_file(old_file, target);
            record["path"] = target.string();
            record["disabled_id"] = make_disabled_id("startup_folder", {item->original_path});
            changed = true;
        } catch (const std::exception& e) {
            shell::write_diagnostic("startup manager: " + item->path + " stays: " + e.what());
        }
    }
    if (!changed) return;
    try {
        write_records(records);
    } catch (const std::exception& e) {
        shell::write_diagnostic(std::string("startup manager: the store was not updated: ") +
                                e.what());
    }
}

std::vector<StartupItem> enumerate_disabled_items(std::string* notice) {
    migrate_disabled_startup_folder_records(notice);
    std::vector<StartupItem> items;
    for (auto& item : load_disabled_items(notice)) {
        // Set whatever the record says, since enable_startup_item refuses an item that is not
        // marked as disabled.
        item.status = "Disabled";
        if (!item.is_protected()) items.push_back(std::move(item));
    }
    return items;
}

std::vector<StartupItem> enumerate_startup_items(std::string* notice) {
    std::vector<StartupItem> items = enumerate_registry_items();
    for (auto& item : enumerate_startup_folder_items()) items.push_back(std::move(item));
    std::set<std::string> present;
    // Gathers the ids of live registry entries. A stored record with one of these ids is left out
    // below, so a value that has been put back by other means shows once, as the live entry.
    for (const auto& item : items)
        for (const auto& id : identities_of(item))
            if (!id.empty()) present.insert(id);
    for (auto& item : enumerate_disabled_items(notice))
        if (!present.count(item.disabled_id)) items.push_back(std::move(item));
    // Publishers are extra information: if the package query fails, the list still appears without
    // them.
    try {
        fill_publishers(items);
    } catch (const std::exception&) {
    }
    // Compares without regard to case by name, then status, then source. Being stable, it keeps
    // full ties in the order they were gathered: registry, startup folders, stored records.
    std::stable_sort(items.begin(), items.end(), [](const StartupItem& a, const StartupItem& b) {
        return std::make_tuple(base::casefold(a.name), base::casefold(a.status),
                               base::casefold(a.source)) <
               std::make_tuple(base::casefold(b.name), base::casefold(b.status),
                               base::casefold(b.source));
    });
    return items;
}

void disable_startup_item(const StartupItem& item) {
    if (item.is_disabled()) throw std::runtime_error("This startup item is already disabled.");
    if (item.is_protected())
        throw std::runtime_error("This startup item is protected and cannot be disabled here.");
    // Changes go into a copy, which becomes the stored record; the caller's item stays as it was.
    StartupItem copy = with_status(item, "Disabled");
    if (item.kind == "registry") {
        const auto root = registry_hive_from_name(item.registry_hive);
        const auto view = view_of(item.registry_view);
        copy.disabled_id = make_disabled_id("registry", registry_id_parts(item));
        // The record comes first, so that the value's data is never only in memory.
        add_record(copy, identities_of(copy));
        try {
            platform::registry_remove_value(root, view, item.registry_path, item.name);
        } catch (...) {
            // The inner catch only logs, so that the outer `throw;` still reports why the registry
            // value could not be removed.
            try {
                remove_records({copy.disabled_id});
            } catch (const std::exception& e) {
                shell::write_diagnostic(std::string("startup manager: record kept: ") + e.what());
            }
            throw;
        }
        return;
    }
    if (item.kind == "startup_folder") {
        const fs::path original(item.path);
        if (!fs::is_regular_file(original))
            throw std::runtime_error("The startup shortcut could not be found.");
        ensure_data_folder();
        // The name has to be chosen before the record is written, because the record stores it as
        // the place enable_startup_item will take the file from.
        const fs::path target = disabled_shortcut_path_for(original);
        copy.path = target.string();
        copy.original_path = original.string();
        copy.disabled_id = make_disabled_id("startup_folder", {original.string()});
        // As with the registry, the record comes before the move, so a file in the Disabled folder
        // has a record naming its original place. A failed move takes the record out again.
        add_record(copy, folder_identities(original.string()));
        try {
            rename_file(original, target);
        } catch (...) {
            try {
                remove_records({copy.disabled_id});
            } catch (const std::exception& e) {
                shell::write_diagnostic(std::string("startup manager: record kept: ") + e.what());
            }
            throw;
        }
        return;
    }
    throw std::runtime_error("This startup item type cannot be disabled.");
}

// Works in the opposite order to disabling: the entry is put back first and its record removed
// last, so the details needed to restore it stay on disk until the restore has succeeded.
void enable_startup_item(const StartupItem& item) {
    if (!item.is_disabled()) throw std::runtime_error("This startup item is already enabled.");
    if (item.kind == "registry") {
        const auto root = registry_hive_from_name(item.registry_hive);
        const auto view = view_of(item.registry_view);
        platform::RegistryValue value;
        value.type = item.registry_value_type == REG_EXPAND_SZ
                         ? platform::RegistryType::ExpandString
                         : platform::RegistryType::String;
        value.data = item.command;
        if (item.registry_value_type == REG_DWORD) {
            value.type = platform::RegistryType::DWord;
            value.dword = uint32_t(std::strtoul(item.command.c_str(), nullptr, 10));
        }
        platform::registry_set_value(root, view, item.registry_path, item.name, value);
        std::set<std::string> ids = identities_of(item);
        // The id in the record is added to the computed ones, in case it was saved in yet another
        // form.
        ids.insert(item.disabled_id);
        try {
            remove_records(ids);
        } catch (...) {
            // The value goes again rather than stand beside its record.
            try {
                platform::registry_remove_value(root, view, item.registry_path, item.name);
            } catch (const std::exception&) {
            }
            throw;
        }
        return;
    }
    if (item.kind == "startup_folder") {
        const fs::path file(item.path);
        if (!fs::is_regular_file(file))
            throw std::runtime_error("The disabled startup shortcut could not be found.");
        // A record without an original path gets one worked out from the file's name and folder;
        // the folder check below applies to that result as well.
        const fs::path target = item.original_path.empty()
                                    ? fs::path(infer_original_startup_path(item.path))
                                    : fs::path(item.original_path);
        // The store names both places: whatever it says, only our own staged file
        // moves, and only back into a startup folder.
        if (!startup_file_is_directly_inside(file, disabled_folder()) || fs::is_symlink(file))
            throw std::runtime_error(
                "This startup item's file is not in the Disabled folder, so it was not moved.");
        bool into_startup = false;
        for (const auto& folder : startup_folders())
            into_startup = into_startup || startup_file_is_directly_inside(target, folder.folder);
        if (!into_startup)
            throw std::runtime_error(
                "This startup item's original place is not a startup folder, so it was not "
                "moved.");
        // The startup folder itself may be missing, and a rename does not create it.
        if (!target.parent_path().empty()) fs::create_directories(target.parent_path());
        // On POSIX systems a rename silently replaces an existing file, so an entry created in the
        // meantime would be lost without this test.
        if (path_exists(target) || fs::is_symlink(target))
            throw std::runtime_error("The original startup shortcut already exists.");
        rename_file(file, target);
        try {
            remove_records({item.disabled_id});
        } catch (...) {
            std::error_code ec;
            // The error_code form keeps a failed move back from replacing the store's error, which
            // is the one the caller gets.
            fs::rename(target, file, ec);
            throw;
        }
        return;
    }
    throw std::runtime_error("This startup item type cannot be enabled.");
}

// A failed query counts as not elevated.
bool is_running_as_admin() {
    try {
        return platform::is_elevated();
    } catch (...) {
        return false;
    }
}

// Judges by the error code and not by the message text. The filesystem_error from a failed rename
// derives from system_error and is covered; a plain runtime_error carries no code and gives false.
bool is_access_denied_error(const std::exception& error) {
    if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
        const auto code = system->code();
        return code == std::errc::permission_denied || code == std::errc::operation_not_permitted ||
               code.value() == 5;
    }
    if (const auto* files = dynamic_cast<const fs::filesystem_error*>(&error)) {
        const auto code = files->code();
        return code == std::errc::permission_denied || code == std::errc::operation_not_permitted;
    }
    return false;
}

// Starts this same program elevated, with its own folder as the working directory. Only a result
// above 32 counts as started. The running process is not ended here; that is left to the caller.
bool relaunch_as_admin(const std::vector<std::string>& arguments) {
    const fs::path self = platform::executable_path();
    return platform::launch_elevated(self, arguments, self.parent_path()) > 32;
}

}  // namespace quilmo::startup_manager
