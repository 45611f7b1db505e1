/*
 * Builds the shell's spell-check dialog with this program's settings, spelling session, help
 * record and voice, leaving the caller to show it.
 */
#include "social/ui/spell_check_dialog.h"

#include "social/core/spelling.h"
#include "social/ui/dialog_help.h"
#include "social/ui/speaker.h"
#include "social/variant.h"

namespace quilmo::social {

shell::SpellDialogVariant social_spell_dialog_variant() {
    shell::SpellDialogVariant variant;
    variant.help = shell::SpellDialogVariant::HelpTexts::Social;
    variant.suggestion_as_written = true;
    variant.speak_when_clean = true;
    variant.delete_with_modifiers = true;
    variant.spelling_outlives_dialog = true;
    variant.where_am_i = [](shell::SpellCheckDialog& dialog, const std::string& parts) {
        speak_dialog_where_am_i(&dialog, parts);
    };
    return variant;
}

std::unique_ptr<shell::SpellCheckDialog> make_spell_check_dialog(wxWindow* parent,
                                                                 const std::string& initial_text,
                                                                 shell::Scheduler* scheduler) {
    // Made before the dialog, so that a session that throws leaves no window behind.
    auto session = make_spell_session(
        initial_text, spell_check_language(load_spell_check_settings()), personal_words_file());
    // The speech callback calls speaker() anew for each text, so a speaker set for a test after
    // the dialog was made is still the one that speaks.
    return std::make_unique<shell::SpellCheckDialog>(
        parent, std::move(session), social_spell_dialog_variant(),
        quilmo_social_variant().context_help,
        [](const std::string& text) { speaker().speak(text); }, scheduler);
}

}  // namespace quilmo::social
