#include "social/settings/command_palette_dialog.h"

#include <wx/button.h>
#include <wx/listbox.h>

#include "shell/context_help.h"
#include "shell/form_builder.h"
#include "social/ui/speaker.h"
#include "social/variant.h"

namespace quilmo::social {

std::vector<shell::CommandDefinition> command_palette_definitions(
    const std::vector<CommandPaletteEntry>& rows) {
    std::vector<shell::CommandDefinition> out;
    for (const CommandPaletteEntry& row : rows) {
        shell::CommandDefinition definition;
        definition.id = std::to_string(row.id);
        definition.name = row.name;
        definition.shortcut = row.shortcut;
        definition.aliases = row.aliases;
        out.push_back(std::move(definition));
    }
    return out;
}

const shell::CommandCentreSpec& social_command_centre_spec() {
    static const shell::CommandCentreSpec spec = [] {
        shell::CommandCentreSpec s;
        s.rules.match = shell::MatchRule::AllWords;
        s.rules.blank_lists_all = true;
        s.rules.field_enter = shell::FieldEnterRule::SelectedRow;
        s.rules.first_row_when_none_selected = true;
        auto& t = s.texts;
        t.title = "Quilmo Command Centre";
        t.field_label = "Command";
        t.field_name = "Command";
        t.list_label = "Matching commands";
        t.list_name = "Matching commands";
        t.ok_label = "&OK";
        t.ok_name = "OK";
        t.cancel_label = "&Cancel";
        t.cancel_name = "Cancel";
        auto& w = t.where_am_i;
        w.field_typed = "Quilmo Command Centre, Command, {text}, {count} matching commands";
        w.field_blank = "Quilmo Command Centre, Command, {count} commands available";
        w.list_selected = "Quilmo Command Centre, Matching commands, {line}, {position} of {count}";
        w.list_unselected = "Quilmo Command Centre, Matching commands, {count} commands";
        w.list_empty = "Quilmo Command Centre, Matching commands, 0 commands";
        t.help.generic = true;
        t.help.generic_purpose =
            "Quilmo Command Centre finds a command of the main window by the words you type and "
            "runs it when you press Enter.";
        s.layout = {520, 420, 8, false, 0, -1, -1};
        s.speech = {false, false};
        return s;
    }();
    return spec;
}

CommandPaletteDialog::CommandPaletteDialog(wxWindow* parent,
                                           const std::vector<CommandPaletteEntry>& commands)
    : shell::CommandCentreDialog(parent, command_palette_definitions(commands),
                                 social_command_centre_spec(), quilmo_social_variant().context_help,
                                 &speaker()) {
    for (const CommandPaletteEntry& row : commands) ids_.push_back(row.id);
    // OK closes whether or not anything matches; with no match it runs nothing.
    ok_button()->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
        if (!filtered_commands().empty()) {
            event.Skip();
            return;
        }
        shell::end_dialog(this, wxID_OK);
    });
}

std::optional<int> CommandPaletteDialog::selected_command_id() const {
    if (const shell::CommandDefinition* chosen = selected_command()) return std::stoi(chosen->id);
    const int row = list()->GetSelection();
    if (row == wxNOT_FOUND || std::size_t(row) >= filtered_commands().size()) return std::nullopt;
    return ids_[filtered_commands()[std::size_t(row)]];
}

}  // namespace quilmo::social
