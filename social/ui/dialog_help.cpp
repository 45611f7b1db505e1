/*
 * Gives dialogs two keyboard aids: a spoken sentence that says where the user is, and a help
 * window about the focused control. bind_dialog_where_am_i installs both; without a handler or
 * provider of the caller's they fall back to speak_dialog_where_am_i and generic_context_help.
 * Both fallbacks take the title and the control's name from the same helpers, so speech and help
 * call a control alike. Key binding and the help window itself are left to the shell, which gets
 * the variant's context-help settings.
 */
#include "social/ui/dialog_help.h"

#include <wx/accel.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/combobox.h>
#include <wx/dataview.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include <quilmo/platform/accessibility.h>

#include "base/text.h"
#include "shell/dialog_help.h"
#include "shell/help_text.h"
#include "shell/where_am_i.h"
#include "social/core/constants.h"
#include "social/core/help_texts.h"
#include "social/ui/speaker.h"
#include "social/variant.h"

namespace quilmo::social {

namespace {

const shell::ContextHelpVariant& help_variant() { return quilmo_social_variant().context_help; }

// The toolkit's window name is used only when the shell has none. The result may still be a
// toolkit default, which name_of sorts out.
std::string raw_name(wxWindow* control) {
    std::string name = shell::control_name(control);
    if (name.empty()) name = base::trim(control->GetName().utf8_string());
    return name;
}

std::string label_without_ampersands(wxWindow* control) {
    return base::trim(base::replace_all(control->GetLabel().utf8_string(), "&", ""));
}

// A default name loses to the visible label but is still returned when there is no label, so the
// result is empty only when both are. A button with a default name and the label "&Save" is called
// "Save".
std::string name_of(wxWindow* control) {
    const std::string name = raw_name(control);
    if (!name.empty() && !is_default_control_name(name)) return name;
    const std::string label = label_without_ampersands(control);
    return label.empty() ? name : label;
}

// Windows that are not top-level, such as panels, and those with a blank title take the
// application's name.
std::string title_of(wxWindow* window) {
    std::string title;
    if (auto* top = dynamic_cast<wxTopLevelWindow*>(window))
        title = base::trim(top->GetTitle().utf8_string());
    return title.empty() ? std::string(APP_NAME) : title;
}

const char* const TAB = "Tab moves to the next control.";
const char* const SHIFT_TAB = "Shift+Tab moves to the previous control.";

}  // namespace

bool window_contains(wxWindow* parent, wxWindow* child) {
    // The walk starts at `child` itself, so a window counts as containing itself; a null child
    // gives false.
    for (wxWindow* w = child; w; w = w->GetParent())
        if (w == parent) return true;
    return false;
}

std::string focused_control_name(wxWindow* dialog) {
    wxWindow* focus = shell::focused_control_of(dialog);
    // Focus outside the dialog gives an empty name, and the spoken report then leaves the control
    // out.
    if (!focus || !window_contains(dialog, focus)) return "";
    return name_of(focus);
}

void speak_dialog_where_am_i(wxWindow* dialog, const std::string& detail) {
    if (!dialog) return;
    // With the title "Find", no detail and the control "Name", the sentence becomes "Find dialog,
    // Name".
    std::string text = title_of(dialog) + " dialog";
    if (!detail.empty()) text += ", " + detail;
    const std::string control = focused_control_name(dialog);
    if (!control.empty()) text += ", " + control;
    speaker().speak(text);
}

void bind_dialog_where_am_i(wxWindow* dialog, std::function<void()> handler,
                            shell::HelpProvider help) {
    if (!dialog) return;
    wxAcceleratorEntry entries[] = {shell::where_am_i_accelerator_entry(),
                                    shell::context_help_accelerator_entry()};
    // Setting a table replaces the window's earlier one, so accelerators a dialog set before this
    // call stop working. The 2 is the length of `entries` and must change with it.
    dialog->SetAcceleratorTable(wxAcceleratorTable(2, entries));
    std::function<void()> where =
        handler ? std::move(handler)
                : std::function<void()>([dialog] { speak_dialog_where_am_i(dialog); });
    // The key reaches the dialog's hook before a focused control can take it.
    shell::bind_where_am_i(
        dialog,
        [where] {
            where();
            // where() has already spoken, so the text handed back is empty and the callback that
            // takes it does nothing.
            return std::string();
        },
        [](const std::string&) {});
    bind_context_help(dialog, std::move(help));
}

bool is_context_help_key(const wxKeyEvent& event) {
    return shell::is_context_help_key(event, help_variant());
}

bool is_translate_text_key(const wxKeyEvent& event) {
    return event.ControlDown() && event.ShiftDown() && !event.AltDown() &&
           (event.GetKeyCode() == 'E' || event.GetKeyCode() == 'e');
}

void bind_context_help(wxWindow* window, shell::HelpProvider help) {
    if (!window) return;
    // The lambda puts off building the text until the provider runs, so it describes the control
    // focused then, not the one focused at binding time.
    if (!help) help = [window] { return generic_context_help(window); };
    shell::bind_context_help(window, std::move(help), help_variant());
}

void show_context_help(wxWindow* parent, const std::string& text) {
    shell::show_context_help(parent, help_with_close_instruction(text), help_variant());
}

std::string generic_context_help(wxWindow* window) {
    const std::string title = title_of(window);
    wxWindow* focus = shell::focused_control_of(window);
    std::string control = focus ? name_of(focus) : std::string();
    // This covers both no focus at all and a focused control with neither name nor label.
    if (control.empty()) control = "the current control";
    const std::string first = "This is " + control + " in the " + title + " dialog.";
    if (focus) {
        if (auto* text = shell::control_kind<wxTextCtrl>(focus, window)) {
            const std::string kind = text->IsEditable() ? "It is an editable text field."
                                                        : "It is a read-only text field.";
            return shell::help_lines(
                {first + " " + kind, "", "Use the Arrow keys to review the text.",
                 "In editable fields, type normally.", "Shift with the Arrow keys selects text.",
                 "Control+A selects all text.", "", TAB, SHIFT_TAB,
                 "Escape cancels or closes the dialog where that is "
                 "available."});
        }
        if (shell::control_kind<wxListBox>(focus, window) ||
            shell::control_kind<wxListCtrl>(focus, window) ||
            shell::control_kind<wxDataViewCtrl>(focus, window))
            return shell::help_lines({first, "", "Up Arrow moves to the previous item.",
                                      "Down Arrow moves to the next item.",
                                      "Enter or Space performs the focused item when it has an "
                                      "action.",
                                      TAB, SHIFT_TAB});
        if (shell::control_kind<wxCheckBox>(focus, window))
            return shell::help_lines({first, "", "Space checks or unchecks it.", TAB, SHIFT_TAB});
        if (shell::control_kind<wxRadioButton>(focus, window))
            return shell::help_lines({first, "", "Space chooses it.", TAB, SHIFT_TAB});
        if (shell::control_kind<wxComboBox>(focus, window))
            return shell::help_lines({first, "", "Up Arrow chooses the previous item.",
                                      "Down Arrow chooses the next item.", TAB, SHIFT_TAB});
        if (shell::control_kind<wxSlider>(focus, window))
            return shell::help_lines({first, "", "Left Arrow decreases the value.",
                                      "Right Arrow increases the value.", TAB, SHIFT_TAB});
        // wxAnyButton is the base of plain, bitmap and toggle buttons, so one test covers them.
        // The button's name also picks the extra sentence about what it does.
        if (shell::control_kind<wxAnyButton>(focus, window))
            return shell::help_lines(
                {"This is the " + control + " button in the " + title + " dialog.", "",
                 common_button_help_text(control), TAB, SHIFT_TAB});
    }
    // Reached with no focus, or with a kind not tested above, such as a tree control; the text
    // then speaks of the dialog alone.
    return shell::help_lines({"This is the " + title + " dialog.", "", TAB, SHIFT_TAB,
                              "Enter or Space activates buttons and checkboxes.",
                              "Escape closes or cancels where available."});
}

}  // namespace quilmo::social
