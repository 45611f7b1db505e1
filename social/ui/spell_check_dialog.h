// QuilmoSocial's spell-check dialog: the shell's dialog over a session with the
// program's word rule, QuilmoSpellCheck's language and the shared word list,
// speaking through the speaker with the program's keys and help texts.
#pragma once

#include <memory>
#include <string>

#include "shell/spell_check_dialog.h"

namespace quilmo::social {

/// The dialog's record: letters as written, Delete with any modifiers, the clean
/// text said, spelling that outlives the dialog, this program's where-am-I.
shell::SpellDialogVariant social_spell_dialog_variant();

/// A dialog over `initial_text`, shown modally by the caller; `corrected_text()`
/// after OK. Throws when the session cannot be made (no dictionary); the caller
/// shows "Spell check could not be started. <error>".
std::unique_ptr<shell::SpellCheckDialog> make_spell_check_dialog(
    wxWindow* parent, const std::string& initial_text, shell::Scheduler* scheduler = nullptr);

}  // namespace quilmo::social
