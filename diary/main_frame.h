// QuilmoDiary's one top-level window: the day, week, month and tasks views over
// one list with its summary and buttons, the pickers and task filters, the
// accelerators and Tools menu, options, the tray, the instance server and the
// screen-reader watch.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <wx/frame.h>
#include <wx/weakref.h>
#include <nlohmann/json_fwd.hpp>

#include "diary/clock.h"
#include "diary/conflicts.h"
#include "diary/data_store.h"
#include "diary/records.h"
#include "diary/reminders.h"
#include "diary/row_list.h"
#include "diary/text_exports.h"
#include "diary/views.h"
#include "shell/background_task.h"
#include "shell/command_table.h"
#include "shell/data_files.h"
#include "shell/scheduler.h"
#include "shell/speaker_host.h"
#include "shell/wx_scheduler.h"

class wxButton;
class wxChoice;
class wxListBox;
class wxMenu;
class wxRadioButton;
class wxStaticText;

namespace quilmo::shell {
class InstanceServer;
class ScreenReaderWatch;
class Speaker;
class TrayIcon;
}  // namespace quilmo::shell

namespace quilmo::diary {

class DataStore;
class ReminderAlertDialog;
struct HolidayRequest;

struct MainFrameOptions {
    /// Where the timed work runs; nullptr: the UI scheduler.
    shell::Scheduler* scheduler = nullptr;
    const Clock* clock = nullptr;
    /// Listen for second starts on the program's port.
    bool instance_server = true;
    /// The port to listen on; 0: the one the program's path gives.
    std::uint16_t instance_port = 0;
};

class MainFrame : public wxFrame, public shell::SpeakerHost {
  public:
    MainFrame(DataStore& store, std::filesystem::path data_path, std::filesystem::path program_path,
              MainFrameOptions options = {});
    ~MainFrame() override;

    shell::Speaker* host_speaker() override { return speaker_.get(); }

    void set_view_mode(const std::string& mode, bool announce = true);
    std::string view_mode() const;
    wxWindow* primary_filter_control() const;
    void focus_primary_filter();
    Date selected_date() const;
    std::pair<Date, Date> selected_week_range() const;
    void set_selected_date(const Date& day);
    void refresh_list(bool announce = false, bool interrupt_announce = false);
    void set_status_message(const std::string& text);
    void speak_status(const std::string& text);

    void restore_from_tray();
    void start_hidden_in_tray();
    void open_new_appointment_from_external();
    void open_new_task_from_external();
    void exit_application();
    void on_open_options();
    void on_open_tools_menu();
    void on_open_command_centre();
    void reload_store_after_location_change(const std::filesystem::path& data_path);
    /// Makes the autostart entry follow the setting; false (with the error shown
    /// when asked) when it could not.
    bool sync_startup_shortcut(bool enabled, bool show_errors);
    bool apply_minimize_to_tray_setting(bool enabled, bool show_errors);
    /// One screen-reader check, as the 30-second timer makes it.
    void check_screen_reader();
    std::vector<shell::CommandDefinition> command_definitions();
    std::string context_help_text() const;
    std::string where_am_i_text() const;

    /// The reminder check of the 30-second timer and the 10-second monitor.
    void check_due_reminders();
    void deliver_reminder(const AppointmentOccurrence& occurrence);
    const std::vector<ReminderAlertDialog*>& reminder_alerts() const { return reminder_alerts_; }
    std::string time_display_setting() const { return time_display(); }
    DataStore& store() { return store_; }

    // The appointment and task commands: each change is stored at once, the list
    // shows and selects it again, the focus goes back to the list, the phone
    // calendar is republished and the result is shown and spoken.
    void on_new();
    void on_edit();
    void on_third_action();
    void on_duplicate();
    void on_view_details();
    void on_delete();
    void on_import_legacy();
    void on_find();
    void on_find_next();
    void on_find_previous();
    void on_go_to_date();
    void on_move_to_today();
    void on_focus_list();
    void on_next_in_series();
    /// Ctrl+1 to Ctrl+4 in the tasks view: the status key, nothing when it is the stored one.
    void apply_task_status_shortcut(const std::string& status);
    void on_copy_today();
    void on_what_day();
    void on_days_between();
    void on_future_past();
    void on_import_holidays();
    void on_export_whole_text();
    void on_export_day_text();
    void on_export_week_text();
    void on_export_month_text();
    void on_export_tasks_text();
    std::optional<AppointmentOccurrence> selected_occurrence() const;
    std::optional<TaskItem> selected_task() const;
    /// The next instance of the occurrence's series within five years, if any.
    std::optional<AppointmentOccurrence> find_next_occurrence_in_series(
        const AppointmentOccurrence& occurrence) const;
    const SearchNavigationState& search_state() const { return search_state_; }

    void on_export_ics();
    void on_phone_calendar_subscription();
    void publish_phone_calendar(bool manual = false, bool announce_success = false);
    void apply_phone_calendar_settings(
        const std::vector<std::pair<std::string, nlohmann::ordered_json>>& settings,
        bool publish_if_needed = true, bool announce_publish = false);
    void check_phone_calendar_subscription_url(const std::string& url, wxWindow* owner);
    /// Waits for the publishing and link-check threads started so far.
    void join_workers();
    /// Keeps every publish from writing while the lock is held.
    std::unique_lock<std::mutex> hold_publishing() {
        return std::unique_lock<std::mutex>(*publish_lock_);
    }

    bool has_tray_icon() const { return tray_icon_ != nullptr; }
    shell::TrayIcon* tray_icon() const { return tray_icon_.get(); }
    const std::vector<AppointmentOccurrence>& occurrences() const { return occurrences_; }
    const std::vector<TaskItem>& visible_tasks() const { return visible_tasks_; }
    const std::filesystem::path& data_path() const { return data_path_; }
    std::optional<std::uint16_t> instance_port() const;
    TaskFilters task_filters() const;

    wxStaticText* heading = nullptr;
    wxChoice* day_choice = nullptr;
    wxChoice* week_choice = nullptr;
    wxChoice* month_choice = nullptr;
    wxChoice* year_choice = nullptr;
    wxListBox* status_filter = nullptr;
    wxListBox* category_filter = nullptr;
    wxListBox* priority_filter = nullptr;
    wxStaticText* list_label = nullptr;
    RowList* list = nullptr;
    wxStaticText* summary_heading = nullptr;
    std::array<wxStaticText*, 8> summary_lines{};
    wxButton* today_button = nullptr;
    wxButton* new_button = nullptr;
    wxButton* edit_button = nullptr;
    wxButton* third_action_button = nullptr;
    wxButton* details_button = nullptr;
    wxButton* remove_button = nullptr;
    wxStaticText* location_label = nullptr;
    wxRadioButton* day_view = nullptr;
    wxRadioButton* week_view = nullptr;
    wxRadioButton* month_view = nullptr;
    wxRadioButton* tasks_view = nullptr;

  private:
    void build_controls();
    void build_accelerators();
    void bind_events();
    void load_years();
    void load_days(int year, int month, std::optional<int> day = std::nullopt);
    void load_weeks(int year, int month, std::optional<Date> keep = std::nullopt);
    int selected_day_number() const;
    std::optional<Date> selected_week_anchor_date() const;
    void ensure_year_present(int year);
    void notify_pickers_changed();
    void refresh_task_filter_choices();
    void refresh_task_view(bool announce);
    void show_summary(const std::vector<std::string>& lines);
    void update_summary_for_selection();
    void update_button_states();
    void set_list_items(const std::vector<std::string>& items);
    void schedule_announcement(std::unique_ptr<shell::OneShotTimer>& timer,
                               std::chrono::milliseconds delay, std::function<void()> speak);
    void on_day_changed();
    void on_week_changed();
    void on_month_or_year_changed();
    void on_task_filter_changed();
    void on_picker_key(wxKeyEvent& event);
    void on_close(wxCloseEvent& event);
    void minimize_to_tray();
    void ensure_tray_icon();
    void remove_tray_icon();
    void refresh_location_label();
    std::string span_text() const;
    std::string time_display() const;
    std::string week_start() const;
    void run_later(std::function<void()> fn);
    void start_reminder_timer();
    void stop_background_work();
    bool blocking_modal_open() const;
    void show_tool_answer(const std::string& message);
    void export_text(const std::string& title, const std::string& file_name,
                     const std::function<std::string()>& content, const std::string& done);
    TextExportOptions text_export_options() const;
    std::optional<Date> ask_tool_date(const std::string& title, const std::string& prompt);
    void on_list_key_down(wxKeyEvent& event);
    void on_list_char_hook(wxKeyEvent& event);
    /// In a diary open read only, says that `command` cannot be used; true then.
    bool refuse_when_read_only(const std::string& command);
    /// Stores through `change`; a failed save is shown (the list keeps what the
    /// store holds) and gives false, so no success follows.
    bool store_change(const std::function<void()>& change);
    /// A failed save of the data file: the box once, then a few words while it
    /// keeps failing; the change stays in the window, and a close asks first.
    void report_save_failure(const std::string& words, const std::string& reason);
    /// A save of the data file that worked: the next failure is boxed again.
    void report_saved();
    /// Writes the file on a worker, one write at a time; a write asked for while
    /// one runs waits for it, and only the newest of those is written.
    void save_later(PendingWrite write, std::string failure_words);
    /// Says that a change was made once its write has landed (at once when none
    /// waits); a failed write says so instead.
    void report_when_saved(const std::string& message);
    bool confirm_conflicts(const Appointment& appointment,
                           const std::optional<std::string>& exclude_id);
    void finish_appointment_change(const std::optional<Appointment>& saved,
                                   const std::string& message);
    void finish_task_change(const std::string& task_id, const std::string& message);
    void report(const std::string& message);
    void select_appointment(const std::string& appointment_id);
    void select_task(const std::string& task_id);
    void schedule_list_focus();
    void schedule_focus_restore(wxWindow* control);
    struct EditorResult {
        Appointment appointment;
        std::optional<Appointment> advance;
    };
    std::optional<EditorResult> show_editor(const Appointment* appointment,
                                            const Appointment* template_);
    std::optional<TaskItem> show_task_editor(const TaskItem* task);
    void save_new_appointment(const EditorResult& result, const std::string& message);
    void edit_whole_record(const Appointment& stored);
    void edit_one_occurrence(const AppointmentOccurrence& occurrence);
    void change_task_status(const TaskItem& task);
    void apply_task_status(const TaskItem& task, const std::string& status,
                           const std::string& message);
    SearchResults matching_occurrences(const std::string& keyword) const;
    void jump_to_search_index(int index);
    void activate_occurrence(const AppointmentOccurrence& occurrence, bool announce_count);
    void finish_publish(long long generation, bool ok, const std::string& reason, bool manual,
                        bool announce);
    struct LegacyImportOutcome {
        std::vector<Appointment> fresh;
        std::string first_warning;
        std::string read_error;
    };
    void finish_legacy_import(LegacyImportOutcome outcome);
    struct HolidayFetch {
        std::vector<HolidayImportCandidate> candidates;
        std::exception_ptr error;
    };
    void finish_holiday_import(const HolidayRequest& request, HolidayFetch fetched);

    DataStore& store_;
    std::filesystem::path data_path_;
    std::filesystem::path program_path_;
    MainFrameOptions options_;
    shell::Scheduler& scheduler_;
    const Clock& clock_;
    DateFormat date_format_;
    std::unique_ptr<shell::Speaker> speaker_;
    std::vector<AppointmentOccurrence> occurrences_;
    std::vector<TaskItem> visible_tasks_;
    std::vector<std::pair<Date, Date>> week_ranges_;
    std::vector<int> years_;
    std::vector<wxStaticText*> picker_labels_;
    std::unique_ptr<shell::OneShotTimer> day_announce_timer_;
    std::unique_ptr<shell::OneShotTimer> month_announce_timer_;
    std::unique_ptr<shell::OneShotTimer> task_filter_announce_timer_;
    std::unique_ptr<shell::ScreenReaderWatch> screen_reader_watch_;
    shell::SaveReports save_reports_{[this](const std::string& line) { set_status_message(line); },
                                     shell::SaveReports::Scope::File,
                                     [this](const std::string& words) { speak_status(words); }};
    std::unique_ptr<shell::InstanceServer> instance_server_;
    std::unique_ptr<shell::TrayIcon> tray_icon_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::string screen_reader_shutdown_reason_;
    bool return_to_today_on_restore_ = false;
    bool closing_for_exit_ = false;
    bool jaws_shutdown_in_progress_ = false;
    bool exited_ = false;
    ReminderTracker reminder_tracker_;
    std::vector<ReminderAlertDialog*> reminder_alerts_;
    std::unique_ptr<shell::OneShotTimer> reminder_timer_;
    std::unique_ptr<shell::OneShotTimer> reminder_monitor_;
    SearchNavigationState search_state_;
    std::atomic<long long> publish_generation_{0};
    std::shared_ptr<std::mutex> publish_lock_ = std::make_shared<std::mutex>();
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    /// Runs `body` on a thread of its own, after joining the threads that have ended.
    void start_worker(std::function<void()> body);
    std::mutex workers_mutex_;
    std::vector<Worker> workers_;
    bool legacy_import_running_ = false;
    wxWeakRef<wxWindow> legacy_import_focus_;
    // Declared last, so they end first: the reading is left to end alone, the
    // write of the file is waited for.
    shell::BackgroundTask legacy_import_task_{scheduler_, shell::BackgroundTask::OnCancel::Abandon};
    shell::BackgroundTask legacy_save_task_{scheduler_};
    bool later_save_running_ = false;
    std::optional<std::pair<PendingWrite, std::string>> next_later_save_;
    std::string words_when_saved_;
    bool close_when_saved_ = false;
    // Its answer is no timed work: it comes through the toolkit, whatever runs the timers.
    shell::BackgroundTask later_save_task_{shell::ui_scheduler()};
    bool holiday_fetch_running_ = false;
    bool link_check_running_ = false;
    wxWeakRef<wxWindow> holiday_focus_;
    // A web request cannot be stopped: on closing it is left to end alone.
    shell::BackgroundTask holiday_task_{scheduler_, shell::BackgroundTask::OnCancel::Abandon};
};

}  // namespace quilmo::diary
