/*
 * Shows the notes' labels in a list and gives the caller the note behind the chosen row. The
 * list's rows and notes_ share one order, and that link by index is all that selected_note and
 * where_am_i_text rely on. Inserting the text is left to the caller, who reads selected_note while
 * the dialog still exists.
 */
#include "word/window/quilmo_note_dialog.h"

#include <wx/listbox.h>

#include "shell/form_builder.h"
#include "word/engine/variant.h"
#include "word/window/choice_list.h"

namespace quilmo::word {

namespace {

constexpr const char* NOTES_HELP =
    "This is the Insert QuilmoNote dialog.\n"
    "The focus is on the QuilmoNotes list.\n"
    "Use Up Arrow and Down Arrow to choose a note.\n"
    "Type the first letter to move through matching notes.\n"
    "\n"
    "Enter inserts the selected note text into the current document.\n"
    "Tab moves to Insert.\n"
    "Enter or Space on Insert inserts the selected note text into the current document.";

}  // namespace

QuilmoNoteInsertDialog::QuilmoNoteInsertDialog(wxWindow* parent, std::vector<QuilmoNoteEntry> notes,
                                               std::function<void(const std::string&)> say)
    : wxDialog(parent, wxID_ANY, "Insert QuilmoNote", wxDefaultPosition, wxSize(560, 360),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      notes_(std::move(notes)),
      say_(std::move(say)) {
    shell::Form form(this);
    std::vector<std::string> labels;
    // One label for each note in the same order: sorting or filtering the list without notes_
    // would return the wrong note.
    for (const QuilmoNoteEntry& note : notes_) labels.push_back(note.label);
    list_ = form.list("QuilmoNotes", labels, -1, 1);
    form.help(list_, NOTES_HELP);
    form.buttons({{wxID_OK, "&Insert", "Insert"}, {wxID_CANCEL, "&Cancel", "Cancel"}});
    form.finish(NOTES_HELP, quilmo_word_variant().context_help);
    SetSize(wxSize(560, 360));
    bind_choice_list(this, list_, true, say_);
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.ControlDown() && event.ShiftDown() && !event.AltDown() &&
            event.GetKeyCode() == 'I') {
            say_(where_am_i_text());
            return;
        }
        event.Skip();
    });
    CentreOnParent();
}

std::optional<QuilmoNoteEntry> QuilmoNoteInsertDialog::selected_note() const {
    const int row = list_->GetSelection();
    // Checked against notes_ too, so an empty list or a missing selection never indexes the
    // vector.
    if (row == wxNOT_FOUND || row < 0 || static_cast<size_t>(row) >= notes_.size())
        return std::nullopt;
    return notes_[static_cast<size_t>(row)];
}

std::string QuilmoNoteInsertDialog::where_am_i_text() const {
    const int row = list_->GetSelection();
    if (row == wxNOT_FOUND || row < 0 || static_cast<size_t>(row) >= notes_.size())
        return "Insert QuilmoNote, no note selected, " + std::to_string(notes_.size()) + " notes";
    return "Insert QuilmoNote, " + notes_[static_cast<size_t>(row)].label + ", " +
           std::to_string(row + 1) + " of " + std::to_string(notes_.size());
}

}  // namespace quilmo::word
