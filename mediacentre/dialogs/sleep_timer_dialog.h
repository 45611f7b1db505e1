// The player's Sleep Timer dialog: after how many minutes playback stops.
#pragma once

#include <wx/dialog.h>

class wxChoice;

namespace quilmo::media {

class SleepTimerDialog : public wxDialog {
  public:
    SleepTimerDialog(wxWindow* parent, int current_minutes = 0);

    /// 0 for "Off"; otherwise the number at the start of the chosen entry.
    int minutes() const;
    wxChoice* minutes_choice() const { return choice_; }

    /// Enter accepts; false for every other key, which goes on to the choice.
    bool on_minutes_key(int key_code);

  private:
    wxChoice* choice_ = nullptr;
};

}  // namespace quilmo::media
