// Save Multiple Episodes: a feed's episodes in ranges of ten, one range saved at a
// time on a worker thread with each result listed as it comes.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <wx/dialog.h>

#include "mediacentre/engine/media_records.h"
#include "mediacentre/engine/user_data.h"

class wxButton;
class wxKeyEvent;
class wxListBox;
class wxTextCtrl;

namespace quilmo::shell {
class BackgroundTask;
class Scheduler;
class Speaker;
}  // namespace quilmo::shell

namespace quilmo::media {

class PodcastEpisodeRangeDownloadDialog : public wxDialog {
  public:
    /// `episodes` oldest first; `scheduler` carries the worker's results to this window.
    PodcastEpisodeRangeDownloadDialog(wxWindow* parent, shell::Speaker& speaker, UserData& data,
                                      PodcastFeed feed, std::vector<PodcastEpisode> episodes,
                                      shell::Scheduler& scheduler);
    ~PodcastEpisodeRangeDownloadDialog() override;

    shell::Speaker& speaker;
    UserData& data;
    PodcastFeed feed;
    std::vector<PodcastEpisode> episodes;
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    bool downloading = false;

    wxListBox* range_list = nullptr;
    wxTextCtrl* results_text = nullptr;
    wxButton* download_button = nullptr;
    wxButton* close_button = nullptr;

    void populate_ranges();
    std::optional<std::pair<std::size_t, std::size_t>> selected_range() const;
    /// The range's episodes with the number of the first.
    std::pair<std::vector<PodcastEpisode>, std::size_t> selected_episodes_with_start() const;
    void update_selected_episode_preview();
    void append_result(const std::string& text);
    void set_results_text(const std::string& text);
    void set_controls_enabled(bool enabled);
    void on_range_selected();
    void on_download();
    void finish_download(int saved, int failed);
    /// True when the key was acted on.
    bool on_key(int key_code, int modifiers);
    void on_close();

  private:
    shell::Scheduler& scheduler_;
    std::unique_ptr<shell::BackgroundTask> saving_;
};

}  // namespace quilmo::media
