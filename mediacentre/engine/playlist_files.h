// Local playlist files (M3U, M3U8, PLS) read into the entries the audio task plays.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quilmo::media {

/// The PLS reader for ".pls" (any case), the M3U reader otherwise. Throws when unreadable.
std::vector<std::string> read_local_playlist_file(const std::filesystem::path& path);
std::vector<std::string> read_local_m3u_playlist(const std::filesystem::path& path);
std::vector<std::string> read_local_pls_playlist(const std::filesystem::path& path);
/// UTF-8 (byte-order mark skipped), else Latin-1; split at any line end.
std::vector<std::string> read_playlist_text(const std::filesystem::path& path);
/// A stream address, or the full path of an existing playable file; nothing otherwise.
std::optional<std::string> normalise_local_playlist_entry(
    std::string_view entry, const std::filesystem::path& playlist_folder);

}  // namespace quilmo::media
