// The read-only view of a note: its text with the fields after it, and its
// attachments, links and related notes to open; Alt+Left goes back through the
// window's note history.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "notes/notes_shell_ui.h"
#include "notes/notes_tree.h"

class wxListBox;
class wxTextCtrl;

namespace quilmo::notes {

/// The note's text, then "Fields" and each field's name and text.
std::string render_read_only_text(const Json& note);

class ReadOnlyNoteDialog : public wxDialog {
  public:
    ReadOnlyNoteDialog(wxWindow* parent, Json& note, Json& items,
                       std::vector<std::string>& note_history, Announce announce);

    std::optional<std::string> next_read_only_note_id() const { return next_; }
    std::optional<std::string> previous_read_only_note_id() const { return previous_; }

    void open_attachment();
    void open_link();
    void view_related_note();
    void go_back();
    std::string context_help_text() const;

    wxTextCtrl* text() const { return text_; }
    wxListBox* attachments() const { return attachments_; }
    wxListBox* links() const { return links_; }
    wxListBox* related() const { return related_; }

  private:
    void on_char_hook(wxKeyEvent& event);
    Json& note_;
    Json& items_;
    std::vector<std::string>& history_;
    Announce announce_;
    std::vector<std::string> related_ids_;
    std::optional<std::string> next_, previous_;
    std::string title_;
    wxTextCtrl* text_ = nullptr;
    wxListBox* attachments_ = nullptr;
    wxListBox* links_ = nullptr;
    wxListBox* related_ = nullptr;
};

}  // namespace quilmo::notes
