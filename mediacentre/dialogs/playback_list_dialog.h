// The player's Playback List dialog: the entries of the playback sequence, one of
// which plays on Enter while the dialog stays open.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <wx/dialog.h>

class wxListBox;
class wxButton;
class wxCloseEvent;

namespace quilmo::shell {
class Scheduler;
}

namespace quilmo::media {

/// What the player window offers the playback list: play an entry of the main
/// window's sequence, and remember the entry chosen last.
class PlaybackListOwner {
  public:
    virtual ~PlaybackListOwner() = default;
    /// Plays entry `index`; speaks its own failure and raises nothing.
    virtual void playback_list_play_index(int index) = 0;
    int playback_list_last_selection = 0;
};

class PlaybackListDialog : public wxDialog {
  public:
    /// The owner is the player window when it is a PlaybackListOwner. `scheduler`
    /// runs the focus moves after pending events; the UI scheduler when none is given.
    PlaybackListDialog(wxWindow* player, const std::vector<std::string>& labels,
                       int start_index = 0, shell::Scheduler* scheduler = nullptr);
    ~PlaybackListDialog() override;

    wxListBox* list() const { return list_; }
    wxButton* close_button() const { return close_; }

    /// Records the selected entry on the owner and asks it to play; nothing without
    /// a selection.
    void play_selected();
    /// A key in the list: Enter plays; false for keys left to the list.
    bool on_list_key(int key_code);

  private:
    void on_close();
    void focus_list_later();

    PlaybackListOwner* owner_ = nullptr;
    shell::Scheduler* scheduler_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    wxListBox* list_ = nullptr;
    wxButton* close_ = nullptr;
};

}  // namespace quilmo::media
