// QuilmoSocial's Command Centre: the shell's palette over the main window's
// command rows with this program's record; the caller runs the chosen id.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "shell/command_palette.h"
#include "social/core/services.h"

namespace quilmo::social {

/// Every typed word, case-folded, somewhere in the name, shortcut and aliases.
const shell::CommandCentreSpec& social_command_centre_spec();
/// The rows as the palette lists them (the id as its key).
std::vector<shell::CommandDefinition> command_palette_definitions(
    const std::vector<CommandPaletteEntry>& rows);

class CommandPaletteDialog : public shell::CommandCentreDialog {
  public:
    CommandPaletteDialog(wxWindow* parent, const std::vector<CommandPaletteEntry>& commands);
    ~CommandPaletteDialog() override;

    /// The id of the selected match; nothing when none is selected.
    std::optional<int> selected_command_id() const;

    /// A chosen command ends the modal run with the Centre still on the screen:
    /// it goes as the command's own dialog shows (or with this object), so the
    /// window beneath is not read between the Centre and that dialog.
    void EndModal(int code) override;
    bool Show(bool show = true) override;

  private:
    class HandOver;
    std::vector<int> ids_;
    bool kept_shown_ = false;
    std::unique_ptr<HandOver> hand_over_;
};

}  // namespace quilmo::social
