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

bool within(wxWindow* window, wxWindow* ancestor) {
    for (wxWindow* w = window; w; w = w->GetParent())
        if (w == ancestor) return true;
    return false;
}

wxWindow* search_focus(wxWindow* parent) {
    for (wxWindow* child : parent->GetChildren()) {
        if (child->IsTopLevel()) continue;
        if (child->HasFocus()) return child;
        if (wxWindow* found = search_focus(child)) return found;
    }
    return nullptr;
}

std::string name_of(wxWindow* control) {
    return base::trim(platform::accessible_name(control).utf8_string());
}

std::string label_of(wxWindow* control) {
    if (auto* c = dynamic_cast<wxControl*>(control))
        return base::trim(c->GetLabelText().utf8_string());
    return {};
}

// The first of the control and its parents that is a kind the help knows (the
// focus may sit on an inner window of a composite control).
template <typename T>
T* kind_of(wxWindow* control, wxWindow* dialog) {
    for (wxWindow* w = control; w && w != dialog; w = w->GetParent())
        if (auto* hit = dynamic_cast<T*>(w)) return hit;
    return nullptr;
}

std::string or_default(const std::string& name, const char* fallback) {
    return name.empty() ? fallback : name;
}

}  // namespace

void bind_dialog_help(wxWindow* dialog, const std::string& purpose, const ContextHelpVariant& v) {
    bind_context_help(
        dialog, [dialog, purpose] { return generic_dialog_context_help(dialog, purpose); }, v);
}

wxWindow* focused_control_of(wxWindow* dialog) {
    if (!dialog) return nullptr;
    wxWindow* focus = wxWindow::FindFocus();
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

    if (auto* text = kind_of<wxTextCtrl>(focus, dialog)) {
        return help_lines(
            {intro + " Focus is in the " + or_default(name_of(text), "edit field") + " edit field.",
             "", "Type or review the text as needed.", TAB, SHIFT_TAB,
             "Escape closes the dialog if Cancel or Close is available."});
    }
    if (auto* list = kind_of<wxListBox>(focus, dialog)) {
        return help_lines(
            {intro + " Focus is in the " + or_default(name_of(list), "list") + " list.", "",
             "Up Arrow moves to the previous item.", "Down Arrow moves to the next item.",
             "Enter opens or chooses the selected item when this dialog supports it.", TAB,
             SHIFT_TAB});
    }
    if (auto* report = kind_of<wxDataViewCtrl>(focus, dialog)) {
        return help_lines(
            {intro + " Focus is in the " + or_default(name_of(report), "list") + " list.", "",
             "Up Arrow moves to the previous item.", "Down Arrow moves to the next item.", TAB,
             SHIFT_TAB});
    }
    wxWindow* choice = kind_of<wxChoice>(focus, dialog);
    if (!choice) choice = kind_of<wxComboBox>(focus, dialog);
    if (choice) {
        return help_lines(
            {intro + " Focus is in the " + or_default(name_of(choice), "combo box") + " combo box.",
             "", "Up Arrow moves to the previous value.", "Down Arrow moves to the next value.",
             TAB, SHIFT_TAB});
    }
    if (auto* check = kind_of<wxCheckBox>(focus, dialog)) {
        std::string name = name_of(check);
        if (name.empty()) name = label_of(check);
        return help_lines(
            {intro + " Focus is on the " + or_default(name, "check box") + " check box.", "",
             "Space checks or unchecks it.", TAB, SHIFT_TAB});
    }
    if (auto* slider = kind_of<wxSlider>(focus, dialog)) {
        return help_lines(
            {intro + " Focus is on the " + or_default(name_of(slider), "slider") + " slider.", "",
             "Up Arrow increases the value.", "Down Arrow decreases the value.", TAB, SHIFT_TAB});
    }
    if (auto* button = kind_of<wxAnyButton>(focus, dialog)) {
        std::string name = name_of(button);
        if (name.empty()) name = label_of(button);
        return help_lines(
            {intro + " Focus is on the " + or_default(name, "this button") + " button.", "",
             "Press Enter or Space to activate it.", TAB, SHIFT_TAB});
    }
    return help_lines({intro, "", TAB, SHIFT_TAB, "Use the Arrow keys in lists and combo boxes.",
                       "Escape closes the dialog if Cancel or Close is available."});
}

}  // namespace quilmo::shell
