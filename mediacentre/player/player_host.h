// What the player window needs of the main window: its settings, status bar and
// play order, and the close and focus hand-backs. The routing implements it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "mediacentre/engine/media_records.h"
#include "mediacentre/engine/user_data.h"

class wxWindow;

namespace quilmo::media {

class PlayerHost {
  public:
    virtual ~PlayerHost() = default;

    /// The main window: what the player's GetParent returns.
    virtual wxWindow* main_window() = 0;
    virtual UserData& user_data() = 0;
    /// Writes the settings; a failure is shown and spoken by the main window.
    virtual void save_settings() = 0;
    virtual void set_status_text(const std::string& text) = 0;

    virtual bool is_player_only_session() const = 0;
    virtual bool is_force_closing() const = 0;
    /// Sets the main window's force_close and posts its close (ends the program).
    virtual void close_program() = 0;
    virtual void hide_to_tray() = 0;
    virtual void focus_after_player_close(const Station& station) = 0;

    // The play order.
    virtual bool has_active_playlist() const = 0;
    virtual bool has_queued_playback() const = 0;
    virtual std::size_t playback_queue_size() const = 0;
    /// The end of the item, posted by the tick.
    virtual void on_player_finished() = 0;
    virtual void play_previous_playlist_track() = 0;
    virtual void play_next_playlist_track() = 0;

    /// The folder key of the folder book being played, when one is.
    virtual std::optional<std::string> active_folder_book_key() const = 0;
    /// The episode address of a podcast playback copy, by its path key.
    virtual std::optional<std::string> podcast_cache_source_url(
        const std::string& path_key) const = 0;
    /// A radio song title for the song history.
    virtual void add_song_history_item(const std::string& title, const Station& station) = 0;

    /// The queue manager of the play queue.
    virtual void open_queue_manager() {}
    /// Updates the folder book's record when the player saves a position of one of
    /// its files; the player writes the settings itself.
    virtual void save_active_folder_playback_position(const std::string&, long long, bool) {}
    /// The labels of the play sequence for the playback list, and a jump to one entry.
    virtual std::vector<std::string> playback_sequence_labels() const { return {}; }
    virtual bool play_playlist_queue_index(int, bool, bool) { return false; }
    /// The entry of the play sequence playing now; -1 when none.
    virtual int current_playlist_index() const { return -1; }
    // The main window's shortcut dispatch and palette, and the playback queue.
    /// Runs a shortcut row that has no command id of its own.
    virtual void handle_configured_shortcut(const std::string& /*action_key*/) {}
    /// Opens the Command Centre with the player's entries first.
    virtual void open_command_centre_from_player() {}
    /// Appends the playable files to the playback queue; returns how many.
    virtual int queue_files(const std::vector<std::string>& /*paths*/, bool /*speak*/) { return 0; }
    /// Writes the settings; false once the main window has shown the failure, so that
    /// nothing is then reported as done.
    virtual bool try_save_settings() {
        save_settings();
        return true;
    }
    /// The player saved an episode's progress: the episode list shows the new percentage.
    virtual void update_podcast_progress_display(const std::string& /*audio_url*/,
                                                 long long /*percent*/) {}
    /// The main window's recent stations and song history dialogs.
    virtual void open_recent_stations() {}
    virtual void open_song_history() {}
    /// Hands a text to QuilmoSocial; `scope` names what was sent.
    virtual void send_text_to_quilmo_social(const std::string& /*text*/,
                                            const std::string& /*scope*/) {}
    /// Opens the tag editor on a local file.
    virtual void edit_tags_from_player(const std::string& /*path*/) {}
    /// The main window's options dialog, over whichever window shows it.
    virtual void open_options() {}
};

}  // namespace quilmo::media
