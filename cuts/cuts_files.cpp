/*
 * Reads and writes the cuts and the settings as JSON, and derives from the cuts an INI text that
 * lists the folder paths. CutsStore reads its two JSON files through read(), which gathers notices
 * for the user, and load_data and load_settings turn the result into an object callers can index.
 * Those two loads also set the stuck flags that make save_items and save_settings refuse to write,
 * so the refusal depends on a load having come before the save. A save of the cuts writes the data
 * file first and the INI after it.
 */
#include "cuts/cuts_files.h"

#include <algorithm>
#include <ctime>
#include <stdexcept>
#include <system_error>

#include <quilmo/platform/paths.h>

#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "shell/diagnostics.h"

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace quilmo::cuts {

namespace {

const base::JsonWriteOptions CUTS_JSON = {2, true, true, false};

// Hand-edited values that are not text read as their JSON form; null as empty.
std::string text_of(const ordered_json& object, const char* key) {
    // A hand-edited "name": 42 comes out as the text 42, so a wrong type does not cost the user
    // the entry.
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return "";
    if (it->is_string()) return it->get<std::string>();
    base::JsonWriteOptions compact;
    compact.indent = -1;
    return base::to_python_json(*it, compact);
}

// The first spelling of a name wins and the order is kept: " Work", "work" and "" give just
// "Work". The set holds the folded forms, while the result keeps the case as written.
std::vector<std::string> unique_trimmed(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const std::string& raw : names) {
        std::string name = base::trim(raw);
        if (name.empty() || !seen.insert(base::casefold(name)).second) continue;
        out.push_back(std::move(name));
    }
    return out;
}

// ordered_json keeps keys in the order of insertion, so these lines also fix the order of the keys
// in the file.
ordered_json item_json(const CutItem& item) {
    ordered_json o = ordered_json::object();
    o["id"] = item.id;
    o["name"] = item.name;
    o["target"] = item.target;
    o["kind"] = item.kind;
    o["category"] = item.category;
    o["created"] = item.created;
    o["updated"] = item.updated;
    return o;
}

}  // namespace

ordered_json load_json(const fs::path& path, const ordered_json& fallback) {
    std::optional<ordered_json> value = base::read_json_file(path, base::BomPolicy::Skip);
    // The types must be equal, so an object as fallback turns away a list. The caller cannot tell
    // a missing file from a bad one, and nothing is set aside here as CutsStore::read does.
    if (!value || value->type() != fallback.type()) return fallback;
    return *value;
}

shell::SaveResult save_json(const fs::path& path, const ordered_json& value) {
    // The folder is created inside the callback, so run_save covers that step as well as the
    // write. A bare file name has no parent path and skips it.
    return shell::run_save(path, [&] {
        if (path.has_parent_path()) fs::create_directories(path.parent_path());
        base::write_json_file(path, value, CUTS_JSON);
    });
}

std::string safe_ini_key(std::string_view text) {
    std::string out;
    bool space = false;
    for (const char c : text) {
        // A NUL would end the key early for a reader in C.
        const bool blank = c == '=' || c == ' ' || (c >= '\t' && c <= '\r') || c == '\0';
        if (blank) {
            // A blank is only remembered, and written once a kept character follows. Leading and
            // trailing blanks therefore never come out, and " a = b " becomes "a b".
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

std::string unique_ini_key(std::string_view name, std::set<std::string>& used_keys) {
    std::string base_key = safe_ini_key(name);
    if (base_key.empty()) base_key = UNNAMED_FOLDER;
    std::string candidate = base_key;
    // Numbers are added to base_key, not to the last candidate, so they do not pile up: with
    // "docs" and "docs (2)" used, "Docs" becomes "Docs (3)". The test is on folded forms because
    // INI readers such as the Windows profile functions ignore case in keys.
    for (int number = 2; used_keys.count(base::casefold(candidate)); ++number)
        candidate = base_key + " (" + std::to_string(number) + ")";
    used_keys.insert(base::casefold(candidate));
    return candidate;
}

std::string folder_paths_ini_text(const std::vector<CutItem>& items) {
    std::set<std::string> used;
    std::string text = "[FolderPaths]\r\n";
    for (const CutItem& item : items) {
        // Skipped before a key is made, so a file or web cut uses up no number. Among folder cuts
        // of one name the first in the list gets the plain key, so reordering the cuts can change
        // their keys.
        if (item.kind != KIND_FOLDER) continue;
        const std::string key = unique_ini_key(item.name, used);
        std::string path = clean_typed_path(item.target);
        if (has_line_break_or_nul(path)) {
            // A line break would start a line of its own, a section even.
            std::erase_if(path, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
            shell::write_diagnostic(
                "QuilmoPaths.ini: line breaks and NUL characters left out "
                "of the path of " +
                    key,
                true);
        }
        text += key + "=" + path + "\r\n";
    }
    return text + "\r\n";
}

CutsStore::CutsStore(fs::path data_folder, fs::path paths_ini)
    : data_folder_(std::move(data_folder)),
      paths_ini_(paths_ini.empty() ? platform::map_windows_path(FOLDER_PATHS_INI_WINDOWS)
                                   : std::move(paths_ini)) {}

shell::DataFileRead CutsStore::read(const fs::path& file, const shell::JsonReadOptions& options) {
    shell::DataFileRead read = shell::read_json_data_file(file, options);
    const std::string notice = shell::set_aside_notice(read);
    // Each load reads the file again, and a file that stays unusable could yield the same sentence
    // every time. The comparison covers the notices not yet taken.
    if (!notice.empty() && std::find(notices_.begin(), notices_.end(), notice) == notices_.end())
        notices_.push_back(notice);
    return read;
}

ordered_json CutsStore::load_data() {
    // Lists of another type would be lost at the next save as surely as bad JSON.
    const shell::DataFileRead data =
        read(data_file(), {shell::JsonShape::Object, base::BomPolicy::Skip,
                           [](const ordered_json& value) -> std::string {
                               // contains must come first: operator[] on a const JSON object needs
                               // the key to exist. A missing list passes, as it is filled in
                               // below.
                               for (const char* key : {"items", "categories"})
                                   if (value.contains(key) && !value[key].is_array())
                                       return std::string(key) + " is not a list";
                               return "";
                           }});
    if (data.set_aside()) set_aside_ = data.kept_as;
    // Nothing resets this flag, so save_items keeps refusing for the life of this store, even if a
    // later load succeeds.
    if (!data.writable()) data_stuck_ = true;
    ordered_json object = data.read() ? data.value : ordered_json::object();
    // load_items and load_categories index these keys on a const object without a test, so both
    // must be present even for a new or unusable file.
    if (!object.contains("items")) object["items"] = ordered_json::array();
    if (!object.contains("categories")) object["categories"] = ordered_json::array();
    return object;
}

std::vector<CutItem> CutsStore::load_items() {
    std::vector<CutItem> items;
    // The named local keeps the object alive for the whole loop. In C++20, looping over
    // load_data()["items"] directly would refer into a temporary already destroyed.
    const ordered_json data = load_data();
    for (const ordered_json& entry : data["items"]) {
        if (!entry.is_object()) continue;
        CutItem item;
        item.name = base::trim(text_of(entry, "name"));
        item.target = base::trim(text_of(entry, "target"));
        // An entry skipped here is also absent from the file once the returned list is saved.
        if (item.name.empty() || item.target.empty()) continue;
        item.id = text_of(entry, "id");
        // The new id lives only in the returned list until that is saved; another load before then
        // makes a different one.
        if (item.id.empty()) item.id = new_id();
        // Needs the trimmed target set above, since a kind that is not one of the three words is
        // inferred from it.
        item.kind = normalize_kind(text_of(entry, "kind"), item.target);
        item.category = base::trim(text_of(entry, "category"));
        item.created = text_of(entry, "created");
        item.updated = text_of(entry, "updated");
        items.push_back(std::move(item));
    }
    return items;
}

std::vector<std::string> CutsStore::load_categories() {
    std::vector<std::string> names;
    const ordered_json data = load_data();
    for (const ordered_json& entry : data["categories"]) {
        if (entry.is_null()) continue;
        names.push_back(entry.is_string() ? entry.get<std::string>()
                                          : base::to_python_json(entry, {-1, true, false, false}));
    }
    return unique_trimmed(names);
}

shell::SaveResult CutsStore::save_items(const std::vector<CutItem>& items,
                                        const std::optional<std::vector<std::string>>& categories) {
    // Must run before the test of data_stuck_: with no list given, load_categories reads the file
    // and may be what sets the flag. With a list given, the flag is as earlier loads left it.
    std::vector<std::string> names = categories ? *categories : load_categories();
    if (data_stuck_)
        return shell::SaveResult::failure(
            data_file(),
            "The data file could not be read nor moved aside, so it was left as it is.");
    // The cuts' categories go after the stored names, so a stored "Work" wins over a cut's "work"
    // in the list. The cut itself keeps its own spelling.
    for (const CutItem& item : items) names.push_back(item.category);
    names = unique_trimmed(names);

    // Built anew rather than from the loaded object, so a top-level key other than these three
    // does not outlive a save.
    ordered_json data = ordered_json::object();
    data["version"] = 1;
    data["categories"] = names;
    ordered_json list = ordered_json::array();
    for (const CutItem& item : items) list.push_back(item_json(item));
    data["items"] = std::move(list);
    // A failure here leaves the INI untouched. A failure of the INI after it is returned too,
    // though the data file has by then been written.
    if (shell::SaveResult saved = save_json(data_file(), data); !saved) return saved;
    return save_folder_paths_ini(items);
}

ordered_json CutsStore::load_settings() {
    const shell::DataFileRead read_settings = read(settings_file(), {shell::JsonShape::Object});
    if (!read_settings.writable()) settings_stuck_ = true;
    ordered_json settings = read_settings.read() ? read_settings.value : ordered_json::object();
    // Makes this load write to disk when either key is found. erase does nothing for a key that is
    // absent, so one test serves both, and after a successful save the next load writes nothing.
    if (settings.contains("last_category") || settings.contains("last_item_id")) {
        settings.erase("last_category");
        settings.erase("last_item_id");
        // A failure is logged; the keys go again at the next save of the settings.
        static_cast<void>(save_settings(settings));
    }
    return settings;
}

shell::SaveResult CutsStore::save_settings(const ordered_json& settings) {
    if (settings_stuck_)
        return shell::SaveResult::failure(
            settings_file(),
            "The settings file could not be read nor moved aside, so it was left as it is.");
    return save_json(settings_file(), settings);
}

shell::SaveResult CutsStore::save_folder_paths_ini(const std::vector<CutItem>& items) {
    // The whole INI is replaced by text made from the given cuts, so lines added to it by hand do
    // not last.
    return shell::run_save(paths_ini_, [&] {
        fs::create_directories(paths_ini_.parent_path());
        base::atomic_write_file(paths_ini_, folder_paths_ini_text(items));
    });
}

shell::SaveResult CutsStore::ensure_folder_paths_ini() {
    std::error_code ec;
    // An existing INI counts as good without a look at its content. An error from exists reads as
    // missing, and the write that follows then gives the result.
    if (fs::exists(paths_ini_, ec)) return shell::SaveResult::success(paths_ini_);
    return save_folder_paths_ini(load_items());
}

}  // namespace quilmo::cuts
