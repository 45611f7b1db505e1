/*
 * Wires up one dialog's list box, setting the first row and the focus at once and leaving handlers
 * for the rest. Double click and Enter share one closing routine. A typed letter goes through
 * initial_letter_row, and the row found is focused and its sentence spoken.
 */
#include "word/window/choice_list.h"

#include <wx/dialog.h>
#include <wx/listbox.h>

#include "shell/list_rows.h"

namespace quilmo::word {

void bind_choice_list(wxDialog* dialog, wxListBox* list, bool initial_letter_jump,
                      std::function<void(const std::string&)> say) {
    if (list->GetCount() > 0) list->SetSelection(0);
    list->SetFocus();
    auto end_ok = [dialog] {
        // EndModal is valid only while the dialog is shown modally; a modeless one gets the same
        // return code and is hidden, not destroyed.
        if (dialog->IsModal())
            dialog->EndModal(wxID_OK);
        else {
            dialog->SetReturnCode(wxID_OK);
            dialog->Hide();
        }
    };
    list->Bind(wxEVT_LISTBOX_DCLICK, [end_ok](wxCommandEvent&) { end_ok(); });
    list->Bind(wxEVT_KEY_DOWN, [end_ok](wxKeyEvent& event) {
        const int code = event.GetKeyCode();
        if ((code == WXK_RETURN || code == WXK_NUMPAD_ENTER) && !event.HasAnyModifiers()) {
            end_ok();
            return;
        }
        // Without Skip no wxEVT_CHAR would follow the key, and the letter jump below would not
        // run.
        event.Skip();
    });
    if (!initial_letter_jump) return;
    list->Bind(wxEVT_CHAR, [list, say](wxKeyEvent& event) {
        const wxChar code = event.GetUnicodeKey();
        if (code <= 31 || code == WXK_NONE || event.ControlDown() || event.AltDown()) {
            event.Skip();
            return;
        }
        std::vector<std::string> rows;
        for (unsigned i = 0; i < list->GetCount(); ++i)
            rows.push_back(list->GetString(i).utf8_string());
        const int current = list->GetSelection();
        const auto row = initial_letter_row(
            rows, current == wxNOT_FOUND ? std::nullopt : std::optional<size_t>(current),
            wxString(code).utf8_string());
        if (!row) {
            event.Skip();
            return;
        }
        // The key is not skipped after a jump, so the list's own type-to-find cannot move the
        // selection again.
        shell::focus_list_row(list, *row);
        say(choice_row_sentence(rows, *row));
    });
}

}  // namespace quilmo::word
