/*
 * Composes help for whichever control has the focus at the moment the text is asked for.
 * generic_dialog_context_help builds an introduction from the title and purpose, gets the control
 * from focused_control_of, then tries one kind of control after another and returns the text of
 * the first that matches. focused_control_of takes the toolkit's answer first and searches the
 * child windows only when that answer is not a control inside the dialog. Nothing is kept between
 * calls.
 */
#include "shell/dialog_help.h"

#include <quilmo/platform/accessibility.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dataview.h>
#include <wx/listbox.h>
#include <wx/slider.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include "base/text.h"
#include "shell/context_help.h"
#include "shell/help_text.h"

namespace quilmo::shell {

namespace {

// A window counts as within itself, which is why focused_control_of rules out the dialog
// separately. A null window gives false.
bool within(wxWindow* window, wxWindow* ancestor) {
    for (wxWindow* w = window; w; w = w->GetParent())
        if (w == ancestor) return true;
    return false;
}

// Searches depth first and asks each child before that child's own children, so the outermost
// window that reports the focus is the one returned. `parent` itself is not tested and must not be
// null.
wxWindow* search_focus(wxWindow* parent) {
    for (wxWindow* child : parent->GetChildren()) {
        // A dialog or frame opened from this one can be among its children; the controls in it
        // belong to that window, not to this dialog's help.
        if (child->IsTopLevel()) continue;
        if (child->HasFocus() || platform::holds_focus(child)) return child;
        if (wxWindow* found = search_focus(child)) return found;
    }
    return nullptr;
}

}  // namespace

std::string control_name(wxWindow* control) {
    return control ? base::trim(platform::accessible_name(control).utf8_string()) : std::string();
}

std::string control_label(wxWindow* control) {
    // The cast gives nullptr for a null pointer as well as for a window that is no wxControl, so
    // both end in the empty string.
    if (auto* c = dynamic_cast<wxControl*>(control))
        return base::trim(c->GetLabelText().utf8_string());
    return {};
}

void bind_dialog_help(wxWindow* dialog, const std::string& purpose, const ContextHelpVariant& v) {
    // The text is built when the callback runs, not here, so it follows the focus. The callback
    // holds its own copy of `purpose` but only a bare pointer to `dialog`, which must still exist
    // whenever it is called.
    bind_context_help(
        dialog, [dialog, purpose] { return generic_dialog_context_help(dialog, purpose); }, v);
}

wxWindow* focused_control_of(wxWindow* dialog) {
    if (!dialog) return nullptr;
    wxWindow* focus = wxWindow::FindFocus();
    // Focus in another window, or on the dialog itself, names no control of this dialog, so it is
    // treated like no answer and the search decides.
    if (focus && within(focus, dialog) && focus != dialog) return focus;
    return search_focus(dialog);
}

std::string generic_dialog_context_help(wxWindow* dialog, const std::string& purpose) {
    std::string title = dialog ? base::trim(dialog->GetLabel().utf8_string()) : std::string();
    if (title.empty()) title = "this dialog";
    std::string intro = "This is the " + title + " dialog.";
    if (!purpose.empty()) intro += " " + purpose;

    const char* TAB = "Tab moves to the next control.";
    const char* SHIFT_TAB = "Shift+Tab moves to the previous control.";
    wxWindow* focus = focused_control_of(dialog);
    if (!focus)
        return help_lines({intro, "", TAB, SHIFT_TAB,
                           "Use the Arrow keys in lists and combo boxes.",
                           "Escape closes the dialog if Cancel or Close is available."});

    // control_kind climbs from the focused window to just below the dialog, so focus on an inner
    // part of a control still finds that control. Where several kinds enclose the focus, the order
    // of these tests decides, not which one is nearest.
    if (auto* text = control_kind<wxTextCtrl>(focus, dialog)) {
        return help_lines({intro + " Focus is in the " +
                               base::or_default(control_name(text), "edit field") + " edit field.",
                           "", "Type or review the text as needed.", TAB, SHIFT_TAB,
                           "Escape closes the dialog if Cancel or Close is available."});
    }
    if (auto* list = control_kind<wxListBox>(focus, dialog)) {
        return help_lines(
            {intro + " Focus is in the " + base::or_default(control_name(list), "list") + " list.",
             "", "Up Arrow moves to the previous item.", "Down Arrow moves to the next item.",
             "Enter opens or chooses the selected item when this dialog supports it.", TAB,
             SHIFT_TAB});
    }
    if (auto* report = control_kind<wxDataViewCtrl>(focus, dialog)) {
        return help_lines({intro + " Focus is in the " +
                               base::or_default(control_name(report), "list") + " list.",
                           "", "Up Arrow moves to the previous item.",
                           "Down Arrow moves to the next item.", TAB, SHIFT_TAB});
    }
    // Two toolkit classes share one text, so the result is held as their common base; control_name
    // needs no more than that.
    wxWindow* choice = control_kind<wxChoice>(focus, dialog);
    if (!choice) choice = control_kind<wxComboBox>(focus, dialog);
    if (choice) {
        return help_lines({intro + " Focus is in the " +
                               base::or_default(control_name(choice), "combo box") + " combo box.",
                           "", "Up Arrow moves to the previous value.",
                           "Down Arrow moves to the next value.", TAB, SHIFT_TAB});
    }
    if (auto* check = control_kind<wxCheckBox>(focus, dialog)) {
        std::string name = control_name(check);
        // The accessible name goes first, then the visible label; the fixed words in the sentence
        // serve only when both are empty.
        if (name.empty()) name = control_label(check);
        return help_lines(
            {intro + " Focus is on the " + base::or_default(name, "check box") + " check box.", "",
             "Space checks or unchecks it.", TAB, SHIFT_TAB});
    }
    if (auto* slider = control_kind<wxSlider>(focus, dialog)) {
        return help_lines({intro + " Focus is on the " +
                               base::or_default(control_name(slider), "slider") + " slider.",
                           "", "Up Arrow increases the value.", "Down Arrow decreases the value.",
                           TAB, SHIFT_TAB});
    }
    // wxAnyButton is the toolkit's common base of its button classes, so bitmap and toggle buttons
    // get this text too.
    if (auto* button = control_kind<wxAnyButton>(focus, dialog)) {
        std::string name = control_name(button);
        if (name.empty()) name = control_label(button);
        return help_lines(
            {intro + " Focus is on the " + base::or_default(name, "this button") + " button.", "",
             "Press Enter or Space to activate it.", TAB, SHIFT_TAB});
    }
    return help_lines({intro, "", TAB, SHIFT_TAB, "Use the Arrow keys in lists and combo boxes.",
                       "Escape closes the dialog if Cancel or Close is available."});
}

}  // namespace quilmo::shell
