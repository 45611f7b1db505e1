/*
 * Finds cuts left by earlier setups and merges them into the present list. legacy_sources lists
 * the places, legacy_quilmocuts_items reads INI files and then .url shortcuts into fresh cuts, and
 * add_new_candidates keeps those whose key is new. Order matters along the way: of two cuts with
 * the same key, the one read first is kept. Files that cannot be read or parsed add nothing and
 * are not reported.
 */
#include "cuts/legacy_import.h"

#include <algorithm>
#include <set>
#include <system_error>

#include <quilmo/platform/paths.h>

#include "base/files.h"
#include "base/ini.h"
#include "base/text.h"

namespace fs = std::filesystem;

namespace quilmo::cuts {

namespace {

constexpr const char* FOLDER_SECTION = "FolderQuilmoCuts";
constexpr const char* FILE_SECTION = "QuilmoCuts";

// Keeps the order of first mention; paths that differ only in letter case count as one, and the
// first spelling stays.
void add_once(std::vector<fs::path>& paths, std::set<std::string>& seen, const fs::path& path) {
    if (seen.insert(base::casefold(path.string())).second) paths.push_back(path);
}

CutItem new_cut(std::string name, std::string target, std::string kind) {
    // One reading of the clock fills both time fields, so they start out equal.
    const std::string now = now_text();
    return CutItem{new_id(), std::move(name), std::move(target), std::move(kind), "", now, now};
}

}  // namespace

std::optional<fs::path> legacy_import_requirements_dir(const fs::path& program_folder) {
    std::error_code ec;
    for (fs::path folder = program_folder; !folder.empty(); folder = folder.parent_path()) {
        if (fs::is_directory(folder / "Import Requirements", ec))
            return folder / "Import Requirements";
        // The root folder is its own parent, so the climb must stop here or it would go on for
        // ever.
        if (folder == folder.root_path()) break;
    }
    return std::nullopt;
}

LegacySources legacy_sources(const fs::path& program_folder) {
    LegacySources sources;
    std::set<std::string> seen_files, seen_dirs;
    add_once(sources.cut_files, seen_files,
             platform::map_windows_path(R"(C:\QuilmoData\JAWSFiles\QuilmoCuts.ini)"));
    add_once(sources.cut_files, seen_files,
             platform::map_windows_path(R"(C:\QuilmoData\QuilmoCuts.ini)"));
    add_once(sources.favourites_dirs, seen_dirs,
             platform::map_windows_path(R"(C:\quilmodata\Text\Favourites)"));
    if (const auto requirements = legacy_import_requirements_dir(program_folder)) {
        add_once(sources.cut_files, seen_files, *requirements / "QuilmoCuts.ini");
        // The folder itself serves as a favourites folder, so shortcuts in its subfolders are
        // looked for as well.
        add_once(sources.favourites_dirs, seen_dirs, *requirements);
    }
    return sources;
}

std::optional<base::IniFile> read_ini_file(const fs::path& path) {
    std::string text;
    try {
        text = base::read_file_bytes(path);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // The byte order mark goes first, or it would stick to the first line. Text that is not valid
    // UTF-8 then rejects the whole file, so no cut is made from damaged text.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    if (!base::is_valid_utf8(text)) return std::nullopt;
    base::IniResult result = base::parse_ini(text, base::ini_legacy_dialect());
    return std::move(result.file);
}

// An ending in the option name outranks the section: "Work. Folder" under QuilmoCuts gives a
// folder cut named Work. The lengths cut off, 8 and 6, are those of ". folder" and ". file", so
// "Letters. FILE" (13 characters) keeps 7. An empty kind means that neither rule applied, and the
// caller drops the line.
std::pair<std::string, std::string> legacy_kind_and_name_from_ini_option(
    const std::string& section, const std::string& option) {
    const std::string name = base::trim(option);
    const std::string folded = base::casefold(name);
    auto ends_with = [&](const std::string& suffix) {
        return folded.size() >= suffix.size() &&
               folded.compare(folded.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    if (ends_with(". folder")) return {KIND_FOLDER, base::trim(name.substr(0, name.size() - 8))};
    if (ends_with(". file")) return {KIND_FILE, base::trim(name.substr(0, name.size() - 6))};
    if (section == FOLDER_SECTION) return {KIND_FOLDER, name};
    if (section == FILE_SECTION) return {KIND_FILE, name};
    return {"", name};
}

std::vector<CutItem> legacy_file_and_folder_items(const std::vector<fs::path>& files) {
    std::vector<CutItem> items;
    for (const fs::path& file : files) {
        const std::optional<base::IniFile> ini = read_ini_file(file);
        if (!ini) continue;
        for (const char* section : {FOLDER_SECTION, FILE_SECTION}) {
            const base::IniSection* values = ini->section(section);
            if (!values) continue;
            for (const auto& [option, value] : values->values) {
                auto [kind, name] = legacy_kind_and_name_from_ini_option(section, option);
                const std::string target = strip_surrounding_quotes(value);
                if (!kind.empty() && !name.empty() && !target.empty())
                    items.push_back(new_cut(name, target, kind));
            }
        }
    }
    return items;
}

std::string url_from_shortcut(const fs::path& path) {
    const std::optional<base::IniFile> ini = read_ini_file(path);
    if (!ini) return "";
    const base::IniSection* section = ini->section("InternetShortcut");
    if (!section) return "";
    for (const auto& [key, value] : section->values)
        if (key == "URL") return strip_surrounding_quotes(value);
    return "";
}

std::vector<CutItem> legacy_web_items(const std::vector<fs::path>& folders) {
    std::vector<CutItem> items;
    for (const fs::path& folder : folders) {
        std::error_code ec;
        if (!fs::is_directory(folder, ec)) continue;
        std::vector<fs::path> shortcuts;
        // Folders without read permission are passed over; another error in stepping on ends the
        // walk, and the shortcuts gathered up to then are still used.
        for (fs::recursive_directory_iterator
                 it(folder, fs::directory_options::skip_permission_denied, ec),
             end;
             !ec && it != end; it.increment(ec)) {
            if (it->is_regular_file(ec) && base::iends_with(it->path().filename().string(), ".url"))
                shortcuts.push_back(it->path());
        }
        // Directory order is unspecified, so sorting by case-folded path gives repeated imports a
        // steady order.
        std::stable_sort(shortcuts.begin(), shortcuts.end(),
                         [](const fs::path& a, const fs::path& b) {
                             return base::casefold(a.string()) < base::casefold(b.string());
                         });
        for (const fs::path& shortcut : shortcuts) {
            const std::string url = url_from_shortcut(shortcut);
            if (!is_uri_target(url)) continue;
            const std::string name = base::trim(shortcut.stem().string());
            if (!name.empty()) items.push_back(new_cut(name, url, KIND_WEB));
        }
    }
    return items;
}

std::vector<CutItem> legacy_quilmocuts_items(const LegacySources& sources) {
    std::vector<CutItem> items = legacy_file_and_folder_items(sources.cut_files);
    std::vector<CutItem> web = legacy_web_items(sources.favourites_dirs);
    items.insert(items.end(), web.begin(), web.end());
    return items;
}

std::pair<std::string, std::string> import_duplicate_key(const CutItem& cut) {
    // Web targets are not paths, so they skip clean_typed_path and are just trimmed. With the kind
    // in the key, a file cut and a folder cut with one target do not clash.
    const std::string target =
        cut.kind == KIND_WEB ? base::trim(cut.target) : clean_typed_path(cut.target);
    return {base::casefold(cut.kind), base::casefold(target)};
}

std::pair<size_t, size_t> add_new_candidates(std::vector<CutItem>& items,
                                             const std::vector<CutItem>& candidates) {
    // The set starts with the list's own keys, and insert both tests and records a candidate, so
    // repeats among the candidates are skipped too. If items holds A and the candidates are A, B
    // and B, one is added and two are skipped: {1, 2}. The two vectors must be different objects,
    // since push_back may move the storage being looped over.
    std::set<std::pair<std::string, std::string>> keys;
    for (const CutItem& item : items)
        if (!base::trim(item.target).empty()) keys.insert(import_duplicate_key(item));
    size_t added = 0, skipped = 0;
    for (const CutItem& candidate : candidates) {
        if (!keys.insert(import_duplicate_key(candidate)).second) {
            ++skipped;
            continue;
        }
        items.push_back(candidate);
        ++added;
    }
    return {added, skipped};
}

}  // namespace quilmo::cuts
