/*
 * Lists misspellings and keeps a copy of the one the user picks. Each issue becomes one row in the
 * same order, so a row number is used directly as an index into issues_. Accepting goes through
 * EndModal, which stores the pick before the dialog closes, and the caller reads it from
 * selected_issue() afterwards. Cancelling leaves that empty.
 */
#include "word/window/misspelled_words_dialog.h"

#include <wx/listbox.h>

#include "shell/form_builder.h"
#include "word/engine/variant.h"
#include "word/window/choice_list.h"

namespace quilmo::word {

namespace {

constexpr const char* MISSPELLED_WORDS_HELP =
    "This is the Misspelled Words dialog.\n"
    "The focus is on the Misspelled words list.\n"
    "Use Up Arrow and Down Arrow to review possible spelling errors found in the current "
    "document or selected text.\n"
    "\n"
    "Enter moves to the selected word in the document.\n"
    "Tab moves to Go To.\n"
    "Enter or Space on Go To moves to the selected word in the document.\n"
    "Escape closes this dialog without moving.\n"
    "Enter or Space on Cancel closes this dialog without moving.";

std::string entry_text(const LinedSpellingIssue& issue) {
    return issue.issue.word + ", line " + std::to_string(issue.line);
}

}  // namespace

MisspelledWordsDialog::MisspelledWordsDialog(wxWindow* parent,
                                             std::vector<LinedSpellingIssue> issues,
                                             std::function<void(const std::string&)> say)
    : wxDialog(parent, wxID_ANY, "Misspelled Words", wxDefaultPosition, wxSize(520, 420),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      issues_(std::move(issues)),
      say_(std::move(say)) {
    shell::Form form(this);
    std::vector<std::string> entries;
    // Reads the member, because the issues parameter has already been moved from.
    for (const LinedSpellingIssue& issue : issues_) entries.push_back(entry_text(issue));
    list_ = form.list("Misspelled words", entries, -1, 1);
    form.help(list_, MISSPELLED_WORDS_HELP);
    form.buttons({{wxID_OK, "&Go To", "Go To"}, {wxID_CANCEL, "&Cancel", "Cancel"}});
    form.finish(MISSPELLED_WORDS_HELP, quilmo_word_variant().context_help);
    SetSize(wxSize(520, 420));
    bind_choice_list(this, list_, false, say_);
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.ControlDown() && event.ShiftDown() && !event.AltDown() &&
            event.GetKeyCode() == 'I') {
            say_(where_am_i_text());
            return;
        }
        // Without Skip, Tab, Enter and the arrows would never reach the controls.
        event.Skip();
    });
    CentreOnParent();
}

// Returning without calling the base keeps the dialog open, so an OK with no valid row is refused
// with a spoken message. Other codes close it unchecked.
void MisspelledWordsDialog::EndModal(int code) {
    if (code == wxID_OK) {
        const int row = list_->GetSelection();
        if (row == wxNOT_FOUND || row < 0 || static_cast<std::size_t>(row) >= issues_.size()) {
            say_("No misspelled word selected");
            return;
        }
        selected_issue_ = issues_[static_cast<std::size_t>(row)];
    }
    wxDialog::EndModal(code);
}

std::string MisspelledWordsDialog::where_am_i_text() const {
    const int row = list_->GetSelection();
    if (row == wxNOT_FOUND || static_cast<std::size_t>(row) >= issues_.size())
        return "Misspelled Words, " + std::to_string(issues_.size()) + " words";
    return "Misspelled Words, " + entry_text(issues_[static_cast<std::size_t>(row)]) + ", " +
           std::to_string(row + 1) + " of " + std::to_string(issues_.size());
}

}  // namespace quilmo::word
