// What the main window's sources share and no other unit sees: the view names, two
// messages and the selected row.
#pragma once

#include <quilmo/platform/accessibility.h>
#include <quilmo/platform/clipboard.h>
#include <quilmo/platform/paths.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dataview.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/wrapsizer.h>

#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "cuts/broken_target_dialog.h"
#include "cuts/category_dialogs.h"
#include "cuts/cut_dialog.h"
#include "cuts/dialog_support.h"
#include "cuts/legacy_import.h"
#include "cuts/options_dialog.h"
#include "cuts/preset_dialog.h"
#include "cuts/presets_ordering.h"
#include "cuts/quilmo_cuts_frame.h"
#include "cuts/search_dialogs.h"
#include "cuts/variant.h"
#include "shell/command_palette.h"
#include "shell/confirmation.h"
#include "shell/context_help.h"
#include "shell/data_location.h"
#include "shell/foreground.h"
#include "shell/form_builder.h"
#include "shell/help_catalogue.h"
#include "shell/jaws_guard.h"
#include "shell/label_keys.h"
#include "shell/list_rows.h"
#include "shell/program_context.h"
#include "shell/prompts.h"
#include "shell/scheduler.h"
#include "shell/screen_reader_watch.h"
#include "shell/speech.h"

namespace quilmo::cuts {

namespace {

// The order counts: show_item_from_search picks position 1 of the view choice for a web cut and
// position 0 for the other kinds, so a new or moved name must be matched there.
constexpr const char* VIEW_NAMES[] = {"Files and folders", "Web pages"};

constexpr const char* SELECT_FIRST = "Select a QuilmoCut first";

constexpr const char* ITEM_NOT_FOUND = "Item not found";

// Turns wx's signed row into an index for the cuts behind the list. wxNOT_FOUND is -1, and cast to
// size_t it would become the largest index there is, so it is caught first and comes back as
// nothing. Row 0 is a valid answer: test whether the optional holds a value, not whether the value
// is zero.
inline std::optional<size_t> row_of(const wxDataViewListCtrl* list) {
    const int row = list->GetSelectedRow();
    if (row == wxNOT_FOUND) return std::nullopt;
    return static_cast<size_t>(row);
}

}  // namespace

}  // namespace quilmo::cuts
