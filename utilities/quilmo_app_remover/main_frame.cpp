/*
 * Runs the main window as a filtered view over a list that is read in the background.
 * refresh_items fills all_, apply_filter copies the matching records to visible_ and rebuilds the
 * list box from it, and row n of the box must stay record n of visible_. Selection, type-ahead and
 * the buttons depend on that match and fetch their record through get_selected_item. Explanations
 * run as a second background task. Both tasks come back with callbacks that use the frame, so
 * closing and destruction cancel them.
 */
#include "utilities/quilmo_app_remover/main_frame.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "base/text.h"
#include "shell/foreground.h"
#include "shell/form_builder.h"
#include "shell/prompts.h"
#include "shell/speech.h"
#include "shell/wx_scheduler.h"
#include "utilities/quilmo_app_remover/variant.h"
#include "utilities/quilmo_startup_manager/explanation/read_only_text_dialog.h"

namespace quilmo::app_remover {

namespace {

// Help texts that context_help_text chooses between by the focused control; GENERAL_HELP is for
// focus anywhere else.
const char* const FILTER_HELP =
    "Filter is an edit field for narrowing the installed apps list. Type part of an app name, "
    "publisher, or source. Down Arrow moves to the first match. Press Control+F from the main "
    "window to return to Filter.";
const char* const CHECK_HELP =
    "Show advanced and protected items controls whether system and protected entries are "
    "included. Press Space to check or uncheck it. Protected items may not be uninstallable from "
    "this tool.";
const char* const LIST_HELP =
    "Installed apps lists programs found on this computer. Use Up Arrow and Down Arrow to move "
    "through the list. Press Enter or Num Pad Enter for Details. Delete does not uninstall; use "
    "the Uninstall button when you are sure you want to start an uninstaller.";
const char* const DETAILS_HELP =
    "Details opens a read-only text window with information about the selected installed app. "
    "Press Enter or Space to open the details.";
const char* const EXPLAIN_HELP =
    "Explain asks ChatGPT for a short plain-language description of the selected app. Press "
    "Enter or Space to request the explanation.";
const char* const UNINSTALL_HELP =
    "Uninstall starts the selected app's own uninstaller when one is available. This can "
    "remove software from the computer. Press Enter or Space only when you are sure you want to "
    "continue.";
const char* const PROGRAMS_HELP =
    "Software Manager opens the desktop's software manager, where the desktop has one. Press "
    "Enter or Space to open it.";
const char* const SETTINGS_HELP =
    "App Settings opens the desktop's settings page for apps, where the desktop has one. Press "
    "Enter or Space to open it.";
const char* const REFRESH_HELP =
    "Refresh scans the computer again and rebuilds the installed apps list. Press Enter or Space "
    "to refresh.";
const char* const CLOSE_HELP = "Close exits Uninstall Programs. Press Enter or Space to close it.";
const char* const GENERAL_HELP =
    "Uninstall Programs helps review installed apps and start their uninstallers. Use Filter to "
    "narrow the list, Enter for Details, Explain for a plain-language description, and Uninstall "
    "only when you are sure.";

// Climbs from the focused window through its parents, since focus may sit on a child of the
// control and not on the control itself. With no focus the loop does not run and the answer is
// false.
bool is_inside(wxWindow* focus, wxWindow* control) {
    for (wxWindow* w = focus; w; w = w->GetParent())
        if (w == control) return true;
    return false;
}

// Default clock for type-ahead. A steady clock does not jump when the system time is changed, so
// the pause between two keys is measured correctly.
double steady_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

shell::TypeAheadRules typeahead_rules() {
    shell::TypeAheadRules rules;
    // In the unit of the frame's clock, which is seconds.
    rules.pause_seconds = 1.0;
    rules.no_match_keeps_search = true;
    return rules;
}

bool confirm_destructive_action(wxWindow* parent, const std::string& message) {
    shell::Question question;
    question.message = message;
    question.title = PROGRAM_TITLE;
    question.default_answer = shell::Answer::Yes;
    question.warning = true;
    // An answer other than Yes counts as a refusal.
    return shell::prompts().ask(parent, question) == shell::Answer::Yes;
}

}  // namespace

std::string size_text(std::int64_t size_kb) {
    // Halves go to the even digit, as the rounding mode does by default.
    const double tenths = std::nearbyint(double(size_kb) / 1024.0 * 10.0);
    char text[64];
    std::snprintf(text, sizeof text, "%.1f MB", tenths / 10.0);
    return text;
}

// Empty fields and a size of zero are written as "Not available", so each line is present for each
// app. Only the protection note is optional.
std::string details_text(const InstalledApp& item) {
    auto or_none = [](const std::string& value) {
        return value.empty() ? std::string("Not available") : value;
    };
    std::vector<std::string> lines{
        "Name: " + item.name,
        "Type: " + item.source,
        "Publisher: " + or_none(item.publisher),
        "Version: " + or_none(item.version),
        "Installed: " + or_none(item.install_date),
        "Size: " + (item.size_kb == 0 ? std::string("Not available") : size_text(item.size_kb)),
        "Location: " + or_none(item.location),
        std::string("Can uninstall: ") + (item.can_uninstall() ? "Yes" : "No"),
    };
    if (item.is_protected) lines.push_back("Note: the system reports this app as protected.");
    return base::join(lines, "\r\n");
}

// The controls must be built before the rest of the body runs, because the button update, the
// first listing and the focus call use them. An empty clock is replaced by steady_seconds. The
// explanation task uses the scheduler passed in, while the listing uses the user interface
// scheduler.
QuilmoAppRemoverFrame::QuilmoAppRemoverFrame(shell::Speaker* speaker, shell::Scheduler& scheduler,
                                             Clock clock)
    : wxFrame(nullptr, wxID_ANY, PROGRAM_TITLE, wxDefaultPosition, wxSize(680, 520)),
      speaker_(speaker),
      clock_(clock ? std::move(clock) : Clock(steady_seconds)),
      typeahead_(typeahead_rules()),
      explanation_(scheduler, shell::BackgroundTask::OnCancel::Abandon),
      listing_(shell::ui_scheduler(), shell::BackgroundTask::OnCancel::Abandon) {
    build_controls();
    watch_ = std::make_unique<shell::ScreenReaderWatch>(
        app_remover_variant().screen_reader_watch, scheduler, [this] {
            shell::show_error_box(
                this, "The screen reader is no longer running. Quilmo App Remover will close.",
                PROGRAM_TITLE);
            // The forced close tells handlers that it cannot be vetoed.
            Close(true);
        });
    watch_->start();
    update_button_state();
    // The first listing is not announced by itself. If the user types in the filter before it
    // arrives, apply_filter turns the announcement on.
    refresh_items(false);
    filter->SetFocus();
    Centre();
    // Stops the watch and both tasks before the window goes, since their callbacks hold this
    // frame. Skip passes the event on to the default handler, which destroys the frame.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        if (watch_) watch_->stop();
        explanation_.cancel();
        listing_.cancel();
        event.Skip();
    });
}

// Repeats the clean-up for a frame that is destroyed without a close event.
QuilmoAppRemoverFrame::~QuilmoAppRemoverFrame() {
    if (watch_) watch_->stop();
    explanation_.cancel();
    listing_.cancel();
}

// Creates the controls and connects their events. The form's panel must exist before the status
// label, which is made as its child and then added.
void QuilmoAppRemoverFrame::build_controls() {
    CreateStatusBar(1);
    SetStatusText("Ready");
    shell::FormSpacing spacing;
    spacing.margin = 10;
    spacing.edge = 10;
    shell::Form form(this, spacing);
    // Without wxTE_PROCESS_ENTER the field would not send the text-enter event bound below.
    filter = form.text("Filter", "", wxTE_PROCESS_ENTER);
    show_advanced = form.check("Show &advanced and protected items");
    list = form.list("&Installed apps", {}, 260, 1);
    status_label = new wxStaticText(form.panel(), wxID_ANY, "Ready");
    form.add(status_label, "Status");
    // The assignments below take the buttons by position, so a change of order here must be made
    // there too.
    const auto buttons = form.buttons({{wxID_ANY, "Details", ""},
                                       {wxID_ANY, "Explain", ""},
                                       {wxID_ANY, "Uninstall", ""},
                                       {wxID_ANY, "Software Manager", ""},
                                       {wxID_ANY, "App Settings", ""},
                                       {wxID_ANY, "Refresh", ""},
                                       {wxID_CLOSE, "Close", ""}},
                                      shell::ButtonRow::Wrap);
    details_button = buttons[0];
    explain_button = buttons[1];
    uninstall_button = buttons[2];
    programs_button = buttons[3];
    settings_button = buttons[4];
    refresh_button = buttons[5];
    close_button = buttons[6];
    details_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_details(); });
    explain_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_explain(); });
    uninstall_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_uninstall(); });
    programs_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_open_programs_features(); });
    settings_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_open_apps_settings(); });
    refresh_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_refresh(); });
    close_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); });

    // Refilters and announces at each change of the text, including changes made by code that send
    // this event.
    filter->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { apply_filter(true); });
    filter->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { on_filter_enter(); });
    filter->Bind(wxEVT_KEY_DOWN, &QuilmoAppRemoverFrame::on_filter_key_down, this);
    show_advanced->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { on_show_advanced(); });
    list->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { on_list_selection(); });
    list->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { on_details(); });
    list->Bind(wxEVT_KEY_DOWN, &QuilmoAppRemoverFrame::on_list_key_down, this);
    list->Bind(wxEVT_CHAR, &QuilmoAppRemoverFrame::on_list_char, this);
    form.finish([this] { return context_help_text(); }, app_remover_variant().context_help);
    // The hook sees a key before the focused control does, which lets the window's shortcuts work
    // wherever the focus is.
    Bind(wxEVT_CHAR_HOOK, &QuilmoAppRemoverFrame::on_char_hook, this);
}

// A key that is handled returns without Skip and goes no further; the rest are skipped on to the
// focused control. The order of the tests matters, as Escape and Enter are taken before plain Alt
// combinations are let through.
void QuilmoAppRemoverFrame::on_char_hook(wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    const bool ctrl = event.ControlDown(), alt = event.AltDown();
    if (ctrl && alt) {  // Ctrl+Alt+Z goes to the form's help
        event.Skip();
        return;
    }
    if (code == WXK_ESCAPE) {
        Close();
        return;
    }
    // Enter opens Details only from the list. Elsewhere it falls through, so that a focused button
    // or the filter gets its own Enter.
    if ((code == WXK_RETURN || code == WXK_NUMPAD_ENTER) &&
        is_inside(wxWindow::FindFocus(), list)) {
        on_details();
        return;
    }
    // Leaves Alt combinations to the access keys in the labels, such as Alt+A for the check box.
    if (alt) {
        event.Skip();
        return;
    }
    if (ctrl && (code == 'R' || code == 'r')) {
        on_refresh();
        return;
    }
    if (ctrl && (code == 'F' || code == 'f')) {
        filter->SetFocus();
        // The caret goes to the end so that typing adds to the filter text already there.
        filter->SetInsertionPointEnd();
        announce_status("Filter");
        return;
    }
    event.Skip();
}

void QuilmoAppRemoverFrame::set_status_label(const std::string& text) {
    status_label->SetLabel(shell::wx(text));
}

std::string QuilmoAppRemoverFrame::status_label_text() const {
    return status_label->GetLabel().utf8_string();
}

// Shows the text in the status bar and the label, then speaks it. set_status_label alone changes
// the label silently. The speaker may be null, and a speech error is swallowed because the text is
// already on screen.
void QuilmoAppRemoverFrame::announce_status(const std::string& text) {
    SetStatusText(shell::wx(text));
    set_status_label(text);
    if (speaker_ && !text.empty()) {
        try {
            speaker_->say(text, true);
        } catch (const std::exception&) {
        }
    }
}

// The filter and the list are tested with is_inside, as they may hold the focus in a child window;
// the other controls are compared directly.
std::string QuilmoAppRemoverFrame::context_help_text() const {
    wxWindow* focus = wxWindow::FindFocus();
    if (is_inside(focus, filter)) return FILTER_HELP;
    if (focus == show_advanced) return CHECK_HELP;
    if (is_inside(focus, list)) return LIST_HELP;
    if (focus == details_button) return DETAILS_HELP;
    if (focus == explain_button) return EXPLAIN_HELP;
    if (focus == uninstall_button) return UNINSTALL_HELP;
    if (focus == programs_button) return PROGRAMS_HELP;
    if (focus == settings_button) return SETTINGS_HELP;
    if (focus == refresh_button) return REFRESH_HELP;
    if (focus == close_button) return CLOSE_HELP;
    return GENERAL_HELP;
}

// Starts a listing and returns at once. The old rows stay in the box until the new ones arrive,
// and filter changes made meanwhile wait for them.
void QuilmoAppRemoverFrame::refresh_items(bool announce) {
    set_status_label("Loading installed apps");
    loading_ = true;
    announce_when_listed_ = announce;
    listing_.run(
        [](const shell::TaskContext&) {
            // An error becomes an empty list, so the second callback still runs and ends the
            // loading state; the user then sees "No matches".
            try {
                return enumerate_installed_apps();
            } catch (const std::exception&) {
                return std::vector<InstalledApp>{};
            }
        },
        [this](std::vector<InstalledApp> apps) {
            all_ = std::move(apps);
            // Must be cleared before apply_filter, which would otherwise return early and leave
            // the new rows unshown.
            loading_ = false;
            apply_filter(announce_when_listed_);
        });
}

// Rebuilds visible_ and the list box from all_. The query matches as a case-folded part of the
// name, publisher or source, so "fire" finds "Firefox"; an empty query keeps the rows that the
// check box allows.
void QuilmoAppRemoverFrame::apply_filter(bool announce) {
    if (loading_) {  // the filter is applied, and heard, once the rows are there
        // Requests are combined with "or": once one of them wants an announcement, a later silent
        // one does not cancel it.
        announce_when_listed_ = announce_when_listed_ || announce;
        return;
    }
    const std::string query = base::casefold(base::trim(filter->GetValue().utf8_string()));
    visible_.clear();
    for (const auto& app : all_) {
        if (app.advanced && !show_advanced->GetValue()) continue;
        if (!query.empty() && base::casefold(app.name).find(query) == std::string::npos &&
            base::casefold(app.publisher).find(query) == std::string::npos &&
            base::casefold(app.source).find(query) == std::string::npos)
            continue;
        visible_.push_back(app);
    }
    wxArrayString labels;
    for (const auto& app : visible_) labels.Add(shell::wx(app.list_label()));
    // Replacing the rows drops the old selection. Row 0 is selected again only if the focus is in
    // the list, so while the user types in the filter no row is selected.
    list->Set(labels);
    if (!visible_.empty() && is_inside(wxWindow::FindFocus(), list)) list->SetSelection(0);
    if (visible_.empty()) set_status_label("No matches");
    // Comes after the rows and selection are settled, because the buttons follow the selected
    // record.
    update_button_state();
    if (announce) announce_filter_result();
}

// Names the first match and the count, for example "Firefox, 3 matches", or "Firefox, 1 match" for
// a single row.
void QuilmoAppRemoverFrame::announce_filter_result() {
    if (visible_.empty()) {
        announce_status("No matches");
        return;
    }
    announce_status(visible_.front().name + ", " + std::to_string(visible_.size()) +
                    (visible_.size() == 1 ? " match" : " matches"));
}

// Gives a copy, not a reference: dialogs let events run, and a listing that arrives then replaces
// visible_. The bounds test covers a row that has no record.
std::optional<InstalledApp> QuilmoAppRemoverFrame::get_selected_item() const {
    const int row = list->GetSelection();
    if (row == wxNOT_FOUND || row < 0 || size_t(row) >= visible_.size()) return std::nullopt;
    return visible_[size_t(row)];
}

// Call after a change of rows or selection. With nothing selected the three buttons are off;
// Uninstall also needs a record that can be uninstalled.
void QuilmoAppRemoverFrame::update_button_state() {
    const auto item = get_selected_item();
    details_button->Enable(item.has_value());
    explain_button->Enable(item.has_value());
    uninstall_button->Enable(item && item->can_uninstall());
}

// The row must be a valid index of visible_. When announce is true, the row's label replaces the
// status that on_list_selection has just set.
void QuilmoAppRemoverFrame::select_row(int row, bool announce) {
    // Read before SetFocus below, after which the focus would already be in the list and the
    // answer would be lost.
    const bool focus_moves = !is_inside(wxWindow::FindFocus(), list);
    list->SetSelection(row);
    list->SetFocus();
    // Selecting a row from code sends no list box event, so the handler is called by hand to
    // update the buttons and the status.
    on_list_selection();
    if (!announce) return;
    const std::string label = visible_[size_t(row)].list_label();
    // The screen reader reads the row as the focus reaches the list: shown, not said again.
    if (focus_moves) {
        SetStatusText(shell::wx(label));
        set_status_label(label);
    } else {
        announce_status(label);
    }
}

void QuilmoAppRemoverFrame::on_filter_enter() {
    if (visible_.empty()) {
        announce_status("No matches");
        return;
    }
    select_row(0, true);
}

// Down goes to the first row and Up to the last: with five matches Up selects row 4. With a
// modifier held or no matches the key stays with the edit field.
void QuilmoAppRemoverFrame::on_filter_key_down(wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    if ((code == WXK_DOWN || code == WXK_UP) && !visible_.empty() && !event.HasAnyModifiers()) {
        select_row(code == WXK_DOWN ? 0 : int(visible_.size()) - 1, true);
        return;
    }
    event.Skip();
}

void QuilmoAppRemoverFrame::on_show_advanced() {
    apply_filter(true);
    show_advanced->SetFocus();
}

// Sets the label without speech. With nothing selected it leaves the label alone, so "No matches"
// stays. The first two cases cannot overlap, as a protected app never counts as uninstallable.
void QuilmoAppRemoverFrame::on_list_selection() {
    update_button_state();
    const auto item = get_selected_item();
    if (!item) return;
    if (item->can_uninstall())
        set_status_label(item->name + ". " + item->source + ". Uninstall available.");
    else if (item->is_protected)
        set_status_label(item->name + ". Protected system app.");
    else
        set_status_label(item->name + ". Uninstall not available.");
}

// Plain Delete is answered with a hint and goes no further; Delete with a modifier is passed on.
void QuilmoAppRemoverFrame::on_list_key_down(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_DELETE && !event.HasAnyModifiers()) {
        announce_status("Delete does not uninstall. Use the Uninstall button.");
        return;
    }
    event.Skip();
}

// A character taken for type-ahead is not skipped, which keeps the list box's own letter search
// from moving the selection as well.
void QuilmoAppRemoverFrame::on_list_char(wxKeyEvent& event) {
    if (event.ControlDown() || event.AltDown()) {
        event.Skip();
        return;
    }
    const auto character = shell::typeahead_character(
        char32_t(event.GetUnicodeKey()), event.GetKeyCode(), shell::TypeAheadKeys::Printable);
    if (!character) {
        event.Skip();
        return;
    }
    move_to_typeahead_match(*character);
}

// The names are in the order of visible_, so the index that comes back is also a list row. The
// current row goes in as the starting point, or nothing if no row is selected. Without a match the
// selection stays where it is.
void QuilmoAppRemoverFrame::move_to_typeahead_match(const std::string& character) {
    std::vector<std::string> names;
    for (const auto& app : visible_) names.push_back(base::casefold(app.name));
    const int selected = list->GetSelection();
    const auto row = typeahead_.type(
        character, clock_(), names,
        selected == wxNOT_FOUND ? std::nullopt : std::optional<size_t>(size_t(selected)));
    if (row) select_row(int(*row), true);
}

// Works on its own copy of the record while the dialog is open. Focus goes back to the list
// afterwards.
void QuilmoAppRemoverFrame::on_details() {
    const auto item = get_selected_item();
    if (!item) {
        announce_status("No app selected");
        return;
    }
    startup_manager::ReadOnlyTextDialog dialog(this, "Details for " + item->name,
                                               details_text(*item), wxSize(640, 380),
                                               app_remover_variant().context_help);
    dialog.ShowModal();
    list->SetFocus();
}

// The second question is asked only after a Yes to the first, and both must be answered Yes.
bool QuilmoAppRemoverFrame::confirm_uninstall(const InstalledApp& item) {
    return confirm_destructive_action(
               this, "You are about to start the uninstaller for " + item.name +
                         ".\n\nThis may remove the application from the computer. Some "
                         "uninstallers ask additional questions, and some may require "
                         "administrator permission.\n\nDo you want to continue?") &&
           confirm_destructive_action(
               this, "Please confirm one more time.\n\nStart uninstalling " + item.name + "?");
}

// Checks the selection and can_uninstall again itself, then asks, starts and logs, in that order.
// A cancelled or failed start leaves no log entry. The list is not read again afterwards, so the
// app stays in it until a refresh.
void QuilmoAppRemoverFrame::on_uninstall() {
    const auto item = get_selected_item();
    if (!item) {
        announce_status("No app selected");
        return;
    }
    if (!item->can_uninstall()) {
        announce_status("Uninstall is not available for this item");
        return;
    }
    if (!confirm_uninstall(*item)) {
        announce_status("Uninstall cancelled");
        list->SetFocus();
        return;
    }
    const auto [started, error] = launch_desktop_uninstaller(*item);
    if (!started) {
        shell::show_error_box(this, "The uninstaller could not be started.\n\n" + error,
                              PROGRAM_TITLE);
        announce_status("Uninstall could not be started");
        list->SetFocus();
        return;
    }
    append_log(*item, "uninstall_started");
    announce_status("Uninstall started for " + item->name);
    list->SetFocus();
}

void QuilmoAppRemoverFrame::on_open_programs_features() {
    announce_status(open_shell_target("appwiz.cpl") ? "Software Manager opened"
                                                    : "Software Manager could not be opened");
}

void QuilmoAppRemoverFrame::on_open_apps_settings() {
    announce_status(open_shell_target("ms-settings:appsfeatures")
                        ? "App settings opened"
                        : "App settings could not be opened");
}

// The result is announced when the listing arrives, not here. As the focus goes to the filter, the
// new rows come up with none selected unless the user moves into the list first.
void QuilmoAppRemoverFrame::on_refresh() {
    refresh_items(true);
    filter->SetFocus();
}

// Asks for the explanation in the background so that the window stays usable. Both result handlers
// call update_button_state, which sets the Explain button by the selection at that time.
void QuilmoAppRemoverFrame::on_explain() {
    const auto item = get_selected_item();
    if (!item) {
        announce_status("No app selected");
        return;
    }
    explain_button->Disable();
    announce_status("Getting explanation for " + item->name);
    // Carries either result to the window: text holds the explanation when ok is true and the
    // error message otherwise.
    struct Outcome {
        bool ok = false;
        std::string text;
    };
    // The record and its name are captured by value, because the local copy is gone when the task
    // runs and a refresh may have replaced the rows. Exceptions are turned into an Outcome inside
    // the worker so that the second callback can report them.
    explanation_.run(
        [item = *item](const shell::TaskContext&) {
            try {
                return Outcome{true, explain_installed_app(item)};
            } catch (const std::exception& e) {
                return Outcome{false, e.what()};
            }
        },
        [this, name = item->name](Outcome outcome) {
            if (outcome.ok)
                show_explanation(name, outcome.text);
            else
                show_explain_error(outcome.text);
        });
}

// Announces before the dialog opens, because ShowModal does not return until the user closes it.
// The name is that of the app asked about, which may no longer be the selected one.
void QuilmoAppRemoverFrame::show_explanation(const std::string& name,
                                             const std::string& explanation) {
    update_button_state();
    announce_status("Explanation ready");
    startup_manager::ReadOnlyTextDialog dialog(this, "Explanation for " + name, explanation,
                                               wxSize(640, 380),
                                               app_remover_variant().context_help);
    dialog.ShowModal();
    list->SetFocus();
}

// Shows the message first and then announces the failure, the reverse of the order in
// show_explanation.
void QuilmoAppRemoverFrame::show_explain_error(const std::string& message) {
    update_button_state();
    shell::show_error_box(this, message, PROGRAM_TITLE);
    announce_status("Explanation failed");
    list->SetFocus();
}

// Restores a minimised window before raising it, then puts the focus in the filter.
void QuilmoAppRemoverFrame::force_to_front() {
    if (IsIconized()) Iconize(false);
    Raise();
    SetFocus();
    filter->SetFocus();
    // A local copy, so the pulse is switched off for this call and the program's own settings stay
    // as they are.
    shell::ForegroundVariant once = app_remover_variant().foreground;
    once.stay_on_top_pulse_ms = 0;
    shell::force_foreground_window(this, filter, once);
}

// Runs the screen reader check at once instead of waiting for the watch's own schedule.
void QuilmoAppRemoverFrame::on_jaws_timer() {
    if (watch_) watch_->check_now();
}

}  // namespace quilmo::app_remover
