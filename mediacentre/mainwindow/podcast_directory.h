// Feeds into and out of the Podcasts task: the podcast directory search with a
// preview of each result before it is subscribed, the imports of the older
// interface's INI list and of the maker's recommended list, and OPML import and
// export. The requests run on the UI thread; the window waits for them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "mediacentre/engine/media_records.h"

class wxButton;
class wxListBox;
class wxStaticText;
class wxTextCtrl;

namespace quilmo::shell {
class Speaker;
}

namespace quilmo::media {

class MainFrame;

class PodcastSearchDialog : public wxDialog {
  public:
    using AddResult = std::function<void(const PodcastSearchResult&)>;
    /// `add` subscribes a result the user chose to add; `speaker` is the main window's.
    PodcastSearchDialog(wxWindow* parent, shell::Speaker& speaker, AddResult add);

    std::vector<PodcastSearchResult> results;
    std::optional<PodcastSearchResult> selected_result;

    void on_search();
    /// True when the key was acted on.
    bool on_results_key(int key_code, int modifiers);
    std::optional<PodcastSearchResult> get_selected_result() const;
    void copy_selected_feed_url();
    void on_copy_feed_url();
    void on_add();

    wxTextCtrl* search_text = nullptr;
    wxButton* search_button = nullptr;
    wxListBox* results_list = nullptr;
    wxButton* preview_button = nullptr;
    wxButton* copy_button = nullptr;

  private:
    shell::Speaker& speaker_;
    AddResult add_;
};

class PodcastPreviewDialog : public wxDialog {
  public:
    PodcastPreviewDialog(wxWindow* parent, const PodcastSearchResult& result,
                         const PodcastPreview& preview);
    /// Each sample's title, its text when it has one, and an empty line; trimmed.
    static std::string sample_text(const PodcastPreview& preview);

    wxStaticText* title_text = nullptr;
    wxTextCtrl* description_text = nullptr;
    wxTextCtrl* samples_text = nullptr;
};

/// The main window's commands around the two dialogs and the list files.
class PodcastDirectoryTask {
  public:
    explicit PodcastDirectoryTask(MainFrame& frame);

    void on_search_podcast_directory();
    void add_podcast_search_result(const PodcastSearchResult& result);
    void on_import_quilmocast_podcasts();
    void on_import_recommended_podcasts();
    void on_import_opml();
    void on_export_opml();

  private:
    void say_and_show(const std::string& status, const std::string& spoken);
    MainFrame& frame_;
};

}  // namespace quilmo::media
