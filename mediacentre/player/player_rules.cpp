/*
 * Turns plain values into the texts, steps and decisions the player window needs, without touching
 * a window or keeping any state. The skip and speed steps look a label up in a fixed table and
 * clamp the move at its ends. The resume and finish tests take a filled input struct and return an
 * empty optional for "no", going through their conditions in an order that matters. The title
 * functions build on each other: an address-like title is detected first, then replaced for
 * podcasts or kept out of the song history.
 */
#include "mediacentre/player/player_rules.h"

#include <algorithm>
#include <cmath>

#include "base/text.h"
#include "mediacentre/engine/time_texts.h"
#include "mediacentre/player/item_levels.h"

namespace quilmo::media {

using json = nlohmann::ordered_json;

std::string step_skip_label(const std::string& label, int direction) {
    std::size_t index = 0;
    for (std::size_t i = 0; i < SKIP_AMOUNTS.size(); ++i)
        if (SKIP_AMOUNTS[i].first == label) index = i;
    // Computed as signed numbers: from index 0 with direction -1 the sum is -1 and is clamped to
    // 0, while an unsigned index would wrap to a huge value.
    const long long next = std::clamp<long long>(static_cast<long long>(index) + direction, 0,
                                                 static_cast<long long>(SKIP_AMOUNTS.size()) - 1);
    return std::string(SKIP_AMOUNTS[static_cast<std::size_t>(next)].first);
}

long long skip_amount_ms(const std::string& label) {
    for (const auto& [name, ms] : SKIP_AMOUNTS)
        if (name == label) return ms;
    return DEFAULT_SKIP_MS;
}

std::string step_speed_label(const std::string& label, int direction) {
    const auto found = std::find(SPEED_CHOICES.begin(), SPEED_CHOICES.end(), label);
    // An unknown label counts as "1.0", so stepping up from it gives the next speed above normal.
    const long long index =
        found == SPEED_CHOICES.end()
            ? std::find(SPEED_CHOICES.begin(), SPEED_CHOICES.end(), "1.0") - SPEED_CHOICES.begin()
            : found - SPEED_CHOICES.begin();
    const long long next = std::clamp<long long>(index + direction, 0,
                                                 static_cast<long long>(SPEED_CHOICES.size()) - 1);
    return std::string(SPEED_CHOICES[static_cast<std::size_t>(next)]);
}

std::string speed_status_text(const std::string& label) {
    return speed_number_text(label) + " times.";
}

std::string format_equalizer_value(int value) {
    if (value > 0) return "plus " + std::to_string(value);
    if (value < 0) return "minus " + std::to_string(-value);
    return "0";
}

std::optional<std::pair<int, int>> equalizer_preset_gains(const std::string& preset) {
    for (const auto& row : EQUALIZER_PRESET_GAINS)
        if (row.preset == preset) return std::make_pair(row.bass, row.treble);
    return std::nullopt;
}

// A known length decides the form. With time -1 and length 60000 the text is still "... of ...",
// the elapsed part being what the formatter gives for no value; with length 0 and time 5000 it is
// "... elapsed.".
std::string current_time_message(long long time_ms, long long length_ms) {
    auto clock = [](long long ms) {
        return format_milliseconds(ms >= 0 ? std::optional<long long>(ms) : std::nullopt);
    };
    if (length_ms > 0) return clock(time_ms) + " of " + clock(length_ms) + ".";
    if (time_ms >= 0) return clock(time_ms) + " elapsed.";
    return "Time unknown.";
}

std::optional<long long> saved_position_value(const json& value) {
    long long ms = 0;
    // Fractions, strings and booleans are refused rather than converted, so a damaged entry reads
    // as no saved position.
    if (value.is_number_integer() || value.is_number_unsigned())
        ms = value.get<long long>();
    else
        return std::nullopt;
    if (ms <= 0) return std::nullopt;
    return ms;
}

std::optional<long long> initial_auto_resume_position(const ResumeInputs& in) {
    if (!in.auto_resume || !in.qualifies) return std::nullopt;
    const auto position = saved_position_value(in.saved);
    if (!position) return std::nullopt;
    // Without a known duration the saved position is accepted as it is. With 3600000 ms, a
    // position of 3595000 or later is refused and 3594999 resumes; an item exactly as long as the
    // minimum does not resume.
    if (in.duration_ms) {
        if (*in.duration_ms <= in.minimum_length_ms) return std::nullopt;
        if (*position >= *in.duration_ms - 5000) return std::nullopt;
    }
    return position;
}

std::string resumed_at_text(long long ms) {
    return "Resumed at " + format_spoken_milliseconds(ms) + ".";
}

std::string saved_position_available_text(long long ms) {
    return "Saved position available at " + format_spoken_milliseconds(ms) + ".";
}

// The order of the tests picks the reason. The handled flag comes first, so one finish is not
// reported again on later ticks, and an ended report wins over idle. A radio that is idle before
// it played passes both idle tests and then fails the started test, giving none.
std::optional<std::string> playback_finish_reason(const FinishInputs& in) {
    if (in.finish_handled) return std::nullopt;
    if (in.ended) return "ended";
    // mpv unloads a medium at its end: idle after it played is its end, follower or not.
    if (in.idle && in.started) return "idle";
    // The back-end has taken the item before the start returns, so idle without
    // having played means mpv could not open it.
    if (in.idle && !in.radio) return "idle before it played";
    // The position is judged only when something follows; otherwise the item runs until the
    // back-end itself reports the end.
    if (!(in.follower && in.started)) return std::nullopt;
    if (in.length_ms <= 0 || in.time_ms < 0) return std::nullopt;
    // With a length of 200000 the end counts from 199250. For items shorter than 750 ms the limit
    // becomes 0 instead of negative.
    if (in.time_ms >= std::max(0LL, in.length_ms - 750)) return "end position";
    return std::nullopt;
}

bool looks_like_url_filename(const std::string& title) {
    const std::string lower = base::to_lower_ascii(title);
    return title.find('?') != std::string::npos || lower.starts_with("default.") ||
           lower.find("rss_feed") != std::string::npos;
}

// For an audio file its own name wins over the reported title; for other kinds the reported title
// comes first.
std::string item_window_title(const Station& station, const std::string& now_playing) {
    const MediaKind kind = media_kind(station);
    std::string title;
    if (kind == MediaKind::AudioFile && !station.name.empty())
        title = station.name;
    else if (!now_playing.empty())
        title = now_playing;
    else if (!station.name.empty())
        title = station.name;
    else
        title = "Now Playing";
    // An address-like podcast title gives way to the station's name, or to a fixed text when that
    // is empty.
    if (kind == MediaKind::Podcast && looks_like_url_filename(title))
        title = station.name.empty() ? "Podcast episode" : station.name;
    return title;
}

// The station's own name is not a song; case and outer spaces are ignored, so " jazz fm " equals
// "Jazz FM".
bool is_song_title(const Station& station, const std::string& title) {
    return !title.empty() && !looks_like_url_filename(title) &&
           base::casefold(base::trim(title)) != base::casefold(base::trim(station.name));
}

std::string player_window_title(const std::string& title, bool suggested_chapters,
                                bool has_chapters) {
    const std::string trimmed = base::trim(title);
    // An empty title, or one that is already the program's name, gives the name alone, which
    // avoids showing it twice.
    std::string text = !trimmed.empty() && base::casefold(trimmed) != base::casefold(PLAYER_TITLE)
                           ? trimmed + " - " + PLAYER_TITLE
                           : std::string(PLAYER_TITLE);
    // Suggested chapters win when both flags are set, so only one note is added.
    if (suggested_chapters)
        text += ", suggested chapters available";
    else if (has_chapters)
        text += ", chapters available";
    return text;
}

}  // namespace quilmo::media
