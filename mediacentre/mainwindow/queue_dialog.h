// The queue manager: a modal dialog over a copy of the play queue, whose list
// becomes the queue when it closes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>

class wxButton;
class wxListBox;

namespace quilmo::shell {
class Speaker;
}

namespace quilmo::media {

/// Runs `activate` once per Enter or double-click of `list`: GTK may turn one
/// Enter into both a key press and an activation.
void bind_list_activation(wxListBox* list, std::function<void()> activate);

/// What the dialog asks of its owner, the main window.
struct PlaybackQueueOwner {
    shell::Speaker* speaker = nullptr;
    std::function<void(const std::string&)> set_status_text;
    std::function<void(const std::string&)> play_queued_file_now;
};

class PlaybackQueueDialog : public wxDialog {
  public:
    PlaybackQueueDialog(wxWindow* parent, PlaybackQueueOwner owner,
                        const std::vector<std::string>& queue);

    /// The edited queue, first to play first.
    std::vector<std::string> queue_items;

    void refresh(std::optional<int> wanted = std::nullopt);
    std::optional<int> selected() const;
    void add_files(const std::vector<std::string>& paths);
    void on_add_file();
    void on_remove();
    void on_move(int direction);
    void on_play();
    void on_clear();

    wxListBox* list = nullptr;
    wxButton* add_button = nullptr;
    wxButton* remove_button = nullptr;
    wxButton* up_button = nullptr;
    wxButton* down_button = nullptr;
    wxButton* play_button = nullptr;
    wxButton* clear_button = nullptr;
    wxButton* close_button = nullptr;

  private:
    void say(const std::string& text);
    void status(const std::string& text);

    PlaybackQueueOwner owner_;
};

/// The queue after the dialog: its list, less one entry for each file that was
/// taken from the live queue and played while the dialog was open.
std::vector<std::string> queue_after_dialog(std::vector<std::string> edited,
                                            const std::vector<std::string>& played_meanwhile);

}  // namespace quilmo::media
