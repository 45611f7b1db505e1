// The file manager's own windows: Properties, Find, Options, its Command Centre
// record and its help window's record. Each answers Ctrl+Shift+I through the main
// window's status output and Ctrl+Alt+Z with help for the focused control.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "filemanager/file_item.h"
#include "shell/command_palette_rules.h"
#include "shell/variant.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxTextCtrl;

namespace quilmo::filemanager {

/// Speaks through the main window (status line, Braille and speech).
using Say = std::function<void(const std::string&)>;

/// The help window: "Quilmo Help", 640 by 460, closed by Escape and Enter.
const shell::ContextHelpVariant& file_manager_help_variant();

/// The Command Centre: every typed word must occur in a command's name, shortcut
/// or aliases; Enter takes the selected match (the first when none is).
const shell::CommandCentreSpec& file_manager_palette();

class PropertiesDialog : public wxDialog {
  public:
    PropertiesDialog(wxWindow* parent, const std::string& name,
                     const std::vector<std::string>& lines, Say say);
    wxTextCtrl* details() const { return details_; }
    std::string where_am_i_text() const;

  private:
    std::string name_;
    wxTextCtrl* details_ = nullptr;
};

class FindDialog : public wxDialog {
  public:
    FindDialog(wxWindow* parent, const std::string& previous_filter, Say say);
    /// The search text, trimmed.
    std::string search_text() const;
    /// The chosen filter's key; "all" when nothing valid is chosen.
    std::string filter_key() const;
    std::string where_am_i_text() const;
    wxTextCtrl* text_field() const { return text_; }
    wxChoice* filter_choice() const { return filter_; }
    wxButton* find_button() const { return find_; }

  private:
    wxTextCtrl* text_ = nullptr;
    wxChoice* filter_ = nullptr;
    wxButton* find_ = nullptr;
};

struct OptionsValues {
    bool show_full_path_title = true;
    bool remove_app_name_from_title = false;
    bool skip_delete_confirmation = false;
    std::string start_folder;
};

class OptionsDialog : public wxDialog {
  public:
    /// `browse_start` gives the folder Browse opens at when the field's text is no folder.
    OptionsDialog(wxWindow* parent, const OptionsValues& values,
                  std::function<std::string()> browse_start, Say say);
    /// The boxes' states and the start folder's text, trimmed.
    OptionsValues values() const;
    std::string where_am_i_text() const;
    wxCheckBox* full_path_box() const { return full_path_; }
    wxCheckBox* app_name_box() const { return app_name_; }
    wxCheckBox* confirmation_box() const { return confirmation_; }
    wxTextCtrl* start_folder_field() const { return start_folder_; }
    wxButton* save_button() const { return save_; }

  private:
    void on_browse();
    std::function<std::string()> browse_start_;
    wxCheckBox* full_path_ = nullptr;
    wxCheckBox* app_name_ = nullptr;
    wxCheckBox* confirmation_ = nullptr;
    wxTextCtrl* start_folder_ = nullptr;
    wxButton* browse_ = nullptr;
    wxButton* save_ = nullptr;
};

}  // namespace quilmo::filemanager
