// The player's texts about its current item: the listening-status sentence for a
// draft post, the source text, where it plays from, whether a podcast episode is
// saved, and the status report of a file or episode.
#pragma once

#include <optional>
#include <string>

#include "mediacentre/engine/media_records.h"
#include "mediacentre/engine/user_data.h"

namespace quilmo::media {

/// "I am listening to ..." for the item, `now_playing` being the back-end's title;
/// empty without an item or a title.
std::string listening_status_text(const std::optional<Station>& item,
                                  const std::string& now_playing);

/// "Episode audio URL: <episode address>" for a podcast, "File path: <path>" otherwise.
std::string current_source_text(const Station& item, const std::string& podcast_source_url);

/// "Local file", "Local temporary playback copy", "Streaming" or "Unknown".
std::string current_playback_location_text(const std::optional<Station>& item);

/// Whether the item is a saved copy: true or false, none where that does not apply.
std::optional<bool> current_podcast_saved_permanently(const std::optional<Station>& item,
                                                      const UserData& settings,
                                                      const std::string& podcast_source_url);

/// What the status report shows besides the item and the settings.
struct PlayerStatusInputs {
    long long elapsed_ms = -1;  ///< negative: unknown
    long long total_ms = -1;    ///< not positive: unknown
    double rate = 1.0;
    std::optional<std::string> media_key;
    std::string podcast_source_url;
};

/// The report's lines joined by CR LF; "No item is loaded." without an item.
std::string player_status_text(const std::optional<Station>& item, const UserData& settings,
                               const PlayerStatusInputs& in);

}  // namespace quilmo::media
