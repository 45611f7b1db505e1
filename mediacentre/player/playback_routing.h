// The main window's playback: where each item goes (the player window or an
// outside player), the player window it creates once, single files, the play
// queue and the stop. It stands in for the main window towards the player.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mediacentre/engine/mpv_player.h"
#include "mediacentre/mainwindow/main_tasks.h"
#include "mediacentre/player/player_host.h"

namespace quilmo::shell {
class BackgroundTask;
class Scheduler;
}  // namespace quilmo::shell

namespace quilmo::media {

class MainFrame;
class PlayerFrame;

class PlaybackRouting : public PendingMainWindowTasks, public PlayerHost {
  public:
    PlaybackRouting(MainFrame& frame, shell::Scheduler& scheduler);
    ~PlaybackRouting() override;

    // Routing state (the UI thread's).
    PlayerFrame* player_frame = nullptr;
    std::optional<Station> current_station;
    std::optional<Station> current_radio_station;
    bool suppress_next_start_message = false;
    std::vector<std::string> playlist_queue;
    int playlist_queue_index = -1;
    std::optional<std::string> active_folder_playback_key;
    std::vector<std::string> playback_queue;

    bool play_station(const Station& station, bool take_focus) override;
    bool internal_playback_take_focus() const { return true; }
    void play_audio_file(const std::string& path, bool clear_playlist, bool force_quilmo,
                         bool take_focus, bool defer_metadata) override;
    void play_audio_file(const std::string& path, bool clear_playlist, bool force_quilmo,
                         bool take_focus, bool defer_metadata,
                         std::optional<long long> start_ms_override,
                         std::optional<std::string> display_title);
    void queue_file(const std::string& path, bool speak, bool take_focus) override;
    bool queue_file_result(const std::string& path, bool speak, bool take_focus);
    int queue_files(const std::vector<std::string>& paths, bool speak = true);
    void play_queued_file_now(const std::string& path);
    void resolve_audio_title_in_background(const std::string& audio_path);
    /// Title readers that have not answered yet.
    std::size_t title_readers_waiting() const { return title_readers_.size(); }
    void apply_resolved_audio_title(const std::string& stream_url, const std::string& title);
    void launch_external_player(const std::string& executable, const std::string& stream_url,
                                const std::string& player_name);
    void on_stop();
    void stop_player(bool silent = false);

    // The player window, as the main window sees it.
    void schedule_player_focus_for_external_launch() override;
    bool player_exists() const override { return player_frame != nullptr; }
    bool player_shown() const override;
    bool player_has_loaded() const override;
    void hide_player() override;
    void focus_player_window() override;
    void destroy_player() override;

    // What the player window asks of the main window.
    wxWindow* main_window() override;
    UserData& user_data() override;
    void save_settings() override;
    void set_status_text(const std::string& text) override;
    bool is_player_only_session() const override;
    bool is_force_closing() const override;
    void close_program() override;
    void hide_to_tray() override;
    void focus_after_player_close(const Station& station) override;
    bool has_active_playlist() const override;
    bool has_queued_playback() const override { return !playback_queue.empty(); }
    std::size_t playback_queue_size() const override { return playback_queue.size(); }
    void on_player_finished() override;
    void play_previous_playlist_track() override;
    void play_next_playlist_track() override;
    std::optional<std::string> active_folder_book_key() const override {
        return active_folder_playback_key;
    }
    std::optional<std::string> podcast_cache_source_url(const std::string& path_key) const override;
    void update_podcast_progress_display(const std::string& audio_url, long long percent) override;
    void add_song_history_item(const std::string& title, const Station& station) override;
    int current_playlist_index() const override { return playlist_queue_index; }
    void switch_player_output_device(const std::string& device_id) override;
    void suppress_next_start_message_once() override { suppress_next_start_message = true; }

    /// Shows the folder playback view with its list focused; the playlist code has it.
    virtual void show_folder_playback_view_focused() {}
    /// Plays an M3U or PLS file; the playlist code replaces this stand-in.
    virtual void play_playlist_file(const std::string& path, bool take_focus);

    // Shortcuts, the palette and global hotkeys.
    bool run_player_operation(const std::string& operation) override;
    void register_global_hotkeys() override;
    void unregister_global_hotkeys() override;
    void handle_configured_shortcut(const std::string& action_key) override;
    void open_command_centre_from_player() override;
    bool try_save_settings() override;
    void open_recent_stations() override;
    void open_song_history() override;
    void send_text_to_quilmo_social(const std::string& text, const std::string& scope) override;
    void edit_tags_from_player(const std::string& path) override;
    // The options as the player window and the main window's options results use them.
    std::pair<std::string, std::string> player_item() const override;
    void apply_player_volume_preferences() override;
    void rebuild_player_accelerators() override;
    void open_options() override;

  protected:
    PlayerFrame& ensure_player_frame();
    /// Ends the folder book being played (the view's flag too, not the view).
    virtual void end_folder_book();

  private:
    void play_playlist_entry(int index, bool take_focus);

    MainFrame& frame_;
    shell::Scheduler& scheduler_;
    std::shared_ptr<int> alive_;
    std::vector<std::unique_ptr<shell::BackgroundTask>> title_readers_;
    /// mpv started at once for a start that plays a file, handed to the player window.
    std::unique_ptr<LibVLCPlayer> warm_backend_;
};

/// The factory the program installs for its main window.
std::unique_ptr<MainWindowTasks> make_playback_routing(MainFrame& frame,
                                                       shell::Scheduler& scheduler);

}  // namespace quilmo::media
