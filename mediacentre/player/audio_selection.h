// Audio selection editing without a window: the selection the two marks make,
// which items have an editable file, the proposed names and chooser filters, and
// the save and append edits, one at a time per destination file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "mediacentre/engine/media_records.h"

namespace quilmo::media {

inline constexpr int SELECTION_PREVIEW_TIMER_INTERVAL_MS = 100;
/// Marks closer than this make no selection.
inline constexpr long long AUDIO_SELECTION_MINIMUM_MS = 500;

inline constexpr const char* AUDIO_EDIT_UNAVAILABLE_MESSAGE =
    "Audio editing is available for local audio files and podcast temporary playback copies.";
inline constexpr const char* AUDIO_SELECTION_MISSING_MESSAGE =
    "Mark the beginning with F7 and the end with F8 first.";
inline constexpr const char* SAVE_SELECTION_FAILED_MESSAGE =
    "Could not create the selected audio file.";
inline constexpr const char* APPEND_SELECTION_FAILED_MESSAGE =
    "Could not append the selected audio.";

struct AudioSelection {
    long long start_ms = 0;
    long long end_ms = 0;
    long long length_ms() const { return end_ms - start_ms; }
    bool operator==(const AudioSelection&) const = default;
};

/// The selection of two marks at least AUDIO_SELECTION_MINIMUM_MS apart, in order.
std::optional<AudioSelection> audio_selection_bounds(std::optional<long long> first,
                                                     std::optional<long long> second);

/// The item's editable file: an "Audio File" or "Podcast" whose location is an
/// existing regular file with one of the audio edit extensions.
std::optional<std::filesystem::path> audio_edit_path(const std::optional<Station>& item);

/// "<stem> selection<ext>" beside the source, or its next free form.
std::filesystem::path proposed_selection_file(const std::filesystem::path& source);
/// "<EXT> audio files (*<ext>)|*<ext>", the extension as the source has it.
std::string audio_edit_filter(const std::filesystem::path& source);
/// The last file made or appended to, while it still exists with the source's extension.
std::optional<std::filesystem::path> proposed_append_target(
    const std::optional<std::filesystem::path>& last, const std::filesystem::path& source);
/// Whether two paths end in the same extension, without case.
bool same_audio_extension(const std::filesystem::path& a, const std::filesystem::path& b);

/// Writes the stretch of `source` to `destination` (replacing it once the new file
/// is complete). Waits while another edit writes the same file; throws FfmpegError
/// or std::exception.
void save_audio_selection_file(const std::filesystem::path& source,
                               const std::filesystem::path& destination,
                               const AudioSelection& selection);
/// Appends the stretch to the end of `target`, which is replaced only on success.
/// Waits while another edit writes the same file.
void append_audio_selection_file(const std::filesystem::path& source,
                                 const std::filesystem::path& target,
                                 const AudioSelection& selection);

}  // namespace quilmo::media
