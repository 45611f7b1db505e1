// The editor of one cut: "New QuilmoCut" and "Edit QuilmoCut".
#pragma once

#include <string>
#include <vector>

#include <wx/dialog.h>

#include "cuts/cut_editing.h"

class wxButton;
class wxComboBox;
class wxRadioButton;
class wxTextCtrl;

namespace quilmo::shell {
class Speaker;
}

namespace quilmo::cuts {

class CutDialog : public wxDialog {
  public:
    /// Without `item`, a blank cut with the suggested target, kind, category and name.
    CutDialog(wxWindow* parent, const std::string& title,
              const std::vector<std::string>& categories, const CutItem* item,
              const std::string& target, const std::string& kind, const std::string& category,
              const std::string& name, shell::Speaker* speaker);

    std::string selected_kind() const;
    CutValues get_item_values() const;
    std::string where_am_i_text() const;
    wxTextCtrl* name_field() const { return name_; }
    wxTextCtrl* target_field() const { return target_; }
    wxRadioButton* web_button() const { return web_; }

  private:
    void on_target_changed();
    void set_kind(const std::string& kind);
    void browse(bool folder);

    std::string title_;
    // The kind shown while the Target's text infers none of its own: the cut's or
    // the suggested one, or the one the user picked; empty when none was given.
    std::string base_kind_;
    bool kind_chosen_ = false;  // picked by the user: typing leaves it alone
    wxTextCtrl* name_ = nullptr;
    wxRadioButton* file_ = nullptr;
    wxRadioButton* folder_ = nullptr;
    wxRadioButton* web_ = nullptr;
    wxComboBox* category_ = nullptr;
    wxTextCtrl* target_ = nullptr;
};

}  // namespace quilmo::cuts
