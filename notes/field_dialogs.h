// The dialogs for what a note holds beyond its text: its fields (also a stored
// template's), the template choice for a new note, and its related notes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <wx/dialog.h>

#include "notes/notes_shell_ui.h"
#include "notes/notes_tree.h"

class wxButton;
class wxListBox;
class wxStaticText;
class wxTextCtrl;

namespace quilmo::notes {

/// The Copy All text: "<name>:" CR LF "<text>" per field, blocks joined by CR LF CR LF.
std::string fields_copy_text(const Json& fields);

/// What the dialogs ask of the window that opens them.
struct NoteDialogHost {
    Announce announce;
    /// Writes the data file; false when it failed (the window has shown why).
    std::function<bool()> save;
    bool confirm_deletion = true;
    /// Stores fields as a template by name (the window's save_field_template).
    std::function<void(const std::string& name, const Json& fields)> save_template;
};

class AdvancedNoteDialog : public wxDialog {
  public:
    /// Edits `note["fields"]` in place; with `save_at_once` every change is saved.
    AdvancedNoteDialog(wxWindow* parent, Json& note, NoteDialogHost host, bool save_at_once = true);

    void add_field();
    void rename_field();
    void delete_field();
    void move_field(int direction);
    void copy_field();
    void copy_all();
    void save_as_template();
    void close_dialog();
    std::string context_help_text() const;

    wxListBox* fields_list() const { return list_; }
    wxTextCtrl* field_text() const { return text_; }
    wxButton* button(int index) const { return buttons_[index]; }

  private:
    Json& fields();
    void store_text();
    void rebuild(std::optional<std::size_t> select = std::nullopt);
    void show_field(std::optional<std::size_t> index);
    void changed();
    std::optional<std::size_t> selected() const;

    Json& note_;
    NoteDialogHost host_;
    bool save_at_once_;
    std::optional<std::size_t> current_;
    wxListBox* list_ = nullptr;
    wxStaticText* text_label_ = nullptr;
    wxTextCtrl* text_ = nullptr;
    wxButton* buttons_[9] = {};
};

/// The Edit and Delete results of the template choice.
extern const int TEMPLATE_EDIT_ID;
extern const int TEMPLATE_DELETE_ID;

class FieldTemplateChoiceDialog : public wxDialog {
  public:
    FieldTemplateChoiceDialog(wxWindow* parent, const Json& templates);
    const Json* selected_template() const;
    const std::string& deleted_template_id() const { return deleted_; }
    const std::string& edit_template_id() const { return edit_; }
    void delete_selected();
    void edit_selected();
    std::string context_help_text() const;
    wxListBox* list() const { return list_; }

  private:
    const Json& templates_;
    std::string deleted_, edit_;
    wxListBox* list_ = nullptr;
};

class RelatedNotesDialog : public wxDialog {
  public:
    RelatedNotesDialog(wxWindow* parent, Json& note, Json& items,
                       std::vector<std::pair<std::string, std::string>> choices,
                       NoteDialogHost host);
    std::optional<std::string> selected_note_id() const;
    void add_related();
    void remove_related();
    std::string context_help_text() const;
    wxListBox* list() const { return list_; }

  private:
    void rebuild();
    Json& note_;
    Json& items_;
    std::vector<std::pair<std::string, std::string>> choices_;
    NoteDialogHost host_;
    std::vector<std::string> related_;
    wxListBox* list_ = nullptr;
};

}  // namespace quilmo::notes
