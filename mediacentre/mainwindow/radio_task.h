// The Radio task of the main window: the category choice and the station list,
// searches of the directory and the online directories, typed stream addresses,
// the favourites and presets, the recent stations, the song history and the
// streams a user proposes or keeps private. Every station it plays goes to the
// main window's routing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mediacentre/engine/media_records.h"

namespace quilmo::shell {
class Scheduler;
}

namespace quilmo::media {

class MainFrame;

inline constexpr const char* CUSTOM_STREAMS_CATEGORY = "Custom Streams for Sharing";
inline constexpr const char* PRIVATE_STREAMS_CATEGORY = "Private Streams";
extern const std::vector<std::string> USER_STREAM_CATEGORY_NAMES;
inline constexpr std::size_t MAX_RECENT_STATIONS = 50;
inline constexpr std::size_t MAX_SONG_HISTORY = 200;

class RadioTask {
  public:
    /// Binds the Radio panel's controls of `frame`; `scheduler` runs the song-facts answers.
    RadioTask(MainFrame& frame, shell::Scheduler& scheduler);

    std::vector<Station> visible_stations;
    bool showing_favourites = false;
    /// The last radio station played in this run.
    std::optional<Station> current_radio_station;

    // Categories, the station list and searches.
    void populate_categories();
    void show_category();
    void refresh_station_list(const std::optional<std::string>& message = std::nullopt);
    std::optional<Station> get_selected_station() const;
    void search_all_directories(const std::string& query);
    void play_direct_stream_url(const std::string& stream_url, const std::string& name = "");
    void on_category();
    /// True when the key was acted on.
    bool on_category_key(int key_code);
    void on_search();
    bool on_station_key(int key_code, int modifiers);
    void on_play();
    void on_open_stream_url();
    void on_all_stations();
    void on_shoutcast_categories();

    // Favourites and presets.
    std::vector<Station> favourite_stations() const;
    void add_station_to_favourites(const Station& station, bool speak = true);
    void on_add_favourite();
    void on_view_favourites();
    void remove_selected_favourite();
    void move_selected_favourite(int direction);
    void update_favourite_button();
    void on_add_preset();
    void sync_preset_shortcuts();

    // Recent stations and songs.
    void record_recent_radio_station(const Station& station);
    std::optional<Station> get_recent_station() const;
    std::vector<Station> recent_station_items() const;
    void on_most_recent();
    void on_recent_stations();
    void add_song_history_item(const std::string& title, const Station& station);
    void on_song_history();

    // Proposed and private streams.
    void on_submit_custom_stream(const std::optional<Station>& station = std::nullopt);
    /// The Options dialog's "Submit current station".
    void on_submit_current_stream();
    void on_add_private_stream();

    /// Binds the Radio panel's controls (once they exist).
    void bind_events();

  private:
    std::string chosen_category() const;
    void show_stations(std::vector<Station> stations, const std::string& message, bool focus_list,
                       const std::string& empty_speech);
    void add_stream_to_favourites(const std::string& name, const std::string& url,
                                  const std::string& category, const std::string& source);
    void play(const Station& station);

    MainFrame& frame_;
    shell::Scheduler& scheduler_;
};

}  // namespace quilmo::media
