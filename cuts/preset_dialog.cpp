/*
 * Lets the user pick a preset number for the current item or clear a preset. Row r of the list
 * stands for number r + 1, whose name is names_[r] and whose data lies in presets under the number
 * as text; a deletion must change both stores and the list together. Choosing just records
 * preset_number and ends the dialog, so the assignment is left to the caller, which can also find
 * deletions through presets and management_changed.
 */
#include "cuts/preset_dialog.h"

#include <wx/button.h>
#include <wx/listbox.h>

#include <quilmo/platform/accessibility.h>

#include "base/text.h"
#include "cuts/presets_ordering.h"
#include "cuts/variant.h"
#include "shell/confirmation.h"
#include "shell/form_builder.h"
#include "shell/where_am_i.h"

namespace quilmo::cuts {

PresetDialog::PresetDialog(wxWindow* parent, const std::string& item_name,
                           nlohmann::ordered_json given, std::vector<std::string> preset_names,
                           shell::Speaker* speaker)
    : wxDialog(parent, wxID_ANY, "Presets", wxDefaultPosition, wxSize(520, 360)),
      names_(std::move(preset_names)),
      speaker_(speaker) {
    presets = nlohmann::ordered_json::object();
    // Values that are not objects are dropped, so presets holds objects alone.
    for (const auto& [key, value] : given.items())
        if (value.is_object()) presets[key] = value;
    // preset_name and on_delete index names_ without a range check, so it needs exactly
    // PRESET_COUNT entries: missing names become empty and surplus ones go.
    names_.resize(PRESET_COUNT);

    shell::Form form(this);
    form.note("Preset for " + item_name);
    list_ = form.list("Presets", {}, -1, 1);
    const auto buttons = form.buttons({{wxID_OK, "&Add preset", "Add preset"},
                                       {wxID_DELETE, "&Delete", ""},
                                       {wxID_CANCEL, "&Close", ""}});
    ok_button_ = buttons[0];
    form.help(list_,
              "This is the Presets list. Use the Up and Down Arrow keys to choose a preset "
              "number, press Enter to assign the current QuilmoCut to it, or Delete to "
              "clear it.");
    form.help(buttons[1], "Press Enter or Space to clear the selected preset.");
    form.finish(
        "Choose a preset number and press the action button to assign the current "
        "QuilmoCut to it.",
        quilmo_cuts_variant().context_help);
    SetEscapeId(wxID_CANCEL);
    ok_button_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { choose(); });
    buttons[1]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_delete(); });
    list_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& event) {
        update_action_button();
        event.Skip();
    });
    list_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { choose(); });
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        const int code = event.GetKeyCode();
        // Plain Enter and Delete are taken here while the list has focus; without that test, Enter
        // on the Delete or Close button would choose a preset instead.
        if (list_->HasFocus() && !event.HasAnyModifiers()) {
            if (code == WXK_RETURN || code == WXK_NUMPAD_ENTER) return choose();
            if (code == WXK_DELETE || code == WXK_NUMPAD_DELETE) return on_delete();
        }
        event.Skip();
    });
    shell::bind_where_am_i(
        this,
        [this] { return "Presets, " + shell::list_position_text(shell::list_state_of(list_)); },
        shell::make_announcer(speaker, {true, false}, this));
    rebuild(0);
    list_->SetFocus();
}

std::string PresetDialog::preset_name(int number) const {
    return base::trim(names_[static_cast<size_t>(number - 1)]);
}

std::optional<int> PresetDialog::selected_number() const {
    const int row = list_->GetSelection();
    if (row == wxNOT_FOUND) return std::nullopt;
    return row + 1;
}

void PresetDialog::update_action_button() {
    const std::optional<int> number = selected_number();
    ok_button_->SetLabel(number && !preset_name(*number).empty() ? "&Change preset"
                                                                 : "&Add preset");
    // The accessible name is set again with the label, or it could keep announcing the former
    // action.
    platform::set_accessible_name(ok_button_,
                                  shell::strip_mnemonic(ok_button_->GetLabel().utf8_string()));
}

void PresetDialog::rebuild(int row) {
    list_->Clear();
    for (int n = 1; n <= PRESET_COUNT; ++n)
        list_->Append(shell::wx(preset_display_name(n, preset_name(n))));
    // A selection set in code sends no wxEVT_LISTBOX, so the button is updated by hand.
    list_->SetSelection(row);
    update_action_button();
}

void PresetDialog::choose() {
    preset_number = selected_number();
    // With no row selected the dialog stays open.
    if (preset_number) EndModal(wxID_OK);
}

void PresetDialog::on_delete() {
    const std::optional<int> number = selected_number();
    if (!number) return;
    const shell::Announce say = shell::make_announcer(speaker_, {true, false}, this);
    if (preset_name(*number).empty()) return say("Preset is empty.");
    if (!shell::confirm_destructive_action(
            "Delete preset " + std::to_string(*number) + ", " + preset_name(*number) + "?",
            APP_TITLE, this, quilmo_cuts_variant().confirmation)) {
        list_->SetFocus();
        return;
    }
    // For number 3 this erases key "3", clears names_[2] and rebuilds with row 2 selected, so the
    // selection stays where it was. Closing the dialog afterwards does not undo it.
    presets.erase(std::to_string(*number));
    names_[static_cast<size_t>(*number - 1)].clear();
    management_changed = true;
    rebuild(*number - 1);
    list_->SetFocus();
    say("Preset " + std::to_string(*number) + " deleted.");
}

}  // namespace quilmo::cuts
