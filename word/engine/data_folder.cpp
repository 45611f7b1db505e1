/*
 * Tracks which folder holds the settings and backups, moves their contents when another folder is
 * chosen, and reads and writes the settings as JSON. One process-wide active folder sits behind
 * the settings and backup paths, which are worked out anew on each call and so follow a move at
 * once. The folder work goes to the shell layer together with this program's location record. A
 * move copies first, changes the pointer file as part of that copy, and switches the active folder
 * only afterwards, so a copy that throws leaves the old folder active. The save format table at
 * the end stands apart from all this.
 */
#include "word/engine/data_folder.h"

#include <mutex>
#include <stdexcept>

#include <quilmo/platform/paths.h>

#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "shell/data_location.h"
#include "word/engine/variant.h"

namespace quilmo::word {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

const shell::DataLocationVariant& location_record() { return quilmo_word_variant().data_location; }

// The mutex guards `folder`. An empty `folder` means that no location has been read yet, which
// data_dir() takes as its cue to read one.
struct ActiveFolder {
    std::mutex mutex;
    std::optional<fs::path> folder;
};

// Built on the first call, so code that runs during static initialisation elsewhere still finds a
// constructed mutex.
ActiveFolder& active() {
    static ActiveFolder a;
    return a;
}

// weakly_canonical accepts a path whose last parts do not exist yet, which a move needs because
// its target may still have to be created. When resolving fails, the path is only tidied as text
// and may stay relative.
fs::path resolved(const fs::path& p) {
    std::error_code ec;
    fs::path r = fs::weakly_canonical(fs::absolute(p, ec), ec);
    return ec ? p.lexically_normal() : r;
}

bool same_folder(const fs::path& a, const fs::path& b) { return resolved(a) == resolved(b); }

// Creating the subfolder creates the data folder above it too; folders that already exist are no
// error.
void make_folder_with_backups(const fs::path& folder) {
    fs::create_directories(folder / BACKUPS_FOLDER_NAME);
}

}  // namespace

fs::path app_dir() {
    std::error_code ec;
    fs::path exe = fs::canonical(platform::executable_path(), ec);
    return (ec ? platform::executable_path() : exe).parent_path();
}

fs::path default_data_dir() { return shell::default_data_folder(location_record()); }

fs::path data_location_settings_file() { return shell::pointer_file_path(location_record()); }

// The location is read with no lock held; set_active_data_dir() takes the mutex itself.
fs::path initialise_data_location() {
    const fs::path folder = shell::read_location(location_record()).folder;
    set_active_data_dir(folder);
    return folder;
}

void set_active_data_dir(const fs::path& path) {
    std::lock_guard lock(active().mutex);
    active().folder = path;
}

// The inner block ends the lock before initialise_data_location() runs, because that takes the
// same non-recursive mutex again and would otherwise deadlock. The folder is returned as a copy
// made under the lock.
fs::path data_dir() {
    {
        std::lock_guard lock(active().mutex);
        if (active().folder) return *active().folder;
    }
    return initialise_data_location();
}

fs::path settings_file() { return data_dir() / SETTINGS_FILE_NAME; }
fs::path backup_dir() { return data_dir() / BACKUPS_FOLDER_NAME; }
std::string current_data_location_text() { return data_dir().string(); }

std::optional<fs::path> clean_location_path(std::string_view value) {
    std::string unquoted = base::python_strip(value);
    // Quotes come off in matching pairs, layer by layer: "'/srv/data'" in double quotes becomes
    // '/srv/data' and then /srv/data. The size test keeps a lone quote from counting as both ends
    // of a pair.
    while (unquoted.size() >= 2 && unquoted.front() == unquoted.back() &&
           (unquoted.front() == '"' || unquoted.front() == '\''))
        unquoted = base::python_strip(std::string_view(unquoted).substr(1, unquoted.size() - 2));
    if (unquoted.empty()) return std::nullopt;
    // Changed on a copy, so the shared record keeps its own rules: here an empty entry must not
    // turn into the default folder.
    shell::DataLocationVariant v = location_record();
    v.empty_typed_is_default = false;
    v.default_data_dir_env.clear();
    const fs::path cleaned = shell::clean_typed_path(v, unquoted);
    if (cleaned.empty()) return std::nullopt;
    return cleaned;
}

std::optional<fs::path> clean_optional_folder_path(std::string_view value) {
    return clean_location_path(value);
}

std::optional<fs::path> load_data_location_setting() {
    shell::DataLocationVariant v = location_record();
    // The pointer is read here whatever the environment says.
    v.env_ignores_pointer = false;
    const shell::DataLocation location = shell::read_location(v);
    // The default folder is reported as nothing, so the caller can tell a chosen folder from a
    // fallback.
    if (!location.is_custom) return std::nullopt;
    return location.folder;
}

// The default folder is created even when `path` lies elsewhere; if that throws, the pointer has
// not been touched.
void save_data_location_setting(const fs::path& path) {
    fs::create_directories(default_data_dir());
    shell::DataLocationVariant v = location_record();
    shell::save_location(v, path);
}

namespace {

// The error code is dropped, so a missing pointer file is no error and a failed removal does not
// stop the return to the default folder.
void remove_data_location_setting() {
    std::error_code ec;
    fs::remove(data_location_settings_file(), ec);
}

std::string folded_name(const fs::path& p) {
    fs::path q = p;
    while (!q.empty() && q.filename().empty()) q = q.parent_path();
    return base::casefold(q.filename().string());
}

}  // namespace

// Applied to its own result it changes nothing, so choosing the active folder again does not nest
// a second pair inside it. A Word folder counts only directly below QuilmoData: /srv/Word becomes
// /srv/Word/QuilmoData/Word.
fs::path word_data_dir_for_base_location(const fs::path& path) {
    fs::path base = path;
    while (base.has_relative_path() && base.filename().empty()) base = base.parent_path();
    if (folded_name(base) == base::casefold("Word") &&
        folded_name(base.parent_path()) == base::casefold("QuilmoData"))
        return base;
    if (folded_name(base) == base::casefold("QuilmoData")) return base / "Word";
    return base / "QuilmoData" / "Word";
}

void copy_data_folder_contents(const fs::path& source, const fs::path& target,
                               bool overwrite_settings_file) {
    shell::copy_data_folder(location_record(), source, target, overwrite_settings_file);
}

std::optional<fs::path> backup_settings_file_in_folder(const fs::path& folder,
                                                       std::chrono::system_clock::time_point now) {
    return shell::backup_data_file_in_folder(location_record(), folder, now);
}

bool change_data_location(std::string_view path_value) {
    const std::optional<fs::path> cleaned = clean_location_path(path_value);
    if (!cleaned) throw std::runtime_error("Data location is empty.");
    // Resolved before the rule so that it sees the real last folder names, and again after it
    // because the added folders may themselves be links.
    const fs::path target = resolved(word_data_dir_for_base_location(resolved(*cleaned)));
    const fs::path current = data_dir();
    if (same_folder(target, current)) return false;
    make_folder_with_backups(current);
    // The pointer goes within the move's journal: a kill undoes both or neither.
    shell::copy_data_folder(location_record(), current, target, false,
                            data_location_settings_file(),
                            [&] { save_data_location_setting(target); });
    set_active_data_dir(target);
    make_folder_with_backups(target);
    return true;
}

bool restore_default_data_location() {
    const fs::path target = default_data_dir();
    const fs::path current = data_dir();
    if (same_folder(current, target)) {
        remove_data_location_setting();
        return false;
    }
    fs::create_directories(target);
    // Must come before the copy, which overwrites the settings file in the target;
    // change_data_location() passes false there and needs no such backup.
    backup_settings_file_in_folder(target);
    shell::copy_data_folder(location_record(), current, target, true, data_location_settings_file(),
                            remove_data_location_setting);
    set_active_data_dir(target);
    make_folder_with_backups(target);
    return true;
}

Json load_json(const fs::path& path, const Json& default_value, shell::DataFileRead* read) {
    shell::JsonShape shape = shell::JsonShape::Any;
    shell::JsonReadOptions::Check check;
    // Objects and arrays are checked by shape. Any other default demands a value of exactly its
    // own type, and an empty string from the check means accepted.
    if (default_value.is_object())
        shape = shell::JsonShape::Object;
    else if (default_value.is_array())
        shape = shell::JsonShape::Array;
    else
        check = [kind = default_value.type()](const Json& value) {
            return value.type() == kind ? std::string() : std::string("not the expected kind");
        };
    shell::DataFileRead result =
        shell::read_json_data_file(path, {shape, base::BomPolicy::Skip, check});
    // Copied out before `result` is moved into `read` below.
    Json value = result.read() ? result.value : default_value;
    if (read) *read = std::move(result);
    return value;
}

std::string settings_json_bytes(const Json& data) {
    return base::to_python_json(
        data, {.indent = 2, .ensure_ascii = true, .crlf = true, .final_newline = false});
}

shell::SaveResult save_json(const fs::path& path, const Json& data) {
    // Both steps run inside the callback, so run_save() covers a failed folder creation as well as
    // a failed write. A bare file name has no parent to create.
    return shell::run_save(path, [&] {
        if (path.has_parent_path()) fs::create_directories(path.parent_path());
        base::atomic_write_file(path, settings_json_bytes(data));
    });
}

// Row order matters: save_format_index() returns positions in this table, and the keys, labels and
// file dialog filters follow it. Keys and suffixes must be lower case, because they are compared
// with casefolded input.
const std::vector<SaveFormat>& save_as_formats() {
    static const std::vector<SaveFormat> formats = {
        {"txt", "Text document", "Text document (*.txt)", "*.txt", ".txt"},
        {"md", "Markdown", "Markdown (*.md)", "*.md", ".md"},
        {"html", "HTML", "HTML (*.html)", "*.html", ".html"},
        {"docx", "Word document", "Word document (*.docx)", "*.docx", ".docx"},
    };
    return formats;
}

std::vector<std::string> save_format_keys() {
    std::vector<std::string> keys;
    for (const auto& f : save_as_formats()) keys.push_back(f.key);
    return keys;
}

std::string normalize_save_format(std::string_view value) {
    const std::string key = base::casefold(base::python_strip(value));
    for (const auto& f : save_as_formats())
        if (f.key == key) return key;
    return DEFAULT_SAVE_FORMAT;
}

// An unknown key is normalised to "txt" first and so gives that row's index, 0.
int save_format_index(std::string_view key) {
    const std::string normal = normalize_save_format(key);
    const auto& formats = save_as_formats();
    for (size_t i = 0; i < formats.size(); ++i)
        if (formats[i].key == normal) return static_cast<int>(i);
    return 0;
}

// The dot belongs to the suffix: ".HTML" gives "html", while "html" gives "". Unlike
// normalize_save_format(), there is no fallback to "txt".
std::string save_format_for_suffix(std::string_view suffix) {
    const std::string folded = base::casefold(suffix);
    for (const auto& f : save_as_formats())
        if (f.suffix == folded) return f.key;
    return {};
}

std::vector<std::string> save_format_labels() {
    std::vector<std::string> labels;
    for (const auto& f : save_as_formats()) labels.push_back(f.label);
    return labels;
}

// Each format adds a text and a pattern, so filter number i is row i of the table, and "All files"
// comes last as number 4.
std::string save_format_wildcard() {
    std::vector<std::string> parts;
    for (const auto& f : save_as_formats()) {
        parts.push_back(f.wildcard_text);
        parts.push_back(f.pattern);
    }
    parts.emplace_back("All files (*.*)");
    parts.emplace_back("*.*");
    return base::join(parts, "|");
}

}  // namespace quilmo::word
