// The Audio and Playlists task over the routing: the saved playlists and the
// track list with its marks, the play order through a playlist queue, playlist
// files, sets of files and folder books with their saved places, the folder
// playback view, opening media, the tag editors, the converter, the cart file and
// the queue manager.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "mediacentre/engine/audio_tags.h"
#include "mediacentre/engine/media_records.h"
#include "mediacentre/player/playback_routing.h"

class wxKeyEvent;
class wxListBox;

namespace quilmo::media {

/// The folder book being played.
struct FolderBook {
    std::string key;
    std::string folder;
    std::string book_title;
    std::map<std::string, std::string> display_names;  // track path -> DAISY heading
    std::vector<std::string> paths;
};

class AudioTasks : public PlaybackRouting {
  public:
    AudioTasks(MainFrame& frame, shell::Scheduler& scheduler);
    ~AudioTasks() override;

    std::optional<FolderBook> active_folder_playback;
    std::vector<AudioTrack> visible_tracks;
    std::set<std::string> marked_track_paths;
    /// Asks for a line of text (prompt, title); nothing on Cancel. Tests replace it.
    std::function<std::optional<std::string>(const std::string&, const std::string&)> ask_text;

    // Playlists and the track list.
    void populate_playlists() override;
    void refresh_tracks_for_selected_playlist(std::optional<int> selection = std::nullopt);
    bool refresh_active_folder_track_list(std::optional<int> selection = std::nullopt,
                                          bool focus_list = false);
    std::vector<std::string> track_list_labels() const;
    std::optional<std::string> get_selected_playlist_name() const;
    std::optional<int> get_selected_track_index() const;
    std::vector<AudioTrack> get_marked_tracks() const;
    void select_track_path(const std::string& path);

    void on_new_playlist();
    /// Ctrl+N: shows the Audio and Playlists task first, then creates a playlist.
    void on_new_playlist_shortcut();
    void on_delete_playlist();
    int add_paths_to_selected_playlist(const std::vector<std::string>& paths, bool save_now,
                                       std::optional<int> insert_at);
    void on_add_files();
    void on_add_folder();
    void on_paste_files();
    void on_save_playlist();
    void on_remove_track();
    void move_track(int direction);
    void on_play_track();
    void on_play_playlist();
    void on_playlist_order();
    void toggle_mark();
    void clear_marks();
    void report_marks();
    /// The track list's keys; true when the key was acted on.
    bool on_track_key(const wxKeyEvent& event);

    // The play order.
    std::string playlist_order() const;
    bool play_playlist_queue_index(int index, bool speak = true, bool take_focus = true) override;
    void play_previous_playlist_track() override;
    void play_next_playlist_track() override;
    void on_player_finished() override;
    std::vector<std::string> playback_sequence_labels() const override;

    // Playlist files, sets of files and folder books.
    void play_playlist_file(const std::string& path, bool take_focus) override;
    void play_file_list(const std::vector<std::string>& paths, bool take_focus) override;
    void play_folder_paths(const std::string& folder, const std::vector<std::string>& paths,
                           bool take_focus = true);
    void play_folder_from_explorer(const std::string& folder, bool keep_hidden,
                                   bool force_focus) override;
    void save_active_folder_playback_position(const std::string& path, long long position,
                                              bool save) override;
    void clear_active_folder_playback_position();
    bool folder_being_played() const override { return active_folder_playback.has_value(); }

    // The folder playback view.
    void set_folder_playback_view(bool active) override;
    void set_folder_playback_view(bool active, bool focus_list);
    void show_folder_playback_window(bool focus_list = true);
    void show_folder_playback_view_focused() override { show_folder_playback_window(true); }
    void close_folder_playback_window(bool show_main = false);
    void on_folder_playback_back() override;
    std::optional<int> get_selected_folder_playback_index() const;
    void on_folder_playback_play_selected();
    void move_folder_playback_item(int direction);

    // Opening media, tags, the converter and the cart file.
    void on_open_media();
    void on_open_folder() override;
    std::vector<std::string> playable_paths_for_folder_with_optional_subfolders(
        const std::string& folder, const std::string& title);
    void on_edit_tags();
    void edit_tags_for_path(const std::string& path, bool force_focus) override;
    void on_batch_tag_editor();
    void on_audio_converter(const std::vector<std::string>& initial_paths = {}) override;
    void open_audio_converter_window(bool force_focus) override;
    void open_audio_converter_for_file(const std::string& path, bool close_after,
                                       bool force_focus) override;
    void play_cart_file();

    // The queue manager.
    void open_queue_manager() override;
    bool run_task_operation(const std::string& operation) override;

  protected:
    void end_folder_book() override;

  private:
    void bind_audio_controls();
    void set_playlist_names();
    /// Plays row `row` of the shown tracks, which become the playlist queue.
    void play_shown_track(int row);
    /// The folder book's heading of a track; none without one.
    std::optional<std::string> book_heading(const std::string& path) const;
    static void set_rows(wxListBox* list, const std::vector<std::string>& labels,
                         std::optional<int> selection);
    void speak(const std::string& text);
    void show_and_speak(const std::string& text);
    /// Saves the playlists; a failure is shown and gives false.
    bool save_playlists_now();
    std::vector<std::string>* selected_playlist();
    void play_single_item(const std::string& path, bool take_focus, bool force_internal);
    void refresh_after_tag_save(const std::string& path, const AudioTags& tags);
    void bring_forward(bool force_focus);
    void later(int delay_ms, std::function<void()> fn);

    MainFrame& main_;
    shell::Scheduler& ui_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    bool bound_ = false;
    /// Files taken from the play queue while the queue manager is open.
    std::vector<std::string>* consumed_while_open_ = nullptr;
};

std::unique_ptr<MainWindowTasks> make_audio_tasks(MainFrame& frame, shell::Scheduler& scheduler);

}  // namespace quilmo::media
