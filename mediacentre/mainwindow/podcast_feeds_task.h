// The Podcasts task's feed view: the subscribed feeds with their new-episode
// counts, the new-episode check on a worker thread (once a run, again after a
// feed is added), the new-feeds view, and adding, deleting and renaming feeds.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "mediacentre/engine/media_records.h"
#include "mediacentre/engine/user_data.h"

class wxTextCtrl;

namespace quilmo::shell {
class BackgroundTask;
class Scheduler;
}  // namespace quilmo::shell

namespace quilmo::media {

class MainFrame;

/// A one-line question: a prompt over a field, OK and Cancel.
class TextPromptDialog : public wxDialog {
  public:
    TextPromptDialog(wxWindow* parent, const std::string& prompt, const std::string& title,
                     const std::string& value = "");
    std::string value() const;
    wxTextCtrl* text = nullptr;
};

/// What one check found: new counts and first-seen address lists by feed address.
struct PodcastNewCheckResult {
    std::map<std::string, int> new_counts;
    std::map<std::string, std::vector<std::string>> first_seen;
    int failed = 0;
};

class PodcastFeedsTask {
  public:
    /// Binds the feed view's controls of `frame`; `scheduler` runs the check's end and
    /// the focus moves.
    PodcastFeedsTask(MainFrame& frame, shell::Scheduler& scheduler);
    ~PodcastFeedsTask();

    std::vector<PodcastFeed> visible_podcast_feed_items;
    std::map<std::string, int> podcast_new_counts;
    bool showing_new_podcast_feeds = false;
    bool podcast_new_check_in_progress = false;
    bool podcast_new_check_done = false;
    bool podcast_new_check_announce_result = false;
    /// Each feed's seen episode addresses, kept in a file of their own.
    UserData seen_episodes;
    /// Writes the seen record; a failure is shown as every failed save is.
    bool save_seen_episodes();

    std::string podcast_feed_display_name(const PodcastFeed& feed) const;
    std::vector<PodcastFeed> visible_podcast_feeds() const;
    void populate_podcast_feeds(const std::optional<std::string>& select_url = std::nullopt);
    std::optional<PodcastFeed> get_selected_podcast_feed() const;
    void schedule_podcast_feed_focus(const std::vector<int>& delays = {0, 100, 300});
    void start_podcast_new_check(bool announce_result = false, bool update_status = true);
    /// The check's body; reads only its arguments and the network.
    static PodcastNewCheckResult check_podcast_new_content(const std::vector<PodcastFeed>& feeds,
                                                           const UserData& seen);
    void finish_podcast_new_check(const PodcastNewCheckResult& result);
    void on_check_new_podcasts();
    /// True when the key was acted on.
    bool on_podcast_key(int key_code);
    /// Asks for an address; the feed is read on a worker and added when it answers.
    void on_add_podcast();
    /// Whether a feed given by its address is still being read.
    bool adding_podcast() const { return !adds_.empty(); }
    void on_delete_podcast();
    void on_rename_podcast();
    /// Adds or replaces the feeds by address and saves; throws the save's failure, with
    /// the list as it was.
    void merge_podcast_feeds(const std::vector<PodcastFeed>& feeds);

  private:
    void replace_by_address(const PodcastFeed& feed);
    /// Saves the feeds; on failure puts `before` back and shows the error.
    bool save_feeds_or_restore(std::vector<PodcastFeed> before);
    void say_and_show(const std::string& message);
    std::optional<std::string> selected_url() const;

    MainFrame& frame_;
    shell::Scheduler& scheduler_;
    std::unique_ptr<shell::BackgroundTask> check_;
    /// Feeds being read before they are added, by case-folded address: the same
    /// address asked again while it is read is not read twice.
    std::map<std::string, std::unique_ptr<shell::BackgroundTask>> adds_;
};

}  // namespace quilmo::media
