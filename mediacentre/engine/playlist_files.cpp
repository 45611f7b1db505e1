/*
 * Reads local playlists into a flat list of stream addresses and full file paths. The extension
 * picks the reader; both readers take decoded lines from read_playlist_text, drop what is not an
 * entry, and pass the rest through normalise_local_playlist_entry along with the playlist's own
 * folder. Entries that cannot be used are left out silently, so the result may be empty.
 */
#include "mediacentre/engine/playlist_files.h"

#include "base/files.h"
#include "base/text.h"
#include "mediacentre/engine/media_folders.h"

namespace quilmo::media {
namespace fs = std::filesystem;

std::vector<std::string> read_playlist_text(const fs::path& path) {
    std::string bytes = base::read_file_bytes(path);
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
    if (!base::is_valid_utf8(bytes)) {
        std::string text;
        // Each Latin-1 byte equals its Unicode code point, so byte 0xE9 becomes U+00E9 and no
        // input can fail here.
        for (unsigned char c : bytes) base::append_utf8(text, char32_t(c));
        bytes = std::move(text);
    }
    return base::split_lines(bytes);
}

std::optional<std::string> normalise_local_playlist_entry(std::string_view entry,
                                                          const fs::path& playlist_folder) {
    std::string text = base::trim(entry);
    while (!text.empty() && text.front() == '"') text.erase(0, 1);
    while (!text.empty() && text.back() == '"') text.pop_back();
    if (text.empty()) return std::nullopt;
    if (base::istarts_with(text, "http://") || base::istarts_with(text, "https://")) return text;
    if (base::istarts_with(text, "icy://")) return "http://" + text.substr(6);
    // Playlists written on Windows separate folders with backslashes.
    fs::path file(base::replace_all(text, "\\", "/"));
    // Relative entries count from the playlist's folder, not the working directory: "../b.mp3" in
    // a list in /music/a becomes /music/b.mp3.
    if (!file.is_absolute()) file = playlist_folder / file;
    file = file.lexically_normal();
    std::error_code ec;
    // With the error code, a path that cannot be examined is dropped like a missing one instead of
    // throwing.
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    if (!PLAYABLE_MEDIA_EXTENSIONS.count(casefolded_extension(file))) return std::nullopt;
    return fs::absolute(file, ec).string();
}

std::vector<std::string> read_local_m3u_playlist(const fs::path& path) {
    std::vector<std::string> entries;
    const fs::path folder = fs::absolute(path).parent_path();
    for (const std::string& raw : read_playlist_text(path)) {
        const std::string line = base::trim(raw);
        if (line.empty() || line[0] == '#') continue;
        if (auto entry = normalise_local_playlist_entry(line, folder)) entries.push_back(*entry);
    }
    return entries;
}

std::vector<std::string> read_local_pls_playlist(const fs::path& path) {
    std::vector<std::string> entries;
    const fs::path folder = fs::absolute(path).parent_path();
    for (const std::string& raw : read_playlist_text(path)) {
        const std::string line = base::trim(raw);
        if (line.empty() || line[0] == ';' || line[0] == '[') continue;
        // Splitting at the first equals sign keeps later ones, as in a stream address with a
        // query.
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        // Takes "File1=" in any case and passes over title and length keys. Entries follow line
        // order; the number in the key is not read.
        if (casefold(base::trim(line.substr(0, eq))).rfind("file", 0) != 0) continue;
        if (auto entry = normalise_local_playlist_entry(line.substr(eq + 1), folder))
            entries.push_back(*entry);
    }
    return entries;
}

std::vector<std::string> read_local_playlist_file(const fs::path& path) {
    if (casefolded_extension(path) == ".pls") return read_local_pls_playlist(path);
    return read_local_m3u_playlist(path);
}

}  // namespace quilmo::media
