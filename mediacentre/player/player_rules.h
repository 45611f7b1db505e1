// The player window's rules that need no window: skip and speed steps, the
// equaliser's texts, the time text, the automatic resume point, the finish test
// and the window title.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "mediacentre/engine/user_data.h"
#include "mediacentre/player/media_keys.h"

namespace quilmo::media {

inline constexpr const char* PLAYER_TITLE = "Quilmo Media Player";
inline constexpr long long DEFAULT_SKIP_MS = 30000;
inline constexpr const char* DEFAULT_SKIP_LABEL = "30 seconds";

/// The label `direction` (-1 or +1) places away in the skip table, stopping at its
/// ends; from the first entry when `label` is not one.
std::string step_skip_label(const std::string& label, int direction);
/// The label's milliseconds; 30000 for anything else.
long long skip_amount_ms(const std::string& label);

/// One place slower or faster in the ascending speeds, stopping at "0.5" and "3.0".
std::string step_speed_label(const std::string& label, int direction);
/// "<rate> times." with the rate in its shortest form ("1 times.", "1.25 times.").
std::string speed_status_text(const std::string& label);

/// "plus 3", "minus 2", "0".
std::string format_equalizer_value(int value);
/// The gains a preset sets; none for "Custom" or an unknown name.
std::optional<std::pair<int, int>> equalizer_preset_gains(const std::string& preset);

/// "<elapsed> of <total>.", "<elapsed> elapsed." or "Time unknown." (negative: none).
std::string current_time_message(long long time_ms, long long length_ms);

/// Where a local item starts when automatic resume is on, or none.
struct ResumeInputs {
    bool auto_resume = false;
    bool qualifies = false;  // an audio file or a local podcast copy
    nlohmann::ordered_json saved;
    std::optional<long long> duration_ms;
    long long minimum_length_ms = 300000;
};
std::optional<long long> initial_auto_resume_position(const ResumeInputs& in);
/// "Resumed at <spoken time>." and "Saved position available at <spoken time>.".
std::string resumed_at_text(long long ms);
std::string saved_position_available_text(long long ms);
/// A saved position as whole milliseconds above 0, else none.
std::optional<long long> saved_position_value(const nlohmann::ordered_json& value);

/// What the back-end reported at a tick, for the finish test.
struct FinishInputs {
    bool finish_handled = false;  // playlist_finish_handled
    bool ended = false;
    bool follower = false;  // an active playlist or queued files
    bool started = false;   // playback_started
    bool idle = false;
    long long time_ms = -1;
    long long length_ms = -1;
    bool radio = false;
};
/// The reason the item counts as finished ("ended", "idle", "idle before it played",
/// "end position"), or none. Going idle after it played is an end even with nothing
/// to follow; going idle before it played is a start that failed, except for radio,
/// whose failed start is its rebuild's to handle.
std::optional<std::string> playback_finish_reason(const FinishInputs& in);

/// A title taken from an address: holds "?", begins with "default." or holds "rss_feed".
bool looks_like_url_filename(const std::string& title);

/// The title the tick shows for the item.
std::string item_window_title(const Station& station, const std::string& now_playing);
/// Whether a radio title goes to the song history.
bool is_song_title(const Station& station, const std::string& title);

/// "<title> - Quilmo Media Player" (or the name alone), with the chapters note.
std::string player_window_title(const std::string& title, bool suggested_chapters,
                                bool has_chapters);

}  // namespace quilmo::media
