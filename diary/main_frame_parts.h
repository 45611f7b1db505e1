// What the main window's sources share and no other unit sees: the command ids and
// the list's selection by label.
#pragma once

#include <quilmo/platform/accessibility.h>
#include <quilmo/platform/sound.h>
#include <wx/accel.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/weakref.h>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "diary/command_centre.h"
#include "diary/data_location.h"
#include "diary/data_store.h"
#include "diary/dates.h"
#include "diary/diary_shell.h"
#include "diary/ics.h"
#include "diary/main_frame.h"
#include "diary/options_dialog.h"
#include "diary/phone_calendar.h"
#include "diary/recurrence.h"
#include "diary/reminder_alert.h"
#include "diary/startup.h"
#include "diary/subscription_dialog.h"
#include "diary/task_rules.h"
#include "diary/variant.h"
#include "diary/zones.h"
#include "shell/command_palette.h"
#include "shell/context_help.h"
#include "shell/data_files.h"
#include "shell/dialog_help.h"
#include "shell/form_builder.h"
#include "shell/help_catalogue.h"
#include "shell/instance_channel.h"
#include "shell/jaws_guard.h"
#include "shell/label_keys.h"
#include "shell/prompts.h"
#include "shell/screen_reader_watch.h"
#include "shell/speech.h"
#include "shell/speech_ui.h"
#include "shell/startup_entry.h"
#include "shell/tray_icon.h"
#include "shell/where_am_i.h"
#include "shell/wx_scheduler.h"

namespace quilmo::diary {

namespace fs = std::filesystem;
using shell::wx;
using Json = nlohmann::ordered_json;

namespace {

// Numbers the window's menu commands, and picks list rows by their text. The values run on from
// one base above wxID_HIGHEST, so they stay clear of the toolkit's stock ids: ID_NEW is
// wxID_HIGHEST + 700, ID_FIND + 701, and so on. An id added in the middle shifts those after it,
// which matters only if a number is kept outside the program. The unnamed namespace gives each
// including source its own copy.
enum CommandId {
    ID_NEW = wxID_HIGHEST + 700,
    ID_FIND,
    ID_FIND_NEXT,
    ID_FIND_PREVIOUS,
    ID_IMPORT_LEGACY,
    ID_GO_TO_DATE,
    ID_OPTIONS,
    ID_TOOLS_MENU,
    ID_DAY_VIEW,
    ID_WEEK_VIEW,
    ID_MONTH_VIEW,
    ID_TASKS_VIEW,
    ID_COMMAND_CENTRE,
    ID_COPY_TODAY,
    ID_WHAT_DAY,
    ID_DAYS_BETWEEN,
    ID_FUTURE_PAST,
    ID_WHERE_AM_I,
    ID_CONTEXT_HELP,
    ID_NEXT_IN_SERIES,
    ID_EDIT,
    ID_FOCUS_LIST,
    ID_IMPORT_HOLIDAYS,
    ID_PHONE_CALENDAR,
    ID_EXPORT_TEXT,
    ID_EXPORT_DAY,
    ID_EXPORT_WEEK,
    ID_EXPORT_MONTH,
    ID_EXPORT_TASKS,
    ID_EXPORT_ICS,
};

// Matches the whole label with case respected, so "work" does not find "Work"; with two equal
// labels the first wins. A label that is no longer in the list falls back to row 0, so the list
// must hold at least one row when this is called. SetSelection sends no selection event, so a
// caller that needs the view to follow must refresh it itself.
inline void select_string(wxListBox* list, const std::string& label) {
    const int at = list->FindString(wx(label), true);
    list->SetSelection(at == wxNOT_FOUND ? 0 : at);
}

}  // namespace

}  // namespace quilmo::diary
