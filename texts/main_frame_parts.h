// What the main window's sources share and no other unit sees: the focus test.
#pragma once

#include <quilmo/platform/accessibility.h>
#include <quilmo/platform/clipboard.h>
#include <quilmo/platform/desktop_watch.h>
#include <quilmo/platform/hotkeys.h>
#include <quilmo/platform/sound.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dataview.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <algorithm>
#include <chrono>
#include <future>
#include <set>

#include "shell/clipboard.h"
#include "shell/context_help.h"
#include "shell/data_files.h"
#include "shell/foreground.h"
#include "shell/form_builder.h"
#include "shell/instance_channel.h"
#include "shell/jaws_scripts.h"
#include "shell/list_rows.h"
#include "shell/prompts.h"
#include "shell/screen_reader_watch.h"
#include "shell/tray_icon.h"
#include "shell/wx_scheduler.h"
#include "texts/data_location.h"
#include "texts/data_store.h"
#include "texts/engine.h"
#include "texts/hotkey_text.h"
#include "texts/legacy_import.h"
#include "texts/main_frame.h"
#include "texts/services.h"
#include "texts/startup.h"
#include "texts/texts_dialogs.h"
#include "texts/variant.h"

namespace quilmo::texts {

namespace fs = std::filesystem;
using shell::wx;

namespace {

// Tells whether the keyboard focus is on the given control or on something inside it. It starts at
// the window that has the focus and climbs through the parents, so a focused child window of a
// list counts as the list itself. When nothing in the program has the focus the loop does not run
// and the answer is false, and a null control matches nothing either. Each source that includes
// this gets its own private copy.
inline bool focus_in(wxWindow* control) {
    for (wxWindow* w = wxWindow::FindFocus(); w; w = w->GetParent())
        if (w == control) return true;
    return false;
}

}  // namespace

}  // namespace quilmo::texts
