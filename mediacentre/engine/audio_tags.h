// The eight editable tags of MP3 (ID3v2, written as v2.3), MP4/M4A atoms and the
// Vorbis comments of FLAC, OGG and Opus files, display titles built from them,
// and a file's playing length.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mediacentre/engine/media_folders.h"
#include "mediacentre/engine/user_data.h"

namespace quilmo::media {

/// title, artist, album, album_artist, track_number, genre, date, comment.
using AudioTags = std::map<std::string, std::string>;

extern const std::vector<std::string> AUDIO_TAG_KEYS;
extern const ExtensionSet EDITABLE_TAG_EXTENSIONS;

inline constexpr const char* TAG_EDITING_FILE_MESSAGE =
    "Tag editing is available for MP3, M4A, FLAC, OGG, and Opus files.";
inline constexpr const char* TRACK_NUMBER_MESSAGE =
    "Track number must be a number, or a number followed by slash and total.";
inline constexpr const char* OGG_OPEN_MESSAGE =
    "This OGG or Opus file could not be opened for tag editing.";
inline constexpr const char* OGG_NO_TAGS_MESSAGE =
    "This OGG or Opus file does not support editable tags.";

/// A tag read or write that failed; what() is the readable message.
struct TagError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

AudioTags blank_audio_tags();
bool is_editable_tag_file(const std::filesystem::path& path);
/// The value trimmed; empty for no value.
std::string clean_tag_value(std::optional<std::string_view> value);

/// "<artist> - <title>" (artist falling back to the album artist), either alone,
/// else the fallback file's name without extension, else empty.
std::string display_title_from_tags(
    const AudioTags& tags, const std::optional<std::filesystem::path>& fallback = std::nullopt);

/// (track, total or 0); no pair for empty text. Throws TagError with TRACK_NUMBER_MESSAGE.
std::optional<std::pair<unsigned, unsigned>> parse_track_number(std::string_view text);

/// The file's tags by its extension. Throws TagError.
AudioTags read_audio_tags(const std::filesystem::path& path);
/// Writes the eight tags (missing keys count as empty; empty removes). Throws TagError.
void write_audio_tags(const std::filesystem::path& path, const AudioTags& tags);
/// The same for a file of the type `extension` names, whatever its own name says.
void write_audio_tags(const std::filesystem::path& path, const AudioTags& tags,
                      std::string_view extension);

AudioTags read_mp3_tags(const std::filesystem::path& path);
void write_mp3_tags(const std::filesystem::path& path, const AudioTags& tags);
AudioTags read_m4a_tags(const std::filesystem::path& path);
void write_m4a_tags(const std::filesystem::path& path, const AudioTags& tags);
AudioTags read_flac_tags(const std::filesystem::path& path);
void write_flac_tags(const std::filesystem::path& path, const AudioTags& tags);
AudioTags read_vorbis_comment_tags(const std::filesystem::path& path);
void write_vorbis_comment_tags(const std::filesystem::path& path, const AudioTags& tags);

/// Length of the audio stream in whole milliseconds; none when unknown (logged when the open
/// fails).
std::optional<long long> audio_file_duration_ms(const std::filesystem::path& path);

/// The auto-resume threshold chosen in the settings (five minutes by default).
long long auto_resume_minimum_length_ms(const UserData& settings);

}  // namespace quilmo::media
