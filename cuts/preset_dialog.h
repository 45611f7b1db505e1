// "Presets": the ten slots, assigning the selected cut to one and clearing them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <nlohmann/json.hpp>

class wxButton;
class wxListBox;

namespace quilmo::shell {
class Speaker;
}

namespace quilmo::cuts {

class PresetDialog : public wxDialog {
  public:
    // The presets and names are taken by value, so the dialog works on its own copies; changes to
    // the public `presets` do not reach the caller's object, which has to read them back from
    // here.
    PresetDialog(wxWindow* parent, const std::string& item_name, nlohmann::ordered_json presets,
                 std::vector<std::string> preset_names, shell::Speaker* speaker);

    std::optional<int> preset_number;
    nlohmann::ordered_json presets;
    bool management_changed = false;

    std::string preset_name(int number) const;
    std::optional<int> selected_number() const;
    void update_action_button();
    void on_delete();
    wxListBox* list() const { return list_; }

  private:
    void rebuild(int row);
    void choose();

    std::vector<std::string> names_;
    shell::Speaker* speaker_;
    // Null until the control has been created, so list() gives null before that.
    wxListBox* list_ = nullptr;
    wxButton* ok_button_ = nullptr;
};

}  // namespace quilmo::cuts
