/*
 * Ties the shell's data folder routines to this program's own location record, and reads and
 * writes its JSON files. No state is kept here: each request for the data folder asks the shell
 * again. A move is first tested by data_location_refusal, which changes nothing, and then done by
 * copy_data_contents, which also moves the pointer.
 */
#include "social/core/storage.h"

#include <quilmo/platform/paths.h>

#include "base/digest.h"
#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "shell/data_location.h"
#include "social/variant.h"

namespace fs = std::filesystem;

namespace quilmo::social {

namespace {

const shell::DataLocationVariant& location() { return quilmo_social_variant().data_location; }

// Plain comparisons do not depend on the locale, and each byte of a non-ASCII letter falls outside
// them.
bool is_safe_name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '-';
}

}  // namespace

fs::path clean_typed_path(std::string_view value) {
    return shell::clean_typed_path(location(), value);
}

std::string normalized_path_text(const fs::path& path) { return platform::path_key(path); }

bool same_path(const fs::path& left, const fs::path& right) {
    return shell::same_path(left, right);
}

// "a b//c!" becomes "a_b_c_" and, trimmed, "a_b_c"; ".." becomes "default", so the result cannot
// climb to a parent folder. Names are not unique: "a/b" and "a:b" both give "a_b".
std::string safe_cache_name(std::string_view value) {
    std::string out;
    bool in_run = false;
    for (char c : value) {
        if (is_safe_name_char(c)) {
            out += c;
            // A typed underscore counts as a safe character and ends the run, so "a_ b" gives
            // "a__b".
            in_run = false;
        } else if (!in_run) {
            out += '_';
            in_run = true;
        }
    }
    const auto first = out.find_first_not_of("._");
    if (first == std::string::npos) return "default";
    return out.substr(first, out.find_last_not_of("._") - first + 1);
}

fs::path resolve_custom_data_folder(const fs::path& selected_folder) {
    return shell::resolve_final_data_folder(location(), selected_folder);
}

fs::path read_data_folder() { return shell::read_location(location()).folder; }

void save_data_folder_pointer(const fs::path& data_folder) {
    shell::save_location(
        location(), data_folder.empty() ? shell::default_data_folder(location()) : data_folder);
}

// The folder is read once, so the one created is the one returned even if the pointer changes
// meanwhile.
fs::path ensure_data_folder() {
    const fs::path folder = read_data_folder();
    shell::ensure_data_folder(location(), folder);
    return folder;
}

std::optional<std::string> data_location_refusal(const fs::path& current, std::string_view typed) {
    try {
        const fs::path cleaned = clean_typed_path(typed);
        // The folder in use, as it stands, is no move at all.
        if (cleaned.is_absolute() && same_path(cleaned, current)) return std::nullopt;
        const fs::path def = shell::default_data_folder(location());
        // The default folder typed in full is taken as it stands, not resolved like a folder the
        // user picked.
        const fs::path folder =
            !cleaned.empty() && same_path(cleaned, def) ? def : resolve_custom_data_folder(cleaned);
        // Compared again after resolving, because a picked parent folder can lead to the folder
        // already in use.
        if (same_path(folder, current)) return std::nullopt;
        // Walks up to the root, since a file anywhere on the way would stop the folder from being
        // made. Parts that do not exist yet pass. The root is its own parent, which ends the loop.
        for (fs::path part = folder;; part = part.parent_path()) {
            std::error_code ec;
            if (fs::exists(part, ec) && !fs::is_directory(part, ec))
                return part.string() + " is a file, not a folder. Choose a folder for the data.";
            if (!part.has_parent_path() || part.parent_path() == part) break;
        }
        shell::refuse_nested_folders(current, folder);
    } catch (const shell::DataLocationError& refused) {
        return refused.what();
    }
    return std::nullopt;
}

void copy_data_contents(const fs::path& source, const fs::path& destination) {
    // The pointer names the copy within the move's journal: a kill undoes both or neither.
    shell::copy_data_folder(location(), source, destination, true,
                            shell::pointer_file_path(location()),
                            [&] { save_data_folder_pointer(destination); });
}

shell::DataFileRead read_json(const fs::path& path, shell::JsonShape shape) {
    return shell::read_json_data_file(path, shell::JsonReadOptions(shape, base::BomPolicy::Reject));
}

nlohmann::ordered_json load_json(const fs::path& path, const nlohmann::ordered_json& fallback) {
    shell::DataFileRead read = read_json(path);
    return read.read() ? std::move(read.value) : fallback;
}

std::string json_file_text(const nlohmann::ordered_json& data) {
    return base::to_python_json(data, base::JsonWriteOptions{2, true, true, false});
}

void save_json(const fs::path& path, const nlohmann::ordered_json& data) {
    // The text is complete before the disk is touched, so a value that cannot be converted leaves
    // the old file as it was.
    const std::string text = json_file_text(data);
    try {
        if (path.has_parent_path()) fs::create_directories(path.parent_path());
    } catch (const fs::filesystem_error& failure) {
        // The library's own words ("filesystem error: cannot create directories")
        // are no sentence for the user.
        throw std::runtime_error("The folder " + failure.path1().string() +
                                 " could not be made: " + failure.code().message() + ".");
    }
    fs::path temp = path;
    // A random name keeps two saves of one file from sharing a temporary file. It stays in the
    // target's folder because a rename cannot cross file systems.
    temp += ".tmp-" + base::uuid4_hex();
    base::atomic_write_file_through(path, text, temp);
}

shell::SaveResult save_json_file(const fs::path& path, const nlohmann::ordered_json& data) {
    return shell::run_save(path, [&] { save_json(path, data); });
}

}  // namespace quilmo::social
