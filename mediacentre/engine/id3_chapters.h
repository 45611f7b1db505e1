// MP3 chapter marks as ID3v2 CHAP frames with a CTOC table: read by walking the
// tag bytes directly, written through the tag library. Our own chapters carry
// element ids beginning "quilmo_"; other tools' chapters are left in place.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mediacentre/engine/media_records.h"

namespace quilmo::media {

inline constexpr const char* OWN_CHAPTER_PREFIX = "quilmo_";
inline constexpr const char* OWN_TOC_ELEMENT_ID = "quilmo_toc";

/// Chapters of an MP3 ordered by start (equal starts keep file order); empty when
/// the file is missing or has no ID3v2 tag. Throws only when an existing file cannot be read.
std::vector<Chapter> parse_id3_chapters(const std::filesystem::path& path);
/// The first value of the file's ID3v2.3 or 2.4 text frame `frame_id` as it is stored
/// (no genre-number reading); no value when the tag or the frame is missing or coded
/// (compressed, encrypted, unsynchronised).
std::optional<std::string> read_id3_text_as_stored(const std::filesystem::path& path,
                                                   std::string_view frame_id);

/// Whether the file's ID3v2 tag ends inside one of its frames (a cut-off tag).
bool id3_tag_cut_off(const std::filesystem::path& path);

/// One CHAP frame body; none when it has no zero byte or is too short.
std::optional<Chapter> parse_chap_frame(std::string_view body, int major_version);

/// A text frame body (encoding byte, then text) as trimmed UTF-8.
std::string decode_text_frame(std::string_view body);

/// The low seven bits of each byte, most significant first.
std::uint64_t syncsafe_to_int(std::string_view bytes);

/// `<file name>.bak` beside the MP3.
std::filesystem::path mp3_chapter_backup_path(const std::filesystem::path& path);

/// "quilmo_<NNN>_<start ms>_<title base>".
std::string safe_chapter_element_id(int position, std::string_view title, long long start_ms);

/// Replaces our own chapters and table of contents by `chapters` (cleaned: sorted,
/// duplicate starts dropped, titles and ids filled in), keeping one backup of the
/// file from before the first change. Returns the chapters written and the backup
/// path. Throws std::runtime_error with a readable message.
std::pair<std::vector<Chapter>, std::filesystem::path> write_mp3_chapters(
    const std::filesystem::path& path, const std::vector<Chapter>& chapters);

}  // namespace quilmo::media
