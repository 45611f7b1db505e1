/*
 * Bridges this program's help and command palette to the shell's dialogs, with the settings from
 * the variant record. Help is resolved to plain text before its window opens, and a chosen command
 * runs only after the palette is destroyed.
 */
#include "texts/texts_dialogs.h"

#include <memory>

#include "shell/command_palette.h"
#include "shell/context_help.h"
#include "shell/help_text.h"
#include "texts/records.h"
#include "texts/services.h"
#include "texts/variant.h"

namespace quilmo::texts {

std::string help_text_with_close_instruction(const std::string& text) {
    const shell::ContextHelpVariant& v = quilmo_texts_variant().context_help;
    const std::string body = trimmed(text);
    return shell::with_help_footer(body.empty() ? v.empty_text : body, v);
}

void show_context_help(wxWindow* parent, const HelpSource& help) {
    std::string text;
    if (const auto* given = std::get_if<std::string>(&help))
        text = *given;
    else if (const auto& provider = std::get<std::function<std::string()>>(help))
        text = provider();
    const shell::ContextHelpVariant& v = quilmo_texts_variant().context_help;
    shell::show_context_help(parent, trimmed(text).empty() ? v.empty_text : text, v);
}

void run_command_centre(wxWindow* parent, std::vector<shell::CommandDefinition> commands,
                        StatusSpeaker* speaker) {
    // Declared outside the dialog's block because the dialog is given a pointer to this speaker.
    std::unique_ptr<StatusSpeaker> own;
    if (!speaker) {
        own = std::make_unique<StatusSpeaker>();
        speaker = own.get();
    }
    const shell::CommandDefinition* chosen = nullptr;
    shell::CommandDefinition picked;
    {
        shell::CommandCentreDialog dialog(parent, std::move(commands), texts_command_centre_spec(),
                                          quilmo_texts_variant().context_help, &speaker->speaker());
        if (dialog.ShowModal() == wxID_OK) chosen = dialog.selected_command();
        // Copied while the dialog still exists, since the pointer came from it; past the brace
        // only the copy may be read.
        if (chosen) picked = *chosen;
    }
    if (chosen && picked.handler) picked.handler();
}

}  // namespace quilmo::texts
