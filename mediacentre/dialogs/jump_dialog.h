// The player's Jump to Time dialog: hours, minutes and seconds lists, each taking
// a typed two-digit number.
#pragma once

#include <map>
#include <memory>
#include <string>

#include <wx/dialog.h>

class wxListBox;
class wxKeyEvent;

namespace quilmo::shell {
class Scheduler;
}

namespace quilmo::media {

class JumpToTimeDialog : public wxDialog {
  public:
    /// How long a typed digit waits for the next one to make a two-digit number.
    static constexpr int DIGIT_BUFFER_MS = 900;

    /// `scheduler` clears the digit buffers; the UI scheduler when none is given.
    JumpToTimeDialog(wxWindow* parent, long long current_position_ms = 0,
                     shell::Scheduler* scheduler = nullptr);
    ~JumpToTimeDialog() override;

    /// The chosen position in milliseconds; a list without selection counts as 0.
    long long milliseconds() const;

    wxListBox* hours_list() const { return hours_; }
    wxListBox* minutes_list() const { return minutes_; }
    wxListBox* seconds_list() const { return seconds_; }

    /// A key in one of the lists: Enter accepts, a digit selects; false when the key
    /// is left to the list.
    bool on_list_key(wxListBox* list, int key_code);

  private:
    void bind_time_list(wxListBox* list, int maximum);
    void select_typed_digit(wxListBox* list, char digit);
    void clear_digit_buffer(wxListBox* list, const std::string& candidate);

    shell::Scheduler* scheduler_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::map<wxListBox*, int> maximum_;
    std::map<wxListBox*, std::string> digit_buffer_;
    wxListBox* hours_ = nullptr;
    wxListBox* minutes_ = nullptr;
    wxListBox* seconds_ = nullptr;
};

}  // namespace quilmo::media
