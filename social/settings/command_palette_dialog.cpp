/*
 * Feeds the main window's command rows to the shell's command centre dialog and maps the chosen
 * row back to a numeric id. When the dialog ends with OK, EndModal makes Show refuse to hide it
 * and sets up a HandOver, which hides it as the next modal dialog starts. For that to work the
 * dialog object must still exist while the chosen command runs; if no dialog follows, the window
 * goes with the object.
 */
#include "social/settings/command_palette_dialog.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/modalhook.h>

#include "shell/command_centre_record.h"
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
        // selected_command_id turns this text back with std::stoi, so it must stay a plain decimal
        // number.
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
        shell::CommandCentreTable t;
        t.rules.match = shell::MatchRule::AllWords;
        t.rules.blank_lists_all = true;
        t.rules.field_enter = shell::FieldEnterRule::SelectedRow;
        t.rules.first_row_when_none_selected = true;
        t.field_blank = "{count} commands available";
        t.list_unselected = "{count} commands";
        t.list_empty = "0 commands";
        t.help.generic = true;
        t.help.generic_purpose =
            "Quilmo Command Centre finds a command of the main window by the words you type and "
            "runs it when you press Enter.";
        t.layout = {520, 420, 8, false, 0, -1, -1};
        t.speech = {false, false};
        return shell::command_centre_record(t);
    }();
    return spec;
}

CommandPaletteDialog::CommandPaletteDialog(wxWindow* parent,
                                           const std::vector<CommandPaletteEntry>& commands)
    : shell::CommandCentreDialog(parent, command_palette_definitions(commands),
                                 social_command_centre_spec(), quilmo_social_variant().context_help,
                                 &speaker()) {
    // Kept in the order of the unfiltered rows, because filtered_commands() holds indexes into
    // that order.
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

// Hides the Centre as the first modal dialog after it is about to show: that
// dialog is shown first, so the window manager hands the focus from one to the
// other and never to the window beneath.
class CommandPaletteDialog::HandOver : public wxModalDialogHook {
  public:
    // Once registered, wx calls the hook for modal dialogs across the program, so the destructor
    // must unregister it before palette_ dangles.
    explicit HandOver(CommandPaletteDialog& palette) : palette_(&palette) { Register(); }
    ~HandOver() override { Unregister(); }

  protected:
    int Enter(wxDialog* dialog) override {
        // wxID_NONE lets the dialog run as usual; another value would be taken as its result. Once
        // the Centre is hidden, the IsShown test makes later calls do nothing.
        if (dialog == palette_ || !palette_->IsShown()) return wxID_NONE;
        // A native message box makes its window only as it runs.
        if (dialog->GetHandle()) dialog->Show();
        // Hide goes through the Show override, which lets it pass because EndModal has cleared
        // kept_shown_ by now.
        palette_->Hide();
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

  private:
    CommandPaletteDialog* palette_;
};

// Defined here, where HandOver is a complete type, as the unique_ptr needs for deleting it.
CommandPaletteDialog::~CommandPaletteDialog() = default;

void CommandPaletteDialog::EndModal(int code) {
    // The flag must be set before the base call, which is where the window would be hidden, and
    // cleared after it so that a later Hide works.
    kept_shown_ = code == wxID_OK;
    if (kept_shown_) hand_over_ = std::make_unique<HandOver>(*this);
    shell::CommandCentreDialog::EndModal(code);
    kept_shown_ = false;
}

bool CommandPaletteDialog::Show(bool show) {
    if (!show && kept_shown_) return false;
    return shell::CommandCentreDialog::Show(show);
}

std::optional<int> CommandPaletteDialog::selected_command_id() const {
    if (const shell::CommandDefinition* chosen = selected_command()) return std::stoi(chosen->id);
    const int row = list()->GetSelection();
    if (row == wxNOT_FOUND || std::size_t(row) >= filtered_commands().size()) return std::nullopt;
    // The list's row counts matches, not commands: with matches {4, 7}, row 1 leads to ids_[7].
    return ids_[filtered_commands()[std::size_t(row)]];
}

}  // namespace quilmo::social
