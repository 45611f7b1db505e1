// The options of a poll to vote in: check boxes for a poll of several choices,
// radio buttons otherwise; the caller sends the chosen positions.
#pragma once

#include <vector>

#include <wx/dialog.h>
#include <nlohmann/json.hpp>

namespace quilmo::social {

class PollVoteDialog : public wxDialog {
  public:
    PollVoteDialog(wxWindow* parent, const nlohmann::ordered_json& poll);
    /// Zero-based positions of the chosen options, in option order.
    std::vector<int> selected_choices() const;
    void on_vote();
    /// The option controls, check boxes or radio buttons.
    const std::vector<wxWindow*>& option_controls() const { return options_; }
    bool multiple() const { return multiple_; }

  private:
    bool multiple_ = false;
    std::vector<wxWindow*> options_;
};

}  // namespace quilmo::social
