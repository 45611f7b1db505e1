/*
 * Finds the QuilmoNotes data file, reads it without changing it and flattens its tree of
 * categories into a list of labelled notes. The candidate paths are built in order of preference,
 * and the loader takes the first one that parses as a JSON object. Parsing is followed by two
 * walks over the same tree: collect_notes indexes the notes by id, then list_notes writes the
 * entries and looks up references in that index. Damaged files and odd members are passed over,
 * but a tree nested too deeply raises an exception that the loader does not catch.
 */
#include "word/window/quilmo_notes_reader.h"

#include <cstdlib>
#include <map>
#include <stdexcept>

#include <quilmo/platform/paths.h>
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "base/text.h"
#include "shell/data_location.h"

namespace quilmo::word {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

constexpr const char* DATA_FILE = "quilmo_notes_data.json";
// JSON levels read: each category is two (its object and its list), so several
// hundred categories deep. The walks below recurse once per category, and a label
// holds every category above its note: an endless tree must be refused, not walked.
constexpr int MAX_NOTES_DEPTH = 1000;
constexpr const char* TOO_DEEP =
    "The QuilmoNotes data file has categories nested too deeply to read.";
constexpr const char* POINTER_FILE = "quilmo_notes_settings.json";

// A member that is missing or of another type gives the fallback, so one odd value does not spoil
// the whole file.
std::string text_member(const Json& node, const char* key, const std::string& fallback) {
    const auto it = node.find(key);
    if (it == node.end() || !it->is_string()) return fallback;
    return it->get<std::string>();
}

const Json& list_member(const Json& node, const char* key) {
    // Static because a reference is returned: a local empty array would be gone by the time the
    // caller walks it.
    static const Json empty = Json::array();
    const auto it = node.find(key);
    return it != node.end() && it->is_array() ? *it : empty;
}

std::string node_type(const Json& node) { return text_member(node, "type", ""); }

// Runs over the whole tree before any entry is written, so a reference may stand ahead of its
// note. The map points into the parsed document, which must stay alive and unchanged while the map
// is used. Of two notes with one id, the later wins.
void collect_notes(const Json& items, std::map<std::string, const Json*>& notes) {
    for (const Json& node : items) {
        if (!node.is_object()) continue;
        const std::string type = node_type(node);
        if (type == "note") {
            const auto id = node.find("id");
            if (id != node.end())
                notes[id->is_string() ? id->get<std::string>() : id->dump()] = &node;
        } else if (type == "category") {
            collect_notes(list_member(node, "children"), notes);
        }
    }
}

// path holds the titles of the categories now open. Each push is matched by a pop after the
// children, so a note's label names only the categories above it.
void list_notes(const Json& items, const std::map<std::string, const Json*>& notes,
                std::vector<std::string>& path, std::vector<QuilmoNoteEntry>& out) {
    for (const Json& node : items) {
        if (!node.is_object()) continue;
        const std::string type = node_type(node);
        if (type == "category") {
            path.push_back(text_member(node, "title", "Untitled Category"));
            list_notes(list_member(node, "children"), notes, path, out);
            path.pop_back();
            continue;
        }
        const Json* note = &node;
        // Anything that is neither category nor note is treated as a reference. Without a note_id,
        // or with one that no note has, it is left out.
        if (type != "note") {
            const auto ref = node.find("note_id");
            if (ref == node.end()) continue;
            // The key is formed just as in collect_notes, so the number 7 and the string "7" refer
            // to the same note.
            const auto found = notes.find(ref->is_string() ? ref->get<std::string>() : ref->dump());
            if (found == notes.end()) continue;
            note = found->second;
        }
        QuilmoNoteEntry entry;
        entry.title = text_member(*note, "title", "Untitled Note");
        entry.text = text_member(*note, "text", "");
        // Categories "Work" and "Ideas" with the note "Plan" give "Work\Ideas\Plan". A referenced
        // note gets the path of the place that refers to it.
        for (const std::string& step : path) entry.label += step + "\\";
        entry.label += entry.title;
        out.push_back(std::move(entry));
    }
}

// Outer white space and matching outer quotes gone, variables and ~ expanded.
fs::path clean_folder_text(std::string_view typed) {
    std::string text = base::trim(typed);
    // Peels one pair of quotes a round and trims again, so nested pairs go too. At least two
    // characters are needed, or a lone quote would count as its own partner.
    while (text.size() >= 2 && text.front() == text.back() &&
           (text.front() == '"' || text.front() == '\''))
        text = base::trim(std::string_view(text).substr(1, text.size() - 2));
    if (text.empty()) return {};
    return shell::clean_typed_path(shell::DataLocationVariant{}, text);
}

// Reads the data folder named in a settings file. Whatever goes wrong, from a missing file to
// broken JSON, means only that this pointer adds no candidate.
std::optional<fs::path> pointer_data_file(const fs::path& pointer) {
    try {
        std::error_code error;
        if (!fs::is_regular_file(pointer, error)) return std::nullopt;
        const Json value = Json::parse(base::read_file_bytes(pointer));
        if (!value.is_object()) return std::nullopt;
        const auto dir = value.find("data_dir");
        if (dir == value.end() || !dir->is_string()) return std::nullopt;
        const fs::path folder = clean_folder_text(dir->get<std::string>());
        // An empty folder joined with the file name would be a relative path, looked up in
        // whatever directory is current.
        if (folder.empty()) return std::nullopt;
        return folder / DATA_FILE;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

// Climbs to the nearest folder named quilmonotes in any case: /apps/QuilmoNotes/bin gives
// /apps/QuilmoNotes. Without one, the program folder itself is the answer.
fs::path quilmo_notes_root(const fs::path& program_folder) {
    for (fs::path folder = program_folder; !folder.empty(); folder = folder.parent_path()) {
        if (base::to_lower_ascii(folder.filename().string()) == "quilmonotes") return folder;
        // The parent of a root folder is that root again, so without this test the loop would
        // never end.
        if (folder == folder.parent_path()) break;
    }
    return program_folder;
}

std::vector<fs::path> quilmo_notes_data_candidates(const fs::path& program_folder) {
    const fs::path root = quilmo_notes_root(program_folder);
    const fs::path suite_notes = platform::map_windows_path(R"(C:\QuilmoData\Notes)");
    const std::vector<fs::path> data_folders = {suite_notes, root / "QuilmoNotesPortable" / "Data",
                                                root / "QuilmoApps" / "QuilmoNotes" / "Data"};
    // The order is the preference: the environment variable, then the folders named by pointer
    // files, then the usual data folders themselves.
    std::vector<fs::path> found;
    // QuilmoNotes itself keeps its data in this folder when the variable is set.
    if (const char* env = std::getenv("QUILMONOTES_DATA_DIR"); env && *env) {
        const fs::path folder = clean_folder_text(env);
        if (!folder.empty()) found.push_back(folder / DATA_FILE);
    }
    for (const fs::path& folder : data_folders)
        if (auto file = pointer_data_file(folder / POINTER_FILE)) found.push_back(*file);
    for (const fs::path& folder : data_folders) found.push_back(folder / DATA_FILE);
    // Linux names differing in case are different files: duplicates compare exactly.
    std::vector<fs::path> unique;
    std::vector<std::string> keys;
    // Keeps the first of equal paths, so removing duplicates does not change the preference.
    for (const fs::path& file : found) {
        const std::string key = platform::path_key(file);
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
        keys.push_back(key);
        unique.push_back(file);
    }
    return unique;
}

std::vector<fs::path> quilmo_notes_data_candidates() {
    return quilmo_notes_data_candidates(platform::executable_path().parent_path());
}

std::optional<std::vector<QuilmoNoteEntry>> quilmo_note_entries(const std::string& json_text) {
    bool too_deep = false;
    // What lies past the bound is dropped as it is parsed, so it is never held.
    const Json data = Json::parse(
        json_text,
        [&too_deep](int depth, Json::parse_event_t, Json&) {
            if (depth > MAX_NOTES_DEPTH) too_deep = true;
            return depth <= MAX_NOTES_DEPTH;
        },
        false);
    // With exceptions turned off, text that is not JSON comes back as a discarded value. Nothing
    // returned means "try the next file"; an empty list means a valid file without notes.
    if (data.is_discarded() || !data.is_object()) return std::nullopt;
    if (too_deep) throw std::runtime_error(TOO_DEEP);
    const Json& items = list_member(data, "items");
    std::map<std::string, const Json*> notes;
    collect_notes(items, notes);
    std::vector<std::string> path;
    std::vector<QuilmoNoteEntry> entries;
    // The entries hold copies of the strings, so they outlive the parsed document and the map of
    // pointers into it.
    list_notes(items, notes, path, entries);
    return entries;
}

std::pair<std::vector<QuilmoNoteEntry>, std::optional<fs::path>> load_quilmo_notes_for_insert(
    const std::vector<fs::path>& candidates) {
    // The first file that parses ends the search even if it has no notes; later candidates are not
    // merged in. Its path is returned with the entries.
    for (const fs::path& candidate : candidates) {
        std::error_code error;
        if (!fs::is_regular_file(candidate, error)) continue;
        std::string bytes;
        try {
            bytes = base::read_file_bytes(candidate);
        } catch (const std::exception&) {
            continue;
        }
        // A UTF-8 byte order mark is not part of the JSON and is cut off before parsing.
        if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
        // Another program's file, read only: one caught half written is passed over,
        // never set aside.
        if (auto entries = quilmo_note_entries(bytes)) return {std::move(*entries), candidate};
    }
    return {{}, std::nullopt};
}

std::pair<std::vector<QuilmoNoteEntry>, std::optional<fs::path>> load_quilmo_notes_for_insert() {
    return load_quilmo_notes_for_insert(quilmo_notes_data_candidates());
}

}  // namespace quilmo::word
