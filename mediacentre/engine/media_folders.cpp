#include "mediacentre/engine/media_folders.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <utility>

#include <quilmo/platform/paths.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <taglib/tpropertymap.h>
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "shell/diagnostics.h"

namespace quilmo::media {
namespace fs = std::filesystem;

const ExtensionSet AUDIO_EXTENSIONS = {".aac", ".m4a", ".m4b",  ".mp3", ".ogg",
                                       ".wav", ".wma", ".flac", ".opus"};
const ExtensionSet VIDEO_AUDIO_EXTENSIONS = {".3gp", ".avi", ".m4v", ".mkv",
                                             ".mov", ".mp4", ".wmv", ".webm"};
namespace {
ExtensionSet joined(const ExtensionSet& a, const ExtensionSet& b) {
    ExtensionSet all = a;
    all.insert(b.begin(), b.end());
    return all;
}
}  // namespace
const ExtensionSet PLAYABLE_MEDIA_EXTENSIONS = joined(AUDIO_EXTENSIONS, VIDEO_AUDIO_EXTENSIONS);
const ExtensionSet PLAYLIST_EXTENSIONS = {".m3u", ".pls", ".m3u8"};
const ExtensionSet OPENABLE_MEDIA_EXTENSIONS =
    joined(PLAYABLE_MEDIA_EXTENSIONS, PLAYLIST_EXTENSIONS);
const ExtensionSet CONVERTIBLE_AUDIO_EXTENSIONS = joined(AUDIO_EXTENSIONS, {".mp4"});
const ExtensionSet AUDIO_EDIT_EXTENSIONS = AUDIO_EXTENSIONS;

std::string casefolded_extension(const fs::path& path) {
    return casefold(path.filename().extension().string());
}

std::string exact_path_key(const fs::path& path) {
    try {
        return platform::path_key(path);
    } catch (const std::exception&) {
        return path.string();
    }
}

std::string folder_playback_key(const fs::path& folder) {
    return "folder:" + exact_path_key(folder);
}

std::string diagnostic_bool(bool flag) { return flag ? "yes" : "no"; }

std::vector<std::string> collect_playable_media_paths_from_folder(const fs::path& folder,
                                                                  bool include_subfolders,
                                                                  std::string_view label) {
    long long scanned = 0;
    long long unsupported = 0;
    std::vector<std::pair<std::string, fs::path>> found;  // (sort text, path)

    // The sort text is the path below the folder, taken from the listed path itself.
    const std::string root = folder.native();
    auto consider = [&](const fs::directory_entry& entry) {
        std::error_code ec;
        // The type the listing already read answers without a stat of each file; only a
        // link is followed to what it names.
        const bool regular = entry.is_regular_file(ec);
        if (ec && ec != std::errc::no_such_file_or_directory) {
            ++unsupported;
            return;
        }
        if (!regular) return;  // folders and dangling links
        ++scanned;
        const fs::path& path = entry.path();
        if (!PLAYABLE_MEDIA_EXTENSIONS.contains(casefolded_extension(path))) {
            ++unsupported;
            return;
        }
        const std::string& text = path.native();
        std::string below = text.rfind(root, 0) == 0 && text.size() > root.size()
                                ? text.substr(root.size() + (text[root.size()] == '/' ? 1 : 0))
                                : path.lexically_relative(folder).generic_string();
        found.emplace_back(casefold(below), path);
    };

    // Listing failures of the folder itself reach the caller; those below it are skipped.
    if (include_subfolders) {
        for (const auto& entry : fs::recursive_directory_iterator(
                 folder, fs::directory_options::skip_permission_denied))
            consider(entry);
    } else {
        for (const auto& entry : fs::directory_iterator(folder)) consider(entry);
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<std::string> paths;
    paths.reserve(found.size());
    for (const auto& item : found) paths.push_back(item.second.string());
    shell::write_diagnostic(std::string(label) + " scan: folder=" + folder.string() +
                            "; include_subfolders=" + diagnostic_bool(include_subfolders) +
                            "; scanned=" + std::to_string(scanned) +
                            "; playable=" + std::to_string(paths.size()) +
                            "; unsupported_or_unavailable=" + std::to_string(unsupported));
    return paths;
}

std::strong_ordering NaturalSortKey::Piece::operator<=>(const Piece& other) const {
    if (number && other.number && text.size() != other.text.size())
        return text.size() <=> other.text.size();
    return text <=> other.text;
}

std::strong_ordering NaturalSortKey::operator<=>(const NaturalSortKey& other) const {
    if (auto c = folder <=> other.folder; c != 0) return c;
    return std::lexicographical_compare_three_way(name.begin(), name.end(), other.name.begin(),
                                                  other.name.end());
}

namespace {

std::string natural_folder_key(const fs::path& path) {
    return casefold(
        exact_path_key(path.parent_path().empty() ? fs::path(".") : path.parent_path()));
}

NaturalSortKey natural_key_in_folder(const fs::path& path, std::string folder_key) {
    NaturalSortKey key;
    key.folder = std::move(folder_key);
    const std::string name = casefold(path.filename().string());
    // Alternating runs, always opening with a (possibly empty) text run, so pieces
    // at the same position are of the same kind.
    size_t i = 0;
    bool digits = false;
    while (true) {
        size_t j = i;
        while (j < name.size() &&
               (std::isdigit(static_cast<unsigned char>(name[j])) != 0) == digits)
            ++j;
        NaturalSortKey::Piece piece{digits, name.substr(i, j - i)};
        if (digits) {
            const size_t nonzero = piece.text.find_first_not_of('0');
            piece.text = nonzero == std::string::npos ? "" : piece.text.substr(nonzero);
        }
        key.name.push_back(std::move(piece));
        if (j >= name.size()) break;
        i = j;
        digits = !digits;
    }
    return key;
}

}  // namespace

NaturalSortKey natural_path_sort_key(const fs::path& path) {
    return natural_key_in_folder(path, natural_folder_key(path));
}

void natural_sort_paths(std::vector<std::string>& paths) {
    std::vector<std::pair<NaturalSortKey, std::string>> keyed;
    keyed.reserve(paths.size());
    // Resolving a folder costs system calls; files of one folder share its key.
    std::map<std::string, std::string> folder_keys;
    for (auto& p : paths) {
        const fs::path path(p);
        const std::string parent = path.parent_path().string();
        auto found = folder_keys.find(parent);
        if (found == folder_keys.end())
            found = folder_keys.emplace(parent, natural_folder_key(path)).first;
        keyed.emplace_back(natural_key_in_folder(path, found->second), std::move(p));
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < keyed.size(); ++i) paths[i] = std::move(keyed[i].second);
}

namespace {

struct SelectionWindow {
    bool foreground = false;
    std::vector<std::string> selected;
};

std::vector<SelectionWindow> read_selection_windows(const nlohmann::ordered_json& doc) {
    auto paths_of = [](const nlohmann::ordered_json& list) {
        std::vector<std::string> paths;
        if (!list.is_array()) return paths;
        for (const auto& item : list)
            if (item.is_string()) paths.push_back(item.get<std::string>());
        return paths;
    };
    std::vector<SelectionWindow> windows;
    if (doc.is_array()) {
        windows.push_back({true, paths_of(doc)});
    } else if (doc.is_object() && doc.contains("windows") && doc["windows"].is_array()) {
        for (const auto& w : doc["windows"]) {
            if (!w.is_object()) continue;
            SelectionWindow window{base::json_bool(w, "foreground"), {}};
            if (w.contains("selected")) window.selected = paths_of(w["selected"]);
            // A window without a selection does not count.
            if (!window.selected.empty()) windows.push_back(std::move(window));
        }
    } else {
        throw std::runtime_error(
            "the selection file holds neither a list of paths nor a list of windows");
    }
    std::stable_sort(windows.begin(), windows.end(),
                     [](const auto& a, const auto& b) { return a.foreground && !b.foreground; });
    return windows;
}

}  // namespace

std::vector<std::string> get_explorer_selection_media_paths(const ExtensionSet& allowed) {
    std::vector<std::string> paths;
    try {
        const char* file = std::getenv(FILE_MANAGER_SELECTION_ENV);
        if (file && *file && fs::exists(fs::path(file))) {
            const auto doc = base::parse_json(base::read_file_bytes(fs::path(file)));
            std::set<std::string> seen;
            for (const auto& window : read_selection_windows(doc)) {
                for (const auto& raw : window.selected) {
                    const std::string item = base::trim(raw);
                    if (item.empty()) continue;
                    std::error_code ec;
                    if (!fs::is_regular_file(fs::path(item), ec)) continue;
                    if (!allowed.contains(casefolded_extension(item))) continue;
                    if (!seen.insert(exact_path_key(item)).second) continue;
                    paths.push_back(item);
                }
                if (!paths.empty()) break;  // one window's selection only
            }
        }
    } catch (const std::exception& error) {
        shell::write_diagnostic(
            "Could not read File Explorer selection. " + shell::describe_error(error), true);
    }
    natural_sort_paths(paths);
    shell::write_diagnostic(
        "File Explorer selected media paths found: " + std::to_string(paths.size()), true);
    return paths;
}

std::string windows_shell_media_title(const fs::path& path) {
    try {
        std::error_code ec;
        if (!fs::exists(path, ec)) return {};
        TagLib::FileRef file(path.c_str(), false);
        if (file.isNull() || !file.tag()) return {};
        const std::string title = base::trim(file.tag()->title().to8Bit(true));
        std::string artist = base::trim(file.tag()->artist().to8Bit(true));
        if (artist.empty()) {
            const auto properties = file.file()->properties();
            const auto album_artist = properties.find("ALBUMARTIST");
            if (album_artist != properties.end() && !album_artist->second.isEmpty())
                artist = base::trim(album_artist->second.front().to8Bit(true));
        }
        if (!title.empty() && !artist.empty()) return artist + " - " + title;
        return title.empty() ? artist : title;
    } catch (const std::exception& error) {
        shell::write_diagnostic("Could not read Windows media metadata for " + path.string() +
                                ". " + error.what());
        return {};
    }
}

}  // namespace quilmo::media
