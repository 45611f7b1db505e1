/*
 * Builds the options form from the current settings and gives the choices back as key and value
 * pairs, a location text and a restore flag. Nothing is saved or moved here, so a caller reads the
 * choices once the dialog has ended with OK and can drop them after Cancel. Ticking the tray box
 * starts a separate path: the tick queues a question, and any answer but Yes takes the tick away
 * again. Browse and Restore both write to the location field and set the restore flag in opposite
 * ways.
 */
#include "diary/options_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <nlohmann/json.hpp>

#include "diary/data_location.h"
#include "diary/data_store.h"
#include "diary/diary_shell.h"
#include "diary/records.h"
#include "diary/variant.h"
#include "shell/dialog_help.h"
#include "shell/form_builder.h"
#include "shell/help_catalogue.h"
#include "shell/prompts.h"

namespace quilmo::diary {

namespace {

// Spoken for a control that has no entry of its own in the where-am-I table, such as OK or Cancel.
const char* OPTIONS_WHERE =
    "Options. Tab through the settings. Control Shift I gives help for the current option. OK "
    "saves and Cancel leaves changes.";

}  // namespace

// The store is read only while the controls are being filled; later methods work from the controls
// and the two stored paths.
DiaryOptionsDialog::DiaryOptionsDialog(wxWindow* parent, const DataStore& store,
                                       const std::filesystem::path& data_file_path,
                                       const std::filesystem::path& default_data_folder)
    : wxDialog(parent, wxID_ANY, "QuilmoDiary options"),
      data_file_path_(data_file_path),
      default_data_folder_(default_data_folder) {
    const AppSettings& settings = store.settings();
    shell::Form form(this);
    form.note("Choose how QuilmoDiary should behave and where its writable data should be stored.",
              620);
    tray_ = form.check("Mi&nimize to system tray on close", settings.minimize_to_tray);
    form.note("Time display");
    auto hours = form.line();
    hours_24_ = hours.radio("&24-hour times");
    hours_12_ = hours.radio("&12-hour times");
    (settings.time_display == "12" ? hours_12_ : hours_24_)->SetValue(true);
    week_start_ = form.choice("Week starts", labels_of(week_start_labels()),
                              index_of_key(week_start_labels(), settings.week_start));
    method_ = form.choice("Default reminder method", labels_of(reminder_method_labels()),
                          index_of_key(reminder_method_labels(), settings.default_reminder_method));
    form.note("Data location");
    auto location = form.line();
    // The process-enter style is what makes the field send wxEVT_TEXT_ENTER. Without it the
    // handler bound further down would not run.
    location_ = location.text("Data location", current_data_location_text(data_file_path),
                              wxTE_PROCESS_ENTER);
    browse_ = location.button("&Browse", wxID_ANY, "Browse for data location");
    restore_ =
        location.button("Restore to Location &Default", wxID_ANY, "Restore to location default");
    auto buttons = form.buttons({{wxID_OK, "&OK", "OK"}, {wxID_CANCEL, "&Cancel", "Cancel"}});
    ok_ = buttons[0];
    cancel_ = buttons[1];

    const std::string options_help =
        "Options. Tab through the settings to change how QuilmoDiary behaves, then tab to OK to "
        "save or Cancel to leave without saving.";
    form.help(tray_,
              "Minimize to system tray on close. Press Space to turn it on or off. When it is on, "
              "closing the window keeps QuilmoDiary in the notification area, and QuilmoDiary "
              "adds its desktop autostart entry so that it starts when you sign in.");
    form.help(hours_24_, "24-hour times. Press Space to use 24-hour times throughout the diary.");
    form.help(
        hours_12_,
        "12-hour times. Press Space to use 12-hour times with AM and PM throughout the diary.");
    form.help(week_start_,
              "Week starts. Use Up Arrow and Down Arrow to choose whether weeks begin on Monday or "
              "Sunday.");
    form.help(method_,
              "Default reminder method. Use Up Arrow and Down Arrow to choose the style new "
              "appointments and tasks start with: speak a message, play a sound, or both.");
    form.help(location_,
              "Data location. Type or paste the folder for the diary's data. Quoted paths are "
              "accepted. Browse picks a base folder, and Restore to Location Default returns to "
              "the normal data folder.");
    form.help(browse_, "Browse for data location. Press Enter or Space to choose a base folder.");
    form.help(restore_,
              "Restore to Location Default. Press Enter or Space to return to the normal data "
              "folder.");
    form.help(ok_, options_help);
    form.help(cancel_, options_help);
    // The lambda takes its own copy of the help text, because the local string is gone once the
    // constructor returns.
    form.finish([options_help] { return options_help; }, quilmo_diary_variant().context_help);

    shell::FocusTextTable where;
    where.add(tray_,
              "Minimize to system tray on close. Turn this on if you want QuilmoDiary to stay "
              "available in the system tray.");
    where.add(hours_24_, "24-hour times. Choose this to hear and show times in 24-hour format.");
    where.add(hours_12_, "12-hour times. Choose this to hear and show times with AM and PM.");
    where.add(week_start_, "Week starts. Choose whether weeks begin on Monday or Sunday.");
    where.add(method_,
              "Default reminder method. Choose whether new reminders start as speech, sound, or "
              "both.");
    where.add(location_,
              "Data location. Type or paste a folder path. Quoted paths are accepted. Browse "
              "chooses a base folder.");
    where.add(browse_,
              "Browse for data location. Choose a base folder and QuilmoDiary will create or use "
              "QuilmoData Calendar inside it.");
    where.add(restore_,
              "Restore to Location Default. Return to the normal diary data folder and copy the "
              "current data back if needed.");
    where.otherwise([](wxWindow*) { return std::string(OPTIONS_WHERE); });
    bind_diary_where_am_i(this, std::move(where));

    ok_->SetDefault();
    // OK has no handler of its own here: wxDialog's standard handling closes the dialog through
    // this id, and Escape goes to Cancel in the same way.
    SetAffirmativeId(wxID_OK);
    SetEscapeId(wxID_CANCEL);
    // Only a tick asks for confirmation; clearing the box needs none. SetValue sends no checkbox
    // event, so neither the starting value nor the untick in confirm_tray brings up the question.
    tray_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        if (tray_->GetValue()) on_tray_ticked();
    });
    browse_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_browse(); });
    restore_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_restore(); });
    // This field takes Enter for itself, so the default button does not see it. The handler gives
    // Enter the same result as OK.
    location_->Bind(wxEVT_TEXT_ENTER,
                    [this](wxCommandEvent&) { shell::end_dialog(this, wxID_OK); });

    Fit();
    // The fitted height is kept and the width is at least 680: a fit of 540 by 600 becomes 680 by
    // 600, while a fitted width of 720 stays 720.
    SetMinSize(wxSize(std::max(680, GetSize().GetWidth()), GetSize().GetHeight()));
    SetSize(GetMinSize());
    CentreOnParent();
    tray_->SetFocus();
}

// The question is put off with CallAfter so that the checkbox event finishes before a prompt
// opens. The pending flag keeps further ticks from queuing a second question before the first has
// started.
void DiaryOptionsDialog::on_tray_ticked() {
    if (confirmation_pending_) return;
    confirmation_pending_ = true;
    CallAfter([this] { confirm_tray(); });
}

void DiaryOptionsDialog::confirm_tray() {
    // Cleared before the question is asked, so that a later tick can queue a new one. Left set, it
    // would silence every tick after the first.
    confirmation_pending_ = false;
    // The box may have been unticked between the queued call and now, and then there is nothing to
    // confirm.
    if (!tray_->GetValue()) return;
    shell::Question q;
    q.message =
        "This setting will also add the necessary desktop autostart entry so QuilmoDiary can "
        "start automatically and remain in the system tray. For this to work, your screen reader "
        "must be configured to start automatically when you sign in to the desktop. Are you sure "
        "your screen reader is configured to start after sign-in?";
    q.title = "Minimise to System Tray";
    q.default_answer = shell::Answer::No;
    // Only Yes keeps the tick. No, which is also the default answer, and any other result clear
    // the box before focus returns to it.
    if (shell::prompts().ask(this, q) != shell::Answer::Yes) {
        tray_->SetValue(false);
        speak(GetParent(), "Minimise to system tray not enabled.");
    }
    tray_->SetFocus();
}

void DiaryOptionsDialog::on_browse() {
    // The folder picker starts at the typed location when that text can be cleaned into a path,
    // and otherwise at the folder holding the current data file.
    std::string start = data_file_path_.parent_path().string();
    if (auto typed = clean_location_path(location_->GetValue().utf8_string()))
        start = typed->string();
    const auto chosen = shell::choose_existing_folder(this, "Choose data folder", start);
    // Cancelling the picker leaves both the text and an earlier restore request as they were.
    if (!chosen) return;
    // A picked folder replaces an earlier press of Restore, so the request is withdrawn along with
    // the old text.
    restore_default_ = false;
    location_->ChangeValue(wxString::FromUTF8(*chosen));
    location_->SetFocus();
}

// Only records the request and shows the default folder. The flag lets the caller tell this
// request from the same folder reached by other means.
void DiaryOptionsDialog::on_restore() {
    restore_default_ = true;
    location_->ChangeValue(wxString::FromUTF8(default_data_folder_.string()));
    location_->SetFocus();
}

// Each key is paired with a stored value, not with the label on screen. The choice lists were
// filled from the same label tables in the same order, so a row number serves directly as a table
// index.
std::vector<std::pair<std::string, nlohmann::ordered_json>> DiaryOptionsDialog::selected_settings()
    const {
    const int week = week_start_->GetSelection();
    const int method = method_->GetSelection();
    return {
        {"minimize_to_tray", tray_->GetValue()},
        {"time_display", hours_12_->GetValue() ? "12" : "24"},
        {"week_start", week_start_labels()[size_t(week < 0 ? 0 : week)].first},
        {"default_reminder_method",
         reminder_method_labels()[size_t(method < 0 ? 0 : method)].first},
    };
}

std::string DiaryOptionsDialog::selected_data_location() const {
    return location_->GetValue().utf8_string();
}

}  // namespace quilmo::diary
