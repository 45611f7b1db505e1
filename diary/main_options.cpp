// The main window's Startup entry, tray, close, the opens a second start hands over,
// the data location and the options.
#include "diary/main_frame.h"

#include "diary/main_frame_parts.h"

namespace quilmo::diary {

namespace {

// One sentence for both ways of telling the failure: the error box adds the exception's text to
// it, the status bar shows it bare.
const char* const STARTUP_FAILURE = "QuilmoDiary could not update its desktop autostart entry";

}  // namespace

// Turns a failed create or remove into false, so that a caller can stop before it stores a setting
// the desktop does not match. show_errors decides just where the failure is told, in a box or in
// the status bar.
bool MainFrame::sync_startup_shortcut(bool enabled, bool show_errors) {
    try {
        if (enabled)
            create_startup_launcher(program_path_);
        else
            remove_startup_launcher();
        return true;
    } catch (const std::exception& error) {
        if (show_errors)
            show_diary_error(this, std::string(STARTUP_FAILURE) + ".\n\n" + error.what());
        else
            set_status_message(STARTUP_FAILURE);
        return false;
    }
}

// The autostart entry goes first, then the stored setting, then the icon, and a failure at one
// step ends the method before the next. True means all three were done.
bool MainFrame::apply_minimize_to_tray_setting(bool enabled, bool show_errors) {
    if (!sync_startup_shortcut(enabled, show_errors)) return false;
    try {
        store_.update_settings({{"minimize_to_tray", enabled}});
        report_saved();
    } catch (const DataSaveError& error) {
        report_save_failure("The setting could not be saved.", error.what());
        return false;
    }
    // While the window is hidden the icon is the user's way back to it, so switching the setting
    // off takes the icon away only when the window is on screen.
    if (enabled)
        ensure_tray_icon();
    else if (IsShown())
        remove_tray_icon();
    return true;
}

// An icon already there is kept, so callers may ask for it without checking first.
void MainFrame::ensure_tray_icon() {
    if (tray_icon_) return;
    shell::TrayIconSpec spec;
    spec.tooltip = APP_TITLE;
    spec.menu = {{"&Open QuilmoDiary", [this] { restore_from_tray(); }},
                 {"", {}},
                 {"E&xit", [this] {
                      // A refusal from may_close leaves the program running in the tray. After a
                      // yes, exit_application sets closing_for_exit_, which keeps on_close from
                      // asking the same question again.
                      if (save_reports_.may_close(this, true)) exit_application();
                  }}};
    spec.on_double_click = [this] { restore_from_tray(); };
    tray_icon_ = std::make_unique<shell::TrayIcon>(std::move(spec));
}

void MainFrame::remove_tray_icon() { tray_icon_.reset(); }

// The icon is made before the window hides, whatever the stored setting says, so there is a way
// back.
void MainFrame::minimize_to_tray() {
    ensure_tray_icon();
    return_to_today_on_restore_ = true;
    Hide();
}

void MainFrame::start_hidden_in_tray() { minimize_to_tray(); }

void MainFrame::restore_from_tray() {
    if (exited_) return;
    // The jump to today happens once per stay in the tray: a window that was merely behind others
    // keeps its chosen date. set_selected_date moves the pickers alone, so the list has to be
    // refreshed after it.
    if (return_to_today_on_restore_) {
        return_to_today_on_restore_ = false;
        set_selected_date(clock_.today());
        refresh_list(false);
    }
    Show();
    schedule_diary_foreground(this, primary_filter_control());
}

// From the task view, restore_from_tray aims the focus at status_filter, which the switch to day
// view then hides. The second foreground call aims at day_choice instead. Week and month view stay
// as they are.
void MainFrame::open_new_appointment_from_external() {
    restore_from_tray();
    if (view_mode() == "tasks") set_view_mode("day", false);
    schedule_diary_foreground(this, primary_filter_control());
    run_later([this] { on_new(); });
}

void MainFrame::open_new_task_from_external() {
    restore_from_tray();
    if (view_mode() != "tasks") set_view_mode("tasks", false);
    schedule_diary_foreground(this, status_filter);
    run_later([this] { on_new(); });
}

// The order of the tests matters: hide in the tray, wait for a running write, ask about unsaved
// changes, and only then take the window down. closing_for_exit_ skips the first and the third; a
// close that cannot be vetoed skips the first two.
void MainFrame::on_close(wxCloseEvent& event) {
    if (!closing_for_exit_ && store_.settings().minimize_to_tray && event.CanVeto()) {
        minimize_to_tray();
        event.Veto();
        return;
    }
    // A write still running may fail: the close comes again once it has landed.
    if (later_save_running_ && event.CanVeto()) {
        // Read at the end of save_later's chain, which calls Close() again, and all the tests here
        // run anew.
        close_when_saved_ = true;
        event.Veto();
        return;
    }
    // A change only the window holds is not lost unasked.
    if (!closing_for_exit_ && !save_reports_.may_close(this, event.CanVeto())) {
        event.Veto();
        return;
    }
    // Set before the stops: the reminder beats and restore_from_tray test it, and neither may act
    // on a window being taken down.
    exited_ = true;
    screen_reader_watch_->stop();
    for (auto* timer : {&day_announce_timer_, &month_announce_timer_, &task_filter_announce_timer_})
        if (*timer) (*timer)->stop();
    stop_background_work();
    // The loop walks a copy, because an alert that goes away erases itself from reminder_alerts_
    // through the callback given in deliver_reminder.
    for (ReminderAlertDialog* alert : std::vector<ReminderAlertDialog*>(reminder_alerts_))
        alert->dismiss();
    reminder_alerts_.clear();
    remove_tray_icon();
    Destroy();
}

void MainFrame::exit_application() {
    // Set before Close(true), so that on_close neither hides the window in the tray nor asks about
    // unsaved changes.
    closing_for_exit_ = true;
    jaws_shutdown_in_progress_ = true;
    // The listener's and the writers' threads are joined here: nothing they post
    // can outlive the window.
    stop_background_work();
    screen_reader_watch_->stop();
    for (auto* timer : {&day_announce_timer_, &month_announce_timer_, &task_filter_announce_timer_})
        if (*timer) (*timer)->stop();
    Close(true);
}

void MainFrame::check_screen_reader() { screen_reader_watch_->check_now(); }

// Empty when no server is held, which is also the case once stop_background_work has dropped it.
std::optional<std::uint16_t> MainFrame::instance_port() const {
    if (!instance_server_) return std::nullopt;
    return instance_server_->port();
}

// The store is reloaded first, since the years, the view and the tray choice below are all read
// from it. load_years puts the pickers on today, so a caller that wants the earlier date must set
// it again.
void MainFrame::reload_store_after_location_change(const fs::path& new_path) {
    const std::string before = view_mode();
    store_.reload_from(new_path);
    data_path_ = new_path;
    refresh_location_label();
    load_years();
    const std::string stored = store_.settings().view_mode;
    set_view_mode(stored.empty() ? before : stored, false);
    refresh_list(false);
    if (store_.settings().minimize_to_tray)
        ensure_tray_icon();
    else
        remove_tray_icon();
}

void MainFrame::on_open_options() {
    if (refuse_when_read_only("Options")) return;
    // These are taken before the dialog and a possible move, as both can change what the getters
    // return. The comparisons further down need the old values.
    const Date selected = selected_date();
    const std::string week_before = week_start();
    const std::string display_before = time_display();
    const bool tray_before = store_.settings().minimize_to_tray;
    DiaryOptionsDialog dialog(this, store_, data_path_, default_data_dir());
    if (dialog.ShowModal() != wxID_OK) return;
    const auto chosen = dialog.selected_settings();
    std::optional<fs::path> moved;
    try {
        // What is in memory is written out first, since the location change below is given paths
        // and not the store.
        store_.save();
    } catch (const DataSaveError& error) {
        report_save_failure("The options could not be saved.", error.what());
        return;
    }
    try {
        moved = apply_data_location_choice(
            data_path_, dialog.selected_data_location(),
            dialog.restore_default_location_requested(), [this](const std::string& question) {
                shell::Question q;
                q.message = question;
                q.title = APP_TITLE;
                q.default_answer = shell::Answer::No;
                return shell::prompts().ask(this, q) == shell::Answer::Yes;
            });
        // No value means the location stays. The file has to be there before the store is pointed
        // at it; a failure throws to the catch below with store_ still on the old path.
        if (moved) {
            const fs::path file = *moved / DATA_FILE_NAME;
            if (const shell::SaveResult made = ensure_data_file(file); !made)
                throw std::runtime_error(made.reason());
            reload_store_after_location_change(file);
        }
    } catch (const std::exception& error) {
        show_diary_error(this,
                         std::string("The data location could not be changed.\n\n") + error.what());
        speak_status("Data location change failed");
        return;
    }
    bool tray_after = tray_before;
    // The tray choice is kept out of this batch, because apply_minimize_to_tray_setting stores it
    // together with the autostart entry. The rest is saved after a move, and so goes into the new
    // location's file.
    std::vector<std::pair<std::string, Json>> others;
    for (const auto& [name, value] : chosen) {
        if (name == "minimize_to_tray")
            tray_after = value.get<bool>();
        else
            others.emplace_back(name, value);
    }
    try {
        store_.update_settings(others);
        report_saved();
    } catch (const DataSaveError& error) {
        report_save_failure("The options could not be saved.", error.what());
        return;
    }
    set_view_mode(store_.settings().view_mode, false);
    if (time_display() != display_before) refresh_list(false);
    // The week rows are built from week_start(), so setting the date again rebuilds them around
    // the day chosen before the dialog.
    if (week_start() != week_before) {
        set_selected_date(selected);
        refresh_list(false);
    }
    if (tray_after != tray_before) {
        if (!apply_minimize_to_tray_setting(tray_after, true)) return;
    } else if (tray_after) {
        // Even an unchanged choice is applied to the icon, as a reload after a move has set it by
        // the new file's setting.
        ensure_tray_icon();
    } else if (IsShown()) {
        remove_tray_icon();
    }
    const std::string done = moved ? "Data location changed" : "Options saved";
    set_status_message(done);
    speak_status(done);
}

}  // namespace quilmo::diary
