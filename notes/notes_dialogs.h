// The small modal dialogs the notes windows open: a line of text, the options (also
// the first start's mode choice), find and replace, search all and its results, the
// undo history, the category and note choices. None changes stored data; each hands
// its choice back to its opener.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <wx/dialog.h>

#include "notes/notes_tree.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxComboBox;
class wxListBox;
class wxRadioButton;
class wxTextCtrl;

namespace quilmo::notes {

/// The restore result of the options dialog: neither OK nor Cancel.
extern const int RESTORE_BACKUP_ID;

class TextEntryDialog : public wxDialog {
  public:
    TextEntryDialog(wxWindow* parent, const std::string& title, const std::string& prompt,
                    const std::string& value = "");
    /// Trimmed.
    std::string get_value() const;
    std::string context_help_text() const;
    wxTextCtrl* text_box() const { return text_; }

  private:
    std::string prompt_;
    wxTextCtrl* text_ = nullptr;
};

class OptionsDialog : public wxDialog {
  public:
    OptionsDialog(wxWindow* parent, const std::string& mode, bool confirm_deletion = true,
                  const std::string& recording_format = RECORDING_FORMAT_WAV,
                  const std::string& export_folder = "", bool first_run = false,
                  const fs::path& active_data_dir = {}, std::vector<fs::path> backups = {});

    std::string selected_mode() const;
    bool selected_confirm_deletion() const;
    std::string selected_recording_format() const;
    std::string selected_export_folder() const;
    std::string selected_data_location() const;
    bool restore_default_location_requested() const { return restore_default_; }
    std::optional<fs::path> selected_backup_path() const { return restore_path_; }

    /// The restore step: asks, then ends with RESTORE_BACKUP_ID on Yes.
    void restore_selected_backup();
    std::string context_help_text() const;

    wxRadioButton* advanced_button() const { return advanced_; }
    wxRadioButton* simple_button() const { return simple_; }
    wxCheckBox* confirm_box() const { return confirm_; }
    wxChoice* format_choice() const { return format_; }
    wxTextCtrl* export_box() const { return export_; }
    wxTextCtrl* location_box() const { return location_; }
    wxButton* browse_location_button() const { return browse_location_; }
    wxButton* restore_default_button() const { return restore_default_button_; }
    wxListBox* backups_list() const { return backups_list_; }
    wxButton* restore_button() const { return restore_; }

  private:
    std::vector<std::pair<std::string, fs::path>> backups_;
    std::optional<fs::path> restore_path_;
    bool restore_default_ = false;
    bool first_run_ = false;
    fs::path active_data_dir_;
    wxRadioButton* advanced_ = nullptr;
    wxRadioButton* simple_ = nullptr;
    wxCheckBox* confirm_ = nullptr;
    wxChoice* format_ = nullptr;
    wxTextCtrl* export_ = nullptr;
    wxButton* browse_export_ = nullptr;
    wxTextCtrl* location_ = nullptr;
    wxButton* browse_location_ = nullptr;
    wxButton* restore_default_button_ = nullptr;
    wxListBox* backups_list_ = nullptr;
    wxButton* restore_ = nullptr;
};

class FindReplaceDialog : public wxDialog {
  public:
    FindReplaceDialog(wxWindow* parent, bool replace = false, const std::string& find_text = "");
    /// (find, replacement) exactly as typed.
    std::pair<std::string, std::string> values() const;
    std::string context_help_text() const;
    wxTextCtrl* find_box() const { return find_; }
    wxTextCtrl* replace_box() const { return replace_; }

  private:
    bool replace_form_;
    wxTextCtrl* find_ = nullptr;
    wxTextCtrl* replace_ = nullptr;
};

/// The parts of the notes Search All looks in, in the dialog's order.
inline constexpr const char* SEARCH_OPTION_KEYS[] = {
    "note_text", "note_title", "category_name", "attachment_name", "link_name", "field_text"};
using SearchOptions = std::map<std::string, bool>;

class SearchAllDialog : public wxDialog {
  public:
    SearchAllDialog(wxWindow* parent, const std::string& search_text = "");
    /// (trimmed text, options); no box checked means every part.
    std::pair<std::string, SearchOptions> values() const;
    std::string context_help_text() const;
    wxTextCtrl* search_box() const { return text_; }
    wxCheckBox* option_box(std::size_t index) const { return boxes_[index]; }

  private:
    wxTextCtrl* text_ = nullptr;
    wxCheckBox* boxes_[6] = {};
};

/// A one-list dialog: the list with its label and name, an accept and a Cancel button.
class ListChoiceDialog : public wxDialog {
  public:
    ListChoiceDialog(wxWindow* parent, const std::string& title, const std::string& label,
                     const std::string& list_name, const std::vector<std::string>& rows,
                     const std::string& accept_label, wxSize size);
    wxListBox* list() const { return list_; }
    int selected_index() const;

  protected:
    wxListBox* list_ = nullptr;
};

class SearchResultsDialog : public ListChoiceDialog {
  public:
    SearchResultsDialog(wxWindow* parent, std::vector<SearchResult> results);
    std::optional<SearchResult> selected_result() const;
    std::string context_help_text() const;

  private:
    std::vector<SearchResult> results_;
};

class UndoHistoryDialog : public ListChoiceDialog {
  public:
    UndoHistoryDialog(wxWindow* parent, const std::vector<UndoEntry>& entries);
    std::string context_help_text() const;
};

class NoteChoiceDialog : public ListChoiceDialog {
  public:
    NoteChoiceDialog(wxWindow* parent, std::vector<std::pair<std::string, std::string>> choices,
                     const std::string& title = "Choose Note");
    std::optional<std::string> selected_note_id() const;
    std::string context_help_text() const;

  private:
    std::vector<std::pair<std::string, std::string>> choices_;
    std::string title_;
};

class MoveToCategoryDialog : public wxDialog {
  public:
    using Choice = std::pair<std::string, std::optional<std::string>>;
    MoveToCategoryDialog(wxWindow* parent, std::vector<Choice> choices,
                         const std::string& title = "Move to Category",
                         const std::string& accept_label = "&Move");
    /// The chosen or typed category; nothing for the top level or no match.
    std::optional<std::string> selected_category_id() const;
    /// Whether typed text matched no choice (so nothing is to be moved).
    bool typed_text_matches_nothing() const;
    std::string context_help_text() const;
    wxComboBox* combo() const { return combo_; }

  private:
    std::vector<Choice> choices_;
    std::string title_;
    wxComboBox* combo_ = nullptr;
};

}  // namespace quilmo::notes
