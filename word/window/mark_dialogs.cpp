/*
 * Builds list dialogs from one shared base, plus a separate form with a name and a note field. The
 * derived list dialogs have no behaviour of their own: their constructors supply the row strings
 * and a Kind, and the base creates the controls and binds keys from those. Nothing here changes
 * the marks. Going to a mark and deleting one both end the dialog with wxID_OK, after which the
 * caller reads delete_requested and selected_index() to learn which was asked and for which row.
 * Rows keep the order they were given in, so that index also finds the mark.
 */
#include "word/window/mark_dialogs.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "base/text.h"
#include "shell/form_builder.h"
#include "shell/list_rows.h"
#include "word/engine/variant.h"
#include "word/window/choice_rows.h"
#include "word/window/prompt_dialogs.h"

namespace quilmo::word {

namespace {

// Adds exactly one row per array element, in order, which is what lets a row index stand for the
// mark's index. JSON that is not an array, null included, gives no rows, so the dialog opens with
// an empty list.
std::vector<std::string> rows_of(const MarkJson& marks, std::string (*row)(const MarkJson&)) {
    std::vector<std::string> rows;
    if (marks.is_array())
        for (const MarkJson& mark : marks) rows.push_back(row(mark));
    return rows;
}

}  // namespace

// An unnamed bookmark still gets a row; leaving it out would shift the index of every bookmark
// after it.
std::string bookmark_row_text(const MarkJson& bookmark) {
    const std::string name = bookmark_name(bookmark);
    return name.empty() ? "Bookmark" : name;
}

// Kind is copied into kind_ because the derived constructors pass a temporary, while the key
// handlers and the where-am-I text read it for as long as the dialog lives. The announcer is also
// copied here, as the parameter itself is moved away further down.
MarkListDialog::MarkListDialog(wxWindow* parent, const Kind& kind, std::vector<std::string> rows,
                               shell::Announce announce)
    : wxDialog(parent, wxID_ANY, shell::wx(kind.title), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      kind_(kind),
      rows_(std::move(rows)),
      announce_(announce) {
    shell::Form form(this);
    list_ = form.list(kind_.label, rows_, -1, 1);
    std::vector<shell::ButtonSpec> buttons{{wxID_OK, "&Go To", ""}};
    if (kind_.deletes) buttons.push_back({wxID_DELETE, "&Delete", ""});
    buttons.push_back({wxID_CANCEL, "&Cancel", ""});
    form.buttons(buttons);
    const std::string help = help_text_lines(kind_.help);
    // The help text is captured by value, since the local string is gone once the constructor
    // returns.
    form.finish([help] { return help; }, quilmo_word_variant().context_help);
    if (kind_.deletes)
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { request_delete(); }, wxID_DELETE);
    list_->Bind(wxEVT_LISTBOX_DCLICK,
                [this](wxCommandEvent&) { shell::end_dialog(this, wxID_OK); });
    list_->Bind(wxEVT_KEY_DOWN, &MarkListDialog::on_list_key, this);
    if (kind_.letter_jump) list_->Bind(wxEVT_CHAR, &MarkListDialog::on_list_char, this);
    // With the second of three bookmarks selected and named Intro, the text is "Bookmarks, Intro,
    // 2 of 3"; with an empty list it is "Bookmarks, no bookmark selected, 0 bookmarks".
    shell::bind_where_am_i(
        this,
        [this]() -> std::string {
            const std::optional<std::size_t> row = selected_index();
            if (!row)
                return kind_.label + ", no " + kind_.singular + " selected, " +
                       std::to_string(rows_.size()) + " " + kind_.plural;
            return kind_.label + ", " + rows_[*row] + ", " + std::to_string(*row + 1) + " of " +
                   std::to_string(rows_.size());
        },
        std::move(announce));
    SetSize(kind_.size);
    // Centring uses the current size, so it has to follow SetSize.
    CentreOnParent();
    // An empty list has no row 0 to select, but the list still takes the focus.
    if (!rows_.empty()) shell::focus_list_row(list_, std::size_t{0});
    list_->SetFocus();
}

// The bound check lets callers here index rows_ with the result without testing it again.
std::optional<std::size_t> MarkListDialog::selected_index() const {
    const std::optional<std::size_t> row = shell::selected_row(list_);
    if (!row || *row >= rows_.size()) return std::nullopt;
    return row;
}

// The flag is the sole difference from Go To, as both end with wxID_OK. It is set before the
// dialog ends, so the caller must test it before treating OK as a jump.
void MarkListDialog::request_delete() {
    delete_requested = true;
    shell::end_dialog(this, wxID_OK);
}

// Enter is handled without looking at the selection, so a caller must be ready for an empty
// selected_index() after OK.
void MarkListDialog::on_list_key(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
        shell::end_dialog(this, wxID_OK);
        return;
    }
    // Delete counts only without modifiers; Shift+Delete, for one, falls through to the list.
    if (kind_.deletes && (key == WXK_DELETE || key == WXK_NUMPAD_DELETE) &&
        !event.HasAnyModifiers()) {
        request_delete();
        return;
    }
    // Unhandled keys must be skipped: otherwise the arrows would not move the selection and no
    // character event would follow for the letter jump.
    event.Skip();
}

void MarkListDialog::on_list_char(wxKeyEvent& event) {
    const int code = event.GetUnicodeKey();
    // Shortcuts and control characters such as Tab (9) or Escape (27) are not letters to search
    // for, so they pass on.
    if (event.ControlDown() || event.AltDown() || code == WXK_NONE || code <= 31) {
        event.Skip();
        return;
    }
    std::string letter;
    // Rows are UTF-8, so the typed character is encoded the same way before comparing; U+00E9
    // becomes two bytes.
    base::append_utf8(letter, static_cast<char32_t>(code));
    const std::optional<std::size_t> row = initial_letter_row(rows_, selected_index(), letter);
    if (!row) {
        event.Skip();
        return;
    }
    shell::focus_list_row(list_, *row);
    // The announcer may be empty; the row then changes without a spoken sentence.
    if (announce_) announce_(choice_row_sentence(rows_, *row));
}

// Kind is filled by position, so the two adjacent flags, deletes and then letter_jump, can be
// swapped without a compile error. The caller's title serves both as the caption and within the
// help text.
BookmarkDialog::BookmarkDialog(wxWindow* parent, const std::string& title,
                               const MarkJson& bookmarks, shell::Announce announce)
    : MarkListDialog(parent,
                     {title, "Bookmarks", "bookmark", "bookmarks", true, true, wxSize(520, 340),
                      "This is the " + title +
                          " dialog. / The focus is on the Bookmarks list. / Use Up Arrow and "
                          "Down Arrow to choose a bookmark. / Type the first letter of a "
                          "bookmark to move through matching items. / / Enter moves to the "
                          "selected bookmark. / Tab moves to Go To. / Enter or Space on Go To "
                          "moves to the selected bookmark. / Delete removes the selected "
                          "bookmark. / Enter or Space on Delete removes the selected bookmark."},
                     rows_of(bookmarks, bookmark_row_text), std::move(announce)) {}

// The labels are used as rows unchanged. With both flags false there is no Delete button, the
// Delete key is left to the list, and typed letters get no jump handler.
QuilmoPointsDialog::QuilmoPointsDialog(wxWindow* parent, const std::vector<std::string>& labels,
                                       shell::Announce announce)
    : MarkListDialog(
          parent,
          {"Quilmo Points", "Quilmo Points", "point", "points", false, false, wxSize(620, 340),
           "This is the Quilmo Points dialog. / The focus is on the Quilmo Points "
           "list. / Each item begins with the Quilmo Point number followed by the "
           "stored line of text. / / Use Up Arrow and Down Arrow to choose a Quilmo "
           "Point. / Enter moves to the selected Quilmo Point. / Tab moves to Go To. "
           "/ Enter or Space on Go To moves to the selected Quilmo Point. / Escape "
           "closes without moving."},
          labels, std::move(announce)) {}

// Notes can be deleted, but typed letters stay with the list's own handling.
DocumentNotesDialog::DocumentNotesDialog(wxWindow* parent, const MarkJson& notes,
                                         shell::Announce announce)
    : MarkListDialog(parent,
                     {"Quilmo Document Notes", "Quilmo Document Notes", "note", "notes", true,
                      false, wxSize(620, 380),
                      "This is the Quilmo Document Notes dialog. / The focus is on the Quilmo "
                      "Document Notes list. / Use Up Arrow and Down Arrow to choose a note. / / "
                      "Enter moves to the note position in the document. / Delete deletes the "
                      "selected document note. / Tab moves to Delete. / Enter or Space on "
                      "Delete deletes the selected document note."},
                     rows_of(notes, document_note_row_text), std::move(announce)) {}

DocumentNoteDialog::DocumentNoteDialog(wxWindow* parent, const std::string& initial_text,
                                       shell::Announce announce)
    : wxDialog(parent, wxID_ANY, "Quilmo Document Note", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    shell::Form form(this);
    // Without wxTE_PROCESS_ENTER the field would send no wxEVT_TEXT_ENTER, and the binding below
    // would never run.
    name_ = form.text("Name", "", wxTE_PROCESS_ENTER);
    note_ = form.multiline("Note", initial_text, -1, 0, 1);
    form.buttons({{wxID_OK, "OK", ""}, {wxID_CANCEL, "Cancel", ""}});
    const std::string help = help_text_lines(
        "This is the Quilmo Document Note dialog. / Type a short name for the note, then type "
        "the note text you want to attach to this position in the document. / / Tab moves to "
        "OK. / Enter or Space on OK saves the note. / Escape cancels without saving.");
    form.finish([help] { return help; }, quilmo_word_variant().context_help);
    name_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { shell::end_dialog(this, wxID_OK); });
    shell::bind_where_am_i(
        this,
        [this] {
            wxWindow* focus = wxWindow::FindFocus();
            // Any focus other than the name field, the buttons included, reports the note and its
            // length.
            const bool in_name = focus == name_;
            return "Quilmo Document Note, " + std::string(in_name ? "Name" : "Note") + ", " +
                   std::to_string(field_character_count(in_name ? name_ : note_)) + " characters";
        },
        std::move(announce));
    SetSize(520, 320);
    CentreOnParent();
    name_->SetFocus();
}

// An empty name is returned as it is; nothing in this dialog rejects one.
std::string DocumentNoteDialog::name_value() const { return name_->GetValue().utf8_string(); }

std::string DocumentNoteDialog::value() const {
    std::string text = note_->GetValue().utf8_string();
    // Line breaks are made uniform in a local copy, leaving the control's text alone.
    base::unify_line_breaks(text);
    return text;
}

}  // namespace quilmo::word
