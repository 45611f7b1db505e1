// What the main window asks of the player window and of the task code: playing,
// queueing, the converter and tag editors, global hotkeys, and the panels' own
// filling and views. The main window calls only this; the player window and the
// tasks implement it. Until they exist, PendingMainWindowTasks stands in: what
// the user asked for and cannot be done yet is reported as an error.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "mediacentre/engine/media_records.h"

namespace quilmo::media {

class MainWindowTasks {
  public:
    virtual ~MainWindowTasks() = default;

    // Playing and queueing.
    virtual bool play_station(const Station& station, bool take_focus) = 0;
    virtual void play_file_list(const std::vector<std::string>& paths, bool take_focus) = 0;
    virtual void play_folder_from_explorer(const std::string& folder, bool keep_hidden,
                                           bool force_focus) = 0;
    virtual void play_audio_file(const std::string& path, bool clear_playlist,
                                 bool force_internal_player, bool take_focus,
                                 bool defer_metadata) = 0;
    virtual void queue_file(const std::string& path, bool speak, bool take_focus) = 0;

    // Converter and tags.
    virtual void open_audio_converter_for_file(const std::string& path, bool close_afterwards,
                                               bool force_focus) = 0;
    virtual void open_audio_converter_window(bool force_focus) = 0;
    virtual void edit_tags_for_path(const std::string& path, bool force_focus) = 0;

    // Global hotkeys.
    virtual void register_global_hotkeys() = 0;
    virtual void unregister_global_hotkeys() = 0;

    // The player window.
    virtual void schedule_player_focus_for_external_launch() = 0;
    virtual bool player_exists() const = 0;
    virtual bool player_shown() const = 0;
    virtual bool player_has_loaded() const = 0;
    virtual void hide_player() = 0;
    virtual void focus_player_window() = 0;
    /// Stops the player's timers and recording, saves its position, closes the
    /// back-end and destroys the window.
    virtual void destroy_player() = 0;

    // The panels' contents and views.
    virtual void populate_categories() = 0;
    virtual void populate_podcast_feeds() = 0;
    virtual void populate_playlists() = 0;
    virtual void show_category() = 0;
    virtual void start_podcast_new_check(bool announce) = 0;
    virtual void set_podcast_episode_view(bool active) = 0;
    virtual void close_podcast_episode_view() = 0;
    virtual void set_folder_playback_view(bool active) = 0;
    /// A folder is being played as a book.
    virtual bool folder_being_played() const = 0;
    virtual void refresh_sound_control() = 0;
    virtual void on_cd_refresh() = 0;
    /// Back from the folder playback view to the playlists.
    virtual void on_folder_playback_back() {}
    // The Audio and Playlists task's commands that keys and other windows start.
    virtual void on_open_folder() {}
    virtual void on_audio_converter(const std::vector<std::string>& /*initial_paths*/) {}

    // Shortcuts, the palette and global hotkeys.
    /// Runs a player window operation by name ("play_pause", "percent_50", or
    /// "command:ID_..." for a fixed command); false when there is no player window.
    /// "previous_track", "next_track" and "stop_playback" need none.
    virtual bool run_player_operation(const std::string& /*operation*/) { return false; }
    /// Runs a main-window operation of a task built outside the main window (the
    /// Audio and Playlists task) by its handler's name; false when it has none.
    virtual bool run_task_operation(const std::string& /*operation*/) { return false; }
    /// Moves a playing player window to this output device ("" is the system's
    /// default) at once; a failure goes only to the diagnostics log.
    virtual void switch_player_output_device(const std::string& /*device_id*/) {}
    /// The next start shows its "Connecting to" message without speaking it.
    virtual void suppress_next_start_message_once() {}
    /// The player window's current item: its name and its source kind; empty when none.
    virtual std::pair<std::string, std::string> player_item() const { return {}; }
    /// Puts the volume preferences and the accelerators of the player window,
    /// when there is one, into effect again (after the options changed).
    virtual void apply_player_volume_preferences() {}
    virtual void rebuild_player_accelerators() {}
};

/// Stands in for the player window and the tasks until they are built: requests
/// to play, convert or edit are reported through `show_error`; a conversion meant
/// to close the program afterwards closes it; the panel calls do nothing.
class PendingMainWindowTasks : public MainWindowTasks {
  public:
    PendingMainWindowTasks(std::function<void(const std::string&)> show_error,
                           std::function<void()> close_program);

    bool play_station(const Station& station, bool take_focus) override;
    void play_file_list(const std::vector<std::string>& paths, bool take_focus) override;
    void play_folder_from_explorer(const std::string& folder, bool keep_hidden,
                                   bool force_focus) override;
    void play_audio_file(const std::string& path, bool clear_playlist, bool force_internal_player,
                         bool take_focus, bool defer_metadata) override;
    void queue_file(const std::string& path, bool speak, bool take_focus) override;
    void open_audio_converter_for_file(const std::string& path, bool close_afterwards,
                                       bool force_focus) override;
    void open_audio_converter_window(bool force_focus) override;
    void edit_tags_for_path(const std::string& path, bool force_focus) override;
    void register_global_hotkeys() override {}
    void unregister_global_hotkeys() override {}
    void schedule_player_focus_for_external_launch() override {}
    bool player_exists() const override { return false; }
    bool player_shown() const override { return false; }
    bool player_has_loaded() const override { return false; }
    void hide_player() override {}
    void focus_player_window() override {}
    void destroy_player() override {}
    void populate_categories() override {}
    void populate_podcast_feeds() override {}
    void populate_playlists() override {}
    void show_category() override {}
    void start_podcast_new_check(bool) override {}
    void set_podcast_episode_view(bool) override {}
    void close_podcast_episode_view() override {}
    void set_folder_playback_view(bool) override {}
    bool folder_being_played() const override { return false; }
    void refresh_sound_control() override {}
    void on_cd_refresh() override {}

  private:
    std::function<void(const std::string&)> show_error_;
    std::function<void()> close_program_;
};

inline constexpr const char* PLAYBACK_NOT_AVAILABLE = "Playback is not available in this version.";
inline constexpr const char* CONVERTER_NOT_AVAILABLE =
    "The audio converter is not available in this version.";
inline constexpr const char* TAG_EDITING_NOT_AVAILABLE =
    "Tag editing is not available in this version.";

}  // namespace quilmo::media
