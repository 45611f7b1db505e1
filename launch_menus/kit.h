// The window pieces both launch menus carry: the Command Centre's record and
// command tables, announcing (status bar, speech, Braille), the Options dialog for
// the data location, button names for where-am-I and the JAWS watch.
#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "shell/command_palette_rules.h"
#include "shell/command_table.h"
#include "shell/screen_reader_watch.h"
#include "shell/where_am_i.h"

class wxButton;
class wxCheckBox;
class wxKeyEvent;
class wxTextCtrl;

namespace quilmo::shell {
class Speaker;
}

namespace quilmo::launch_menus {

enum class Program { StartMenu, MainMenu };

const shell::ShellVariant& variant_of(Program program);

/// The Command Centre of either program.
shell::CommandCentreSpec command_centre_spec(Program program);

/// QuilmoStartMenu's commands in their order; each runs `run` with its name.
std::vector<shell::CommandDefinition> start_menu_commands(
    const std::function<void(const std::string& name)>& run);
/// QuilmoMainMenu's commands in their order; each runs `run` with its name.
std::vector<shell::CommandDefinition> main_menu_commands(
    const std::function<void(const std::string& name)>& run);

/// Opens the Command Centre over `parent`: "Command Centre cancelled" without a
/// command, else the command runs once the dialog has gone.
void open_command_centre(wxWindow* parent, Program program,
                         std::vector<shell::CommandDefinition> commands, shell::Speaker* speaker);

/// The text on the status bar of `frame`, spoken (interrupting) and in Braille.
shell::Announce make_status_announcer(wxWindow* frame, shell::Speaker* speaker);

/// An error box's text: the sentence, an empty line and the failure's description.
std::string error_text(const std::string& sentence, const std::exception& failure);

/// A button's label without mnemonic marks and blanks around it; its accessible
/// name when the label is empty; "button" when both are.
std::string button_name(wxButton* button);

/// One entry of a window's key table.
struct KeyBinding {
    int code;
    bool ctrl, alt, shift;
    const char* command;
};

/// The command the key table binds to the key, or nullptr.
const char* bound_command(const std::vector<KeyBinding>& table, const wxKeyEvent& event);

/// "<title>, Applications, <name>, <row from 1> of <count>", or without a current
/// row "<title>, Applications, <count> applications".
std::string list_where_am_i(const std::string& title, const std::string* name, size_t row,
                            size_t count);

/// The open-file box of Add File.
std::optional<std::string> choose_file_to_add(wxWindow* parent);

/// The folder the typed location resolves to; nothing after showing why it cannot
/// be used (empty, not a full path) and announcing "Data location failed".
std::optional<std::filesystem::path> resolve_typed_location(wxWindow* parent, Program program,
                                                            const std::string& typed,
                                                            const shell::Announce& announce);

/// The data-location half of Options, both windows' way. `save_current` writes the
/// window's data at the current place first. True when `folder` changed: the caller
/// reloads and announces "Data location changed"; otherwise everything that
/// happened was announced.
bool apply_data_location_change(wxWindow* parent, Program program, std::filesystem::path& folder,
                                const std::filesystem::path& resolved, const std::string& typed,
                                const std::function<void()>& save_current,
                                const shell::Announce& announce);
bool apply_restore_default_location(wxWindow* parent, Program program,
                                    std::filesystem::path& folder,
                                    const std::function<void()>& save_current,
                                    const shell::Announce& announce);

class OptionsDialog : public wxDialog {
  public:
    /// `start_automatically` is shown (QuilmoMainMenu) only for that program.
    OptionsDialog(wxWindow* parent, Program program, const std::string& data_folder,
                  bool start_automatically = false);
    std::string get_location() const;
    bool get_start_automatically() const;
    bool restore_requested() const { return restore_requested_; }

    wxTextCtrl* location_field() const { return location_; }
    wxCheckBox* start_box() const { return start_; }

  private:
    bool restore_requested_ = false;
    wxTextCtrl* location_ = nullptr;
    wxCheckBox* start_ = nullptr;
};

/// The JAWS watch of either window, on the scheduler: when the record's checks in a
/// row have missed JAWS, the box "The screen reader is no longer running. <title> will
/// close." and then `on_gone`. Started.
std::unique_ptr<shell::ScreenReaderWatch> start_jaws_watch(wxWindow* owner, Program program,
                                                           shell::Scheduler& scheduler,
                                                           std::function<void()> on_gone);

}  // namespace quilmo::launch_menus
