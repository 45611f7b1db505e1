/*
 * Small helpers for dialogs that work on the controls passed in and keep no state of their own;
 * the list handlers are copied into the binding, so whatever they capture must outlive the list.
 */
#include "social/settings/settings_support.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "shell/form_builder.h"

namespace quilmo::social {

std::string field_text(const wxTextCtrl* field) { return field->GetValue().utf8_string(); }

void ok_cancel_row(shell::Form& form) {
    const auto buttons = form.buttons({{wxID_OK, "&OK", ""}, {wxID_CANCEL, "&Cancel", ""}});
    buttons[0]->SetDefault();
}

std::string focused_button_label(wxWindow* dialog) {
    auto* button = dynamic_cast<wxButton*>(wxWindow::FindFocus());
    if (!button) return "";
    // Walking up the parents also accepts a button inside a nested panel, while one in another
    // window gives an empty string.
    for (wxWindow* w = button; w; w = w->GetParent())
        if (w == dialog) return shell::strip_mnemonic(button->GetLabel().utf8_string());
    return "";
}

std::string button_sentence(const std::string& label, const std::string& place,
                            const std::string& sentence, const std::string& tail) {
    std::string text = "This is the " + label + " button in " + place + ".";
    if (!sentence.empty()) text += " " + sentence;
    if (!tail.empty()) text += " " + tail;
    return text;
}

void bind_list_keys(wxListBox* list, std::function<void()> on_enter,
                    std::function<void()> on_delete) {
    list->Bind(wxEVT_CHAR_HOOK, [on_enter, on_delete](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        // With a modifier held, Enter and Delete are passed on.
        const bool plain = !event.HasAnyModifiers();
        if (plain && on_enter && (key == WXK_RETURN || key == WXK_NUMPAD_ENTER)) {
            on_enter();
            return;
        }
        if (plain && on_delete && (key == WXK_DELETE || key == WXK_NUMPAD_DELETE)) {
            on_delete();
            return;
        }
        event.Skip();
    });
}

std::optional<size_t> row_in_range(int selection, size_t count) {
    // An empty list has to leave first, since count - 1 would wrap around. With three rows, -1
    // gives row 0 and 5 gives row 2.
    if (count == 0) return std::nullopt;
    return std::min(size_t(std::max(selection, 0)), count - 1);
}

}  // namespace quilmo::social
