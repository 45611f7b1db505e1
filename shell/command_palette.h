// The Command Centre: a filter field over the list of a program's commands. What
// the typed text keeps, what Enter runs and every text are the program's
// CommandCentreSpec; the command runs after the palette has gone.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "shell/command_palette_rules.h"
#include "shell/variant.h"
#include "shell/where_am_i.h"

class wxButton;
class wxKeyEvent;
class wxListBox;
class wxTextCtrl;

namespace quilmo::shell {

class Speaker;

class CommandCentreDialog : public wxDialog {
  public:
    /// `help` is the program's help window; `speaker` may be null (nothing spoken).
    CommandCentreDialog(wxWindow* parent, std::vector<CommandDefinition> commands,
                        const CommandCentreSpec& spec, const ContextHelpVariant& help,
                        Speaker* speaker);

    /// The command run by Enter, a double click or OK; null until then.
    const CommandDefinition* selected_command() const;
    /// Positions in the given table of the commands now listed, in table order.
    const std::vector<size_t>& filtered_commands() const { return filtered_; }

    /// Refills the list from the field.
    void update_matches();
    std::string where_am_i_text() const;
    std::string context_help_text() const;
    const Announce& announcer() const { return announce_; }

    wxTextCtrl* field() const { return field_; }
    wxListBox* list() const { return list_; }
    wxButton* ok_button() const { return ok_; }
    wxButton* cancel_button() const { return cancel_; }

  private:
    void show_rows(std::vector<size_t> rows);
    void on_run(EnterSource source);
    void on_char_hook(wxKeyEvent& event);
    std::optional<size_t> selected_row() const;
    FocusTextTable help_catalogue() const;
    wxWindow* self() const { return const_cast<CommandCentreDialog*>(this); }

    std::vector<CommandDefinition> commands_;
    CommandCentreSpec spec_;
    Announce announce_;
    std::vector<size_t> filtered_;
    std::optional<size_t> chosen_;
    wxTextCtrl* field_ = nullptr;
    wxListBox* list_ = nullptr;
    wxButton* ok_ = nullptr;
    wxButton* cancel_ = nullptr;
};

/// Shows the palette modally over `parent` and destroys it; then runs the chosen
/// command (run_command) from a call posted to the UI thread, unless `parent` has
/// gone by then, or says the record's cancelled text when none was chosen.
/// `prepare` runs on the dialog before it is shown (keys of the program's own).
void run_command_centre(wxWindow* parent, std::vector<CommandDefinition> commands,
                        const CommandCentreSpec& spec, const ContextHelpVariant& help,
                        Speaker* speaker,
                        const std::function<void(CommandCentreDialog&)>& prepare = {});

}  // namespace quilmo::shell
