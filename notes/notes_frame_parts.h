// What the advanced window's sources share and no other unit sees: the Enter test.
#pragma once

#include <quilmo/platform/accessibility.h>
#include <quilmo/platform/paths.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>
#include <algorithm>
#include <chrono>

#include "base/file_lock.h"
#include "base/files.h"
#include "base/text.h"
#include "notes/notes_command_ids.h"
#include "notes/notes_dialogs.h"
#include "notes/notes_frame.h"
#include "notes/notes_location_ui.h"
#include "notes/notes_shell_ui.h"
#include "notes/notes_text.h"
#include "notes/variant.h"
#include "shell/command_palette.h"
#include "shell/context_help.h"
#include "shell/data_files.h"
#include "shell/dialog_help.h"
#include "shell/foreground.h"
#include "shell/form_builder.h"
#include "shell/help_catalogue.h"
#include "shell/prompts.h"
#include "shell/speech.h"
#include "shell/typeahead.h"
#include "shell/where_am_i.h"
#include "shell/wx_scheduler.h"

namespace quilmo::notes {

namespace {

using shell::wx;

// Both Enter keys count, the main one and the numeric keypad's. The field buttons in the advanced
// window call this from their character hook: a plain Enter copies the field there and then, and
// any other key goes on to the frame's own key handler.
inline bool plain_enter(const wxKeyEvent& event) {
    // HasAnyModifiers counts Shift as well, which HasModifiers would let through, so Shift+Enter
    // and Ctrl+Enter are both turned down.
    return (event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER) &&
           !event.HasAnyModifiers();
}

}  // namespace

}  // namespace quilmo::notes
