// QuilmoWord's Options: thirteen settings on four pages, the data location with
// Browse and Restore to Location Default, and two buttons that act at once
// (File Explorer entries, deleting the formatted files). It only collects
// values; the main window stores them after OK.
#pragma once

#include <functional>
#include <string>

#include <wx/dialog.h>

#include "word/window/word_settings.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxKeyEvent;
class wxNotebook;
class wxSpinCtrl;
class wxTextCtrl;

namespace quilmo::word {

inline constexpr const char* OPTIONS_TAB_TITLES[4] = {"Opening and Saving", "Speaking and Display",
                                                      "ChatGPT", "Data and File Explorer"};

class OptionsDialog : public wxDialog {
  public:
    /// `say` speaks the dialog's own messages (speech only).
    OptionsDialog(wxWindow* parent, const OptionsChoices& values,
                  std::function<void(const std::string&)> say);

    /// The values as the controls hold them (after OK).
    OptionsChoices choices() const;
    bool restore_default_location_requested() const { return restore_default_location_; }

    /// Page 1 to 4 in front with the focus on its first control, and "Options, <title>".
    void select_tab(int number);
    std::string where_am_i_text() const;
    std::string context_help_text() const;

    wxNotebook* notebook() const { return notebook_; }
    wxCheckBox* restore_last_position_box() const { return restore_last_position_; }
    wxSpinCtrl* recent_count_control() const { return recent_count_; }
    wxTextCtrl* save_folder_field() const { return save_folder_; }
    wxChoice* save_format_choice() const { return save_format_; }
    wxCheckBox* word_wrap_box() const { return word_wrap_; }
    wxTextCtrl* data_location_field() const { return data_location_; }
    wxCheckBox* review_changes_box() const { return review_changes_; }

  private:
    void on_char_hook(wxKeyEvent& event);
    void on_browse_save_folder();
    void on_browse_data_location();
    void on_restore_default_location();
    void on_register_file_explorer();
    void on_delete_formatted_files();

    std::function<void(const std::string&)> say_;
    bool restore_default_location_ = false;
    wxNotebook* notebook_ = nullptr;
    wxCheckBox* restore_last_position_ = nullptr;
    wxSpinCtrl* recent_count_ = nullptr;
    wxTextCtrl* save_folder_ = nullptr;
    wxButton* browse_save_folder_ = nullptr;
    wxChoice* save_format_ = nullptr;
    wxCheckBox* suggest_first_line_ = nullptr;
    wxCheckBox* preserve_formatting_ = nullptr;
    wxCheckBox* simplified_dialogs_ = nullptr;
    wxCheckBox* speak_indentation_ = nullptr;
    wxCheckBox* speak_code_indentation_ = nullptr;
    wxCheckBox* word_wrap_ = nullptr;
    wxCheckBox* announce_notes_ = nullptr;
    wxCheckBox* review_changes_ = nullptr;
    wxCheckBox* preview_replacement_ = nullptr;
    wxTextCtrl* data_location_ = nullptr;
    wxButton* browse_location_ = nullptr;
    wxButton* restore_location_ = nullptr;
    wxButton* register_entries_ = nullptr;
    wxButton* delete_formatted_ = nullptr;
};

}  // namespace quilmo::word
