// Insert QuilmoNote: the list of QuilmoNotes' notes by category path, to pick one.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "word/window/quilmo_notes_reader.h"

class wxListBox;

namespace quilmo::word {

class QuilmoNoteInsertDialog : public wxDialog {
  public:
    /// `say` speaks where-am-I and the letter jump.
    QuilmoNoteInsertDialog(wxWindow* parent, std::vector<QuilmoNoteEntry> notes,
                           std::function<void(const std::string&)> say);
    /// The selected row's note; nothing without a selection.
    std::optional<QuilmoNoteEntry> selected_note() const;
    std::string where_am_i_text() const;
    wxListBox* list() const { return list_; }

  private:
    std::vector<QuilmoNoteEntry> notes_;
    std::function<void(const std::string&)> say_;
    wxListBox* list_ = nullptr;
};

}  // namespace quilmo::word
