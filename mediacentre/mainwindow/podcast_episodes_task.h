// The Podcasts task's episode view: a feed's episodes loaded from the network,
// the seen record and new counts they change, the listening-status filter, the
// show notes (read line by line or opened as a page) and leaving the view.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mediacentre/engine/media_records.h"

namespace quilmo::shell {
class BackgroundTask;
class Scheduler;
}  // namespace quilmo::shell

namespace quilmo::media {

class MainFrame;

inline constexpr const char* ALL_EPISODES = "All episodes";

class PodcastEpisodesTask {
  public:
    PodcastEpisodesTask(MainFrame& frame, shell::Scheduler& scheduler);
    ~PodcastEpisodesTask();

    std::vector<PodcastEpisode> all_visible_episodes;
    std::string current_episode_filter = ALL_EPISODES;
    /// The feed whose episodes are loaded.
    std::optional<PodcastFeed> open_feed;

    /// Loads the chosen feed's episodes on a worker; the view opens when they come.
    void on_refresh_episodes();
    /// Whether episodes are being loaded.
    bool loading_episodes() const { return loading_feed_.has_value(); }
    void set_podcast_episode_view(bool active);
    void close_podcast_episode_view(bool set_focus = true);
    void on_podcast_close();
    std::optional<PodcastEpisode> get_selected_episode() const;
    long long podcast_episode_progress_percent(const std::string& audio_url) const;
    static bool episode_matches_filter(const PodcastEpisode& episode, const std::string& filter);
    std::string selected_episode_filter() const;
    void apply_episode_filter(const std::optional<std::string>& selected_url = std::nullopt,
                              std::optional<int> fallback_index = std::nullopt,
                              bool focus_list = false, bool speak = false);
    void set_episode_filter(const std::string& filter, bool focus_list = false, bool speak = true);
    /// The filter of Ctrl+1 to Ctrl+4 (keypad digits too), Ctrl alone.
    static std::optional<std::string> podcast_episode_filter_from_key(int key_code, int modifiers);
    bool handle_podcast_episode_filter_key(int key_code, int modifiers);
    /// True when the key was acted on.
    bool on_episode_key(int key_code, int modifiers);
    void update_episode_notes();
    void speak_current_show_notes_line();
    void on_show_notes_in_browser();
    void copy_selected_episode_title();
    static std::string episode_media_position_key(const std::optional<PodcastEpisode>& episode);
    /// Sets the message as the status and speaks it, interrupting, 175 ms later.
    void speak_episode_status_change(const std::string& message);

    // Listening status.
    /// The status menu's entries for an episode at `percent`.
    static std::vector<std::string> episode_status_menu_entries(long long percent);
    void show_episode_status_menu();
    /// Runs the status menu's entry `entry` on the selected episode.
    void run_episode_status_entry(const std::string& entry);
    void set_selected_episode_play_status(long long percent, const std::string& action_word);
    void clear_selected_episode_saved_position();
    void update_podcast_progress_display(const std::string& audio_url, long long percent);

    // Playing and saving.
    void on_play_episode();
    /// Records the episode as seen in the open feed and lowers the feed's count.
    void mark_episode_seen(const PodcastEpisode& episode);
    void play_episode_via_temporary_download(const PodcastEpisode& episode);
    void play_cached_podcast_episode(const PodcastEpisode& episode, const std::string& path);
    void finish_podcast_listening_download_error(const std::string& reason);
    /// Saves the selected episode, downloading it on a worker when it has no copy.
    void on_download_episode();
    /// Whether an episode is being downloaded to be saved.
    bool saving_episodes() const { return !saves_.empty(); }
    void keep_selected_episode_listening_copy();
    /// Carries the episode's bookmarks, notes and position to the saved file's key.
    /// Throws when the settings could not be written.
    void copy_episode_bookmarks_to_file(const PodcastEpisode& episode, const std::string& path);
    static std::string episode_local_file_key(const std::string& path);
    /// Loads the feed's episodes on a worker, then shows the range dialog.
    void on_download_episode_range();
    /// Copies being downloaded, by path, with the episode to play when each is ready.
    std::map<std::string, PodcastEpisode> pending_copy_plays;

  private:
    struct LoadedEpisodes {
        std::pair<std::string, std::vector<PodcastEpisode>> fetched;
        std::optional<std::string> failure;  // the sentence to show
    };
    void show_loaded_episodes(const PodcastFeed& feed, const std::string& query,
                              LoadedEpisodes loaded);
    /// Gives every loaded episode of `audio_url` the percentage and applies the filter.
    void show_progress(const std::string& audio_url, long long percent,
                       const std::optional<std::string>& select_url);
    MainFrame& frame_;
    shell::Scheduler& scheduler_;
    /// One download per copy path: a second play of it waits for the first.
    std::map<std::string, std::unique_ptr<shell::BackgroundTask>> copy_downloads_;
    /// The feed being loaded, and its load.
    std::optional<PodcastFeed> loading_feed_;
    std::unique_ptr<shell::BackgroundTask> loading_;
    /// Episodes being downloaded to be saved, by their saved place.
    std::map<std::string, std::unique_ptr<shell::BackgroundTask>> saves_;
    /// The load of a feed's episodes for Save Multiple Episodes.
    std::unique_ptr<shell::BackgroundTask> range_loading_;
};

}  // namespace quilmo::media
