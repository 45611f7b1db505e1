// The lists of a document's marks (bookmarks, Quilmo Points, document notes), to go to
// one or delete one, and the dialog that writes a new document note. The lists are
// choice lists: the first row selected, Enter and a double-click as Go To; Delete in
// the bookmark and note lists asks the caller to delete the selected row's mark.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "shell/where_am_i.h"
#include "word/window/document_marks.h"

class wxListBox;
class wxTextCtrl;

namespace quilmo::word {

/// What the three list dialogs share.
class MarkListDialog : public wxDialog {
  public:
    /// The selected row, or nothing (also for a row beyond the items given).
    std::optional<std::size_t> selected_index() const;
    bool delete_requested = false;

  protected:
    struct Kind {
        std::string title, label;
        std::string singular, plural;  // "bookmark", "bookmarks"
        bool deletes = false;
        bool letter_jump = false;
        wxSize size;
        std::string help;
    };
    MarkListDialog(wxWindow* parent, const Kind& kind, std::vector<std::string> rows,
                   shell::Announce announce);

  private:
    void on_list_key(wxKeyEvent& event);
    void on_list_char(wxKeyEvent& event);
    void request_delete();

    Kind kind_;
    std::vector<std::string> rows_;
    wxListBox* list_ = nullptr;
    shell::Announce announce_;
};

class BookmarkDialog : public MarkListDialog {
  public:
    BookmarkDialog(wxWindow* parent, const std::string& title, const MarkJson& bookmarks,
                   shell::Announce announce);
};

class QuilmoPointsDialog : public MarkListDialog {
  public:
    /// One label per point, as `quilmo_point_label` gives them.
    QuilmoPointsDialog(wxWindow* parent, const std::vector<std::string>& labels,
                       shell::Announce announce);
};

class DocumentNotesDialog : public MarkListDialog {
  public:
    DocumentNotesDialog(wxWindow* parent, const MarkJson& notes, shell::Announce announce);
};

class DocumentNoteDialog : public wxDialog {
  public:
    DocumentNoteDialog(wxWindow* parent, const std::string& initial_text, shell::Announce announce);
    /// Both exactly as typed.
    std::string name_value() const;
    std::string value() const;

  private:
    wxTextCtrl* name_;
    wxTextCtrl* note_;
};

/// The bookmark list's row: the name, else "Bookmark".
std::string bookmark_row_text(const MarkJson& bookmark);

}  // namespace quilmo::word
