/*
 * Builds a settings page that lists actions with their shortcuts and edits the selected one. The
 * model holds the shortcuts, while the controls hold only a draft until Assign passes it through
 * the model's refusal and conflict checks. Every change goes to the model first, and the list
 * lines are then rebuilt from it. Selecting a row, resetting and restoring defaults reload the
 * fields from the model.
 */
#include "shell/shortcut_keys_page.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "shell/form_builder.h"

namespace quilmo::shell {

// Gives "Save, Ctrl+S, global" or "Save, Ctrl+S, app shortcut"; with an empty shortcut the global
// flag is ignored and the line is "Save, no shortcut, unassigned".
std::string shortcut_list_line(const std::string& name, const ShortcutPageEntry& entry) {
    if (entry.shortcut.empty()) return name + ", no shortcut, unassigned";
    return name + ", " + entry.shortcut + ", " + (entry.global ? "global" : "app shortcut");
}

std::string ShortcutPageModel::line(const ShortcutPageAction& action) const {
    return shortcut_list_line(action.name, entry_of(action.key));
}

ShortcutKeysPage::ShortcutKeysPage(wxWindow* parent, ShortcutPageModel& model,
                                   ShortcutPageTexts texts)
    : wxPanel(parent), model_(model), texts_(std::move(texts)) {
    Form form = Form::inside(this);
    // High enough for its scroll bar: squeezed below that, GTK complains.
    actions_list = form.list("Actions", {}, 120, 1);
    actions_list->SetToolTip("Actions");
    description_text = form.multiline("Description", "", texts_.description_height, wxTE_READONLY);
    description_text->SetToolTip("Description");
    shortcut_text =
        texts_.key_label_beside ? form.grid(8).text("Shortcut key") : form.text("Shortcut key");
    shortcut_text->SetToolTip(wx(texts_.shortcut_tooltip));
    global_check = form.check("Make this shortcut global");
    global_check->SetToolTip("Make this shortcut global");
    const auto buttons = form.buttons({{wxID_ANY, "&Assign", ""},
                                       {wxID_ANY, texts_.clear_label, ""},
                                       {wxID_ANY, texts_.reset_label, ""},
                                       {wxID_ANY, "Restore &Defaults", ""}},
                                      ButtonRow::Left);
    // The indexes follow the order of the button list above, so the two must change together.
    assign_button = buttons[0];
    clear_button = buttons[1];
    reset_button = buttons[2];
    restore_button = buttons[3];
    form.finish();

    actions_list->Bind(wxEVT_LISTBOX, &ShortcutKeysPage::on_select, this);
    assign_button->Bind(wxEVT_BUTTON, &ShortcutKeysPage::on_assign, this);
    clear_button->Bind(wxEVT_BUTTON, &ShortcutKeysPage::on_clear, this);
    reset_button->Bind(wxEVT_BUTTON, &ShortcutKeysPage::on_reset, this);
    restore_button->Bind(wxEVT_BUTTON, &ShortcutKeysPage::on_restore_defaults, this);

    // Filling the list selects its first row, but selecting from code sends no wxEVT_LISTBOX, so
    // the fields must be loaded explicitly afterwards.
    refresh_list();
    load_selected();
}

// A row's index is also its index in the model's actions, so the list must keep their order.
// Returns nullptr when no row is selected or the index lies past the last action; callers check
// for that before using the key.
const ShortcutPageAction* ShortcutKeysPage::selected_page_action() const {
    const int index = actions_list->GetSelection();
    const auto& actions = model_.actions();
    if (index == wxNOT_FOUND || index >= static_cast<int>(actions.size())) return nullptr;
    return &actions[static_cast<size_t>(index)];
}

void ShortcutKeysPage::on_select(wxCommandEvent&) { load_selected(); }

void ShortcutKeysPage::load_selected() {
    const ShortcutPageAction* action = selected_page_action();
    if (!action) {
        description_text->ChangeValue("");
        shortcut_text->ChangeValue("");
        global_check->SetValue(false);
        return;
    }
    const ShortcutPageEntry entry = model_.entry_of(action->key);
    description_text->ChangeValue(wx(action->description));
    shortcut_text->ChangeValue(wx(entry.shortcut));
    global_check->SetValue(entry.global);
}

void ShortcutKeysPage::refresh_list() {
    const auto& actions = model_.actions();
    // Read before the list is refilled, because Set() drops the selection.
    const int previous = actions_list->GetSelection();
    wxArrayString lines;
    for (const auto& action : actions) lines.Add(wx(model_.line(action)));
    // With an unchanged number of rows, only lines whose text differs are rewritten, which leaves
    // the other rows and the selection alone.
    if (actions_list->GetCount() == lines.size()) {
        for (unsigned i = 0; i < lines.size(); ++i)
            if (actions_list->GetString(i) != lines[i]) actions_list->SetString(i, lines[i]);
    } else {
        actions_list->Set(lines);
    }
    if (lines.empty()) return;
    const int count = static_cast<int>(lines.size());
    // Keeps the user's row where possible: with no earlier selection it takes row 0, and an
    // earlier row 4 in a list now of 3 lines becomes row 2.
    actions_list->SetSelection(previous == wxNOT_FOUND ? 0 : std::clamp(previous, 0, count - 1));
}

void ShortcutKeysPage::refuse(const std::string& message, MessageKind kind) {
    if (kind == MessageKind::Information)
        show_information_box(this, message, texts_.box_title);
    else
        show_error_box(this, message, texts_.box_title);
    // The box is modal, so this runs once it is closed and puts the user back in the field to
    // correct the entry.
    shortcut_text->SetFocus();
}

void ShortcutKeysPage::say(const std::string& message) {
    if (texts_.say) texts_.say(message);
}

void ShortcutKeysPage::on_assign(wxCommandEvent&) {
    const ShortcutPageAction* action = selected_page_action();
    if (!action) return;
    const bool global = global_check->GetValue();
    std::string normal;
    // An empty refusal means the text is acceptable, and `normal` then holds the form that is
    // compared, stored and shown in place of what was typed.
    if (const std::string refusal =
            model_.refusal(shortcut_text->GetValue().utf8_string(), global, normal);
        !refusal.empty()) {
        refuse(refusal, texts_.refusal_kind);
        return;
    }
    // The action's own key is passed along with the shortcut and its scope; a non-empty result is
    // the name shown as the present holder. Returning here leaves the model unchanged.
    if (const std::string other = model_.conflict(action->key, normal, global); !other.empty()) {
        refuse("That shortcut is already assigned to " + other + ".", MessageKind::Information);
        return;
    }
    model_.set(action->key, {normal, global});
    shortcut_text->ChangeValue(wx(normal));
    refresh_list();
    // An empty shortcut is a valid assignment that removes the old one, so it is announced as
    // cleared.
    say(normal.empty() ? texts_.cleared : texts_.assigned);
}

void ShortcutKeysPage::on_clear(wxCommandEvent& event) {
    shortcut_text->ChangeValue("");
    global_check->SetValue(false);
    // Clearing is assigning an empty shortcut, so it takes the same checks, list update and
    // announcement as Assign.
    on_assign(event);
}

void ShortcutKeysPage::on_reset(wxCommandEvent&) {
    const ShortcutPageAction* action = selected_page_action();
    if (!action) return;
    model_.reset(action->key);
    // Replaces any unassigned draft in the fields with the entry the model now gives.
    load_selected();
    refresh_list();
    say(texts_.reset);
}

void ShortcutKeysPage::on_restore_defaults(wxCommandEvent&) {
    const std::string message = "Restore all shortcut keys to their defaults?";
    const std::string title = "Restore Shortcut Defaults";
    // A confirm function in the texts takes the place of the standard question; anything but
    // agreement leaves the model untouched.
    if (!(texts_.confirm ? texts_.confirm(this, message, title) : ask_yes_no(this, message, title)))
        return;
    model_.restore_defaults();
    load_selected();
    refresh_list();
    say(texts_.restored);
}

}  // namespace quilmo::shell
