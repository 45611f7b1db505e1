// Written notes pinned to a time in a local audio file or a podcast's playback
// copy: reading them back from the settings map, the texts the player shows and
// speaks, the export file, and the playback announcement check.
#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "mediacentre/engine/media_records.h"

namespace quilmo::media {

inline constexpr long long AUDIO_NOTE_TOLERANCE_MS = 8000;
inline constexpr long long AUDIO_NOTE_BEHIND_MS = 15000;
inline constexpr long long AUDIO_NOTE_LOOKAHEAD_MS = 1500;
inline constexpr long long AUDIO_NOTE_OVERLAP_MS = 250;
inline constexpr int AUDIO_NOTE_ANNOUNCE_DELAY_MS = 75;
inline constexpr int AUDIO_NOTE_PREVIEW_PAUSE_MS = 4500;
inline constexpr const char* AUDIO_NOTE_DEFAULT_NAME = "Audio note";
inline constexpr const char* NO_AUDIO_NOTE_KEY_MESSAGE =
    "Audio notes are available for local files and podcast temporary playback copies.";

struct AudioNote {
    std::string id{};
    std::string name{};
    std::string text{};
    long long time = 0;

    bool operator==(const AudioNote&) const = default;
};

struct AudioNoteReading {
    std::vector<AudioNote> notes;
    /// True when a note came from a key other than the first (it should be stored
    /// under the first).
    bool changed = false;
};

/// The notes stored under `keys` in the settings value `media_notes`, cleaned,
/// without duplicates and sorted; malformed elements are skipped.
AudioNoteReading read_audio_notes(const nlohmann::ordered_json& media_notes,
                                  const std::vector<std::string>& keys);
/// The stored form of a key's notes: {"id","name","text","time"} per note.
nlohmann::ordered_json audio_notes_to_json(const std::vector<AudioNote>& notes);
/// By time, then by case-folded name.
void sort_audio_notes(std::vector<AudioNote>& notes);
/// 32 lower-case hexadecimal digits of a random version 4 UUID.
std::string new_audio_note_id();
/// `notes` without any note named like `note` (case-folded), with `note` added, sorted.
std::vector<AudioNote> with_audio_note(std::vector<AudioNote> notes, AudioNote note);

/// "<name>, <spoken time>".
std::string audio_note_list_label(const AudioNote& note);
std::vector<std::string> note_list_labels(const std::vector<AudioNote>& notes);
/// "Note, <name>." or "Note." for an empty name.
std::string audio_note_announcement_text(std::string_view name);
/// The note nearest `elapsed_ms` within `tolerance_ms` ahead of it or behind it, or
/// up to AUDIO_NOTE_BEHIND_MS behind it; the earlier note on equal distances.
std::optional<AudioNote> audio_note_near(const std::vector<AudioNote>& notes, long long elapsed_ms,
                                         long long tolerance_ms = AUDIO_NOTE_TOLERANCE_MS);
/// "Name: ...", "Position: ...", an empty line and the text, joined by CR LF.
std::string audio_note_review_text(const AudioNote& note);

/// The export file's text: CR LF line ends throughout, trailing white space of the
/// whole text removed and one final line end. `generated` is the local time.
std::string audio_notes_export_text(const std::vector<AudioNote>& notes,
                                    const std::optional<Station>& item, const std::tm& generated);
/// Beside a local file as "<stem> Audio Notes.txt", else in the "Audio Notes" folder
/// of `data_folder` named after the item.
std::filesystem::path default_audio_notes_export_path(const std::optional<Station>& item,
                                                      const std::filesystem::path& data_folder);

/// Which notes playback has announced for the item being played, and when it last
/// looked. Emptied at every start and seek.
class AudioNoteAnnouncer {
  public:
    void reset();
    /// A seek to `target_ms`: as reset, and the back-end's times from before the seek
    /// has landed (more than the look-ahead away from the target, for at most
    /// `stale_ticks` checks) are no checks, so the stretch passed over stays silent.
    void seeked(long long target_ms, int stale_ticks = 3);
    void mark_announced(const std::string& identity) { announced_.insert(identity); }
    void forget(const std::string& identity) { announced_.erase(identity); }
    bool announced(const std::string& identity) const { return announced_.count(identity) > 0; }
    std::optional<long long> last_check_time() const { return last_check_; }

    /// At most one note due at playback time `time_ms` (negative: the back-end has
    /// no time yet, which counts as no check).
    std::optional<AudioNote> check(const std::vector<AudioNote>& notes, long long time_ms,
                                   bool enabled);

  private:
    std::set<std::string> announced_;
    std::optional<long long> last_check_;
    std::optional<long long> seek_target_;
    int stale_ticks_left_ = 0;
};

}  // namespace quilmo::media
