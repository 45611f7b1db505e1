#include "mediacentre/dialogs/player_dialog_help.h"

#include <quilmo/platform/accessibility.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "shell/context_help.h"
#include "shell/help_text.h"
#include "shell/variant.h"

namespace quilmo::media {

namespace {

bool inside(wxWindow* w, wxWindow* dialog) {
    for (; w; w = w->GetParent())
        if (w == dialog) return true;
    return false;
}

std::string control_name(wxWindow* w) {
    std::string name = platform::accessible_name(w).utf8_string();
    if (name.empty()) name = wxStripMenuCodes(w->GetLabel()).utf8_string();
    return name;
}

std::string focus_lines(wxWindow* focus) {
    if (auto* text = dynamic_cast<wxTextCtrl*>(focus)) {
        return shell::help_lines({"Focus is in the " + control_name(text) + " edit field.",
                                  "Type to enter text.", "Tab moves to the next control.",
                                  "Shift+Tab moves to the previous control.",
                                  "Escape closes this dialog."});
    }
    if (auto* list = dynamic_cast<wxListBox*>(focus)) {
        return shell::help_lines({"Focus is in the " + control_name(list) + " list.",
                                  "Up Arrow and Down Arrow move through the items.",
                                  "Enter chooses the selected item where supported.",
                                  "Tab moves to the next control.",
                                  "Shift+Tab moves to the previous control."});
    }
    if (auto* choice = dynamic_cast<wxChoice*>(focus)) {
        return shell::help_lines({"Focus is in the " + control_name(choice) + " combo box.",
                                  "Up Arrow and Down Arrow change the choice.",
                                  "Tab moves to the next control.",
                                  "Shift+Tab moves to the previous control."});
    }
    if (auto* button = dynamic_cast<wxButton*>(focus)) {
        return shell::help_lines({"Focus is on the " + control_name(button) + " button.",
                                  "Press Enter or Space to activate it."});
    }
    return shell::help_lines({"Tab moves to the next control.",
                              "Shift+Tab moves to the previous control.",
                              "Arrow keys move within the control.", "Escape closes this dialog."});
}

}  // namespace

std::string player_dialog_help_text(wxDialog* dialog, const std::string& purpose) {
    const std::string title = dialog->GetTitle().utf8_string();
    std::string text = title.empty() ? "This is this dialog." : "This is the " + title + " dialog.";
    if (!purpose.empty()) text += " " + purpose;
    wxWindow* focus = wxWindow::FindFocus();
    if (focus && inside(focus, dialog)) text += "\n\n" + focus_lines(focus);
    return text;
}

void bind_player_dialog_help(wxDialog* dialog, const std::string& purpose) {
    shell::bind_context_help(
        dialog, [dialog, purpose] { return player_dialog_help_text(dialog, purpose); },
        shell::media_centre_variant().context_help);
}

}  // namespace quilmo::media
