/*
 * Holds the fixed table of programs and turns each row into real paths, pointer bytes, writes and
 * deletions. write_pointer and clear_pointer both take their locations from pointer_files(), so
 * they work on the same set of files. The path helpers lead from typed text to a usable folder:
 * clean_path_text makes a path of it, resolve_quilmo_data_root turns a path into a data root, and
 * write_test shows that a folder can be written.
 */
#include "utilities/quilmo_data_manager/app_pointers.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include <quilmo/platform/paths.h>
#include <nlohmann/json.hpp>

#include "base/json.h"
#include "base/text.h"
#include "shell/data_files.h"
#include "shell/data_location.h"

namespace fs = std::filesystem;

namespace quilmo::datamanager {

namespace {

const char* const WRITE_TEST_FILE = ".__quilmo_data_manager_write_test__";

const base::JsonWriteOptions POINTER_FORMAT{2, true, false, true};

}  // namespace

const std::vector<AppPointer>& app_pointers() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. QuilmoConnect has two places, and its per-user file comes first, so that one is also
    // written and deleted first.
    static const std::vector<AppPointer> table = {
        {"Quilmo Database",
         "Database",
         {{false, R"(C:\QuilmoData\Database\Settings\data_location.json)"}},
         "data_dir"},
        {"Quilmo Diary",
         "Calendar",
         {{false, R"(C:\QuilmoData\Calendar\quilmo_diary_location.json)"}},
         "data_dir"},
        {"Quilmo Media Centre",
         "MediaCentre",
         {{false, R"(C:\QuilmoData\MediaCentre\data_location.json)"}},
         "data_location"},
        {"QuilmoConnect",
         "QuilmoConnect",
         {{true, R"(QuilmoConnect\data_location.json)"},
          {false, R"(C:\QuilmoData\QuilmoConnect\data_location.json)"}},
         "requested_path"},
        {"QuilmoCuts",
         "QuilmoCuts",
         {{false, R"(C:\QuilmoData\QuilmoCuts\data_location.json)"}},
         "data_folder"},
        {"QuilmoNotes",
         "Notes",
         {{false, R"(C:\QuilmoData\Notes\quilmo_notes_settings.json)"}},
         "data_dir"},
        {"QuilmoWord",
         "Word",
         {{false, R"(C:\QuilmoData\Word\quilmo_word_location.json)"}},
         "data_dir"},
        {"QuilmoSocial",
         "QuilmoSocial",
         {{false, R"(C:\QuilmoData\QuilmoSocial\Settings\quilmo_social_location.json)"}},
         "data_folder"},
        {"QuilmoSpellCheck",
         "QuilmoSpellCheck",
         {{false, R"(C:\QuilmoData\AppSettings\QuilmoSpellCheck_location.json)"}},
         "data_folder"},
        {"QuilmoTexts",
         "Texts",
         {{false, R"(C:\QuilmoData\Texts\quilmo_texts_location.json)"}},
         "data_dir"},
    };
    return table;
}

// The folder can differ from the label: for Quilmo Diary and the root D:/QuilmoData this gives
// D:/QuilmoData/Calendar.
fs::path AppPointer::target_data_dir(const fs::path& root) const { return root / data_folder; }

fs::path AppPointer::default_data_dir() const { return standard_root() / data_folder; }

std::vector<fs::path> AppPointer::pointer_files() const {
    std::vector<fs::path> out;
    for (const PointerFile& place : pointer_file_places) {
        if (place.in_local_app_data) {
            std::string relative = place.path;
            // Outside Windows a backslash is an ordinary character in a file name, so without this
            // QuilmoConnect\data_location.json would become one oddly named file instead of a
            // folder and a file.
            for (char& c : relative)
                if (c == '\\') c = '/';
            out.push_back(local_app_data() / relative);
        } else {
            out.push_back(platform::map_windows_path(place.path));
        }
    }
    return out;
}

fs::path standard_root() { return platform::map_windows_path(QUILMO_DATA_ROOT); }

fs::path local_app_data() {
    const std::string local = base::env("LOCALAPPDATA");
    // An empty value must not be used: joining to it would give a path relative to the current
    // folder.
    return local.empty() ? platform::known_folder(platform::KnownFolder::LocalAppData)
                         : fs::path(local);
}

std::string pointer_bytes(const AppPointer& pointer, const fs::path& target_data_dir) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    // The member's name differs between rows (data_dir, data_location, requested_path,
    // data_folder), so it has to come from the row.
    json[pointer.key] = target_data_dir.string();
    return base::to_python_json(json, POINTER_FORMAT);
}

void write_pointer(const AppPointer& pointer, const fs::path& target_data_dir) {
    const std::string bytes = pointer_bytes(pointer, target_data_dir);
    for (const fs::path& file : pointer.pointer_files()) {
        fs::create_directories(file.parent_path());
        // A failed save comes back as a result, not an exception; throwing here lets callers
        // handle it like a failed create_directories.
        const shell::SaveResult saved = shell::write_data_file(file, bytes);
        if (!saved) throw std::runtime_error(saved.reason());
    }
}

void clear_pointer(const AppPointer& pointer) {
    for (const fs::path& file : pointer.pointer_files()) {
        std::error_code ec;
        fs::remove(file, ec);
        // A file that is already gone counts as cleared, so the call can be repeated. Any other
        // error ends the loop and leaves the row's later files in place.
        if (ec && ec != std::errc::no_such_file_or_directory)
            throw fs::filesystem_error("Could not delete the pointer file", file, ec);
    }
}

fs::path clean_path_text(std::string_view text) {
    static const shell::DataLocationVariant typed_rules;  // one pair of quotes, ~, variables
    return shell::clean_typed_path(typed_rules, text);
}

fs::path resolve_quilmo_data_root(const fs::path& selected_path) {
    std::error_code ec;
    fs::path root = fs::absolute(selected_path, ec).lexically_normal();
    // When the absolute form cannot be found, the path is only normalised and may stay relative.
    if (ec) root = selected_path.lexically_normal();
    // A trailing slash leaves the last part empty, which would defeat the name test below:
    // D:/QuilmoData/ becomes D:/QuilmoData here. A bare root such as / has no relative part and is
    // left alone.
    if (!root.has_filename() && root.has_relative_path()) root = root.parent_path();
    // /mnt/usb/quilmodata is kept as typed, while /mnt/usb gives /mnt/usb/QuilmoData. Resolving a
    // result again therefore changes nothing.
    if (base::iequals_ascii(root.filename().string(), QUILMO_DATA_FOLDER_NAME)) return root;
    return root / QUILMO_DATA_FOLDER_NAME;
}

bool same_path(const fs::path& left, const fs::path& right) {
    return shell::same_path(left, right);
}

void write_test(const fs::path& folder) {
    fs::create_directories(folder);
    const fs::path probe = folder / WRITE_TEST_FILE;
    {
        std::ofstream out(probe, std::ios::binary | std::ios::trunc);
        if (!out)
            throw std::runtime_error("Could not write to " + folder.string() + ": " +
                                     std::strerror(errno));
        out << "test";
        // Output is buffered, so a full disk may show only at the flush; the stream is tested
        // after it for that reason.
        out.flush();
        if (!out) {
            std::error_code ignored;
            fs::remove(probe, ignored);
            throw std::runtime_error("Could not write to " + folder.string() + ": " +
                                     std::strerror(errno));
        }
    }
    // This form of remove throws, so a folder that lets files be made but not deleted fails the
    // test too.
    fs::remove(probe);
}

}  // namespace quilmo::datamanager
