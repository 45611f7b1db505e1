// The choice lists of QuilmoWord's dialogs: a dialog built around one list box
// starts on its first row with the focus in the list, ends with OK on Enter, the
// keypad's Enter or a double click, and, where the dialog wants it, a typed
// letter jumps to the next row beginning with it and says where it landed.
#pragma once

#include <functional>
#include <string>

#include "word/window/choice_rows.h"

class wxDialog;
class wxListBox;

namespace quilmo::word {

/// Binds the conventions on `list` inside `dialog`; `say` speaks the jump's
/// sentence (speech only).
void bind_choice_list(wxDialog* dialog, wxListBox* list, bool initial_letter_jump,
                      std::function<void(const std::string&)> say);

}  // namespace quilmo::word
