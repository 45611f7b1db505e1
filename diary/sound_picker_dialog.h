// The list of reminder sounds found on the machine, with a preview; the
// editors' Choose buttons open it.
#pragma once

#include <string>
#include <vector>

#include <wx/dialog.h>

#include "diary/reminder_sounds.h"

class wxButton;
class wxChoice;

namespace quilmo::diary {

class ReminderSoundPickerDialog : public wxDialog {
  public:
    ReminderSoundPickerDialog(wxWindow* parent, const std::string& current_path = "");

    /// The chosen sound's full path (after OK never empty).
    const std::string& selected_path() const { return selected_path_; }
    const std::vector<SoundOption>& options() const { return options_; }
    wxChoice* sound_list() const { return list_; }
    wxButton* preview_button() const { return preview_; }
    wxButton* choose_button() const { return choose_; }

  private:
    void update_buttons();
    void on_choose();
    void on_cancel();
    std::vector<SoundOption> options_;
    std::string selected_path_;
    wxChoice* list_ = nullptr;
    wxButton* preview_ = nullptr;
    wxButton* choose_ = nullptr;
    wxButton* cancel_ = nullptr;
};

}  // namespace quilmo::diary
