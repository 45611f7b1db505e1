// The main window's background work: the reminder timer and its deliveries, the
// workers, the calendar export and the phone calendar's publish.
#include "diary/main_frame.h"

#include "diary/main_frame_parts.h"

namespace quilmo::diary {

namespace {

const char* const LINK_CHECK_RUNNING = "Still checking the calendar link";

}  // namespace

void MainFrame::start_reminder_timer() {
    // Two beats: the 10-second one keeps a reminder within seconds of its minute,
    // the fired set keeps the two from delivering twice.
    const auto beat = [this](std::unique_ptr<shell::OneShotTimer>& timer,
                             shell::Milliseconds every) {
        // The timer fires once, so its callback starts it again. It captures the unique_ptr by
        // reference, which works because beat is given members of the window; a local timer would
        // leave the reference dangling.
        timer = scheduler_.make_timer([this, &timer, every] {
            check_due_reminders();
            // The check runs before the restart, so a slow check puts the next beat off instead of
            // letting beats pile up. Once exited_ is set the chain ends here.
            if (timer && !exited_) timer->start(every);
        });
        if (timer) timer->start(every);
    };
    beat(reminder_timer_, std::chrono::seconds(30));
    beat(reminder_monitor_, std::chrono::seconds(10));
}

// Runs in both on_close and exit_application, so each step has to bear being repeated. The join
// comes last and waits for every worker to return: a publish or link check still under way holds
// up the exit until it is done.
void MainFrame::stop_background_work() {
    if (reminder_timer_) reminder_timer_->stop();
    if (reminder_monitor_) reminder_monitor_->stop();
    // An import's write already under way still ends on disk; nothing more is reported.
    legacy_import_task_.cancel();
    legacy_save_task_.cancel();
    instance_server_.reset();
    join_workers();
}

void MainFrame::join_workers() {
    std::vector<Worker> threads;
    {
        // The list is swapped out under the lock and joined outside it, so the mutex is not held
        // for as long as the slowest worker takes.
        std::lock_guard<std::mutex> lock(workers_mutex_);
        threads.swap(workers_);
    }
    for (auto& w : threads)
        if (w.thread.joinable()) w.thread.join();
}

// The body runs on its own thread and must keep its exceptions inside: one that leaves a
// std::thread's function ends the whole program. It must not touch the window's controls either;
// results go back through the scheduler, as the publish and the link check do.
void MainFrame::start_worker(std::function<void()> body) {
    std::lock_guard<std::mutex> lock(workers_mutex_);
    // Each publish made a thread that was joined only at exit: a diary in the tray
    // all day grew by a stack per change. Those past their last step go now; the
    // join waits for a thread's exit alone.
    std::erase_if(workers_, [](Worker& w) {
        if (!w.done->load()) return false;
        w.thread.join();
        return true;
    });
    // Shared between the thread and its Worker entry, because entries move when the vector grows
    // or erases. The flag is set after body returns, which is what lets the clean-up above join
    // without a long wait.
    auto done = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back({std::thread([body = std::move(body), done] {
                            body();
                            done->store(true);
                        }),
                        done});
}

// Looks for a modal dialog that is not a reminder alert. Alerts are passed over, since otherwise
// one left unanswered would hold back the reminders after it.
bool MainFrame::blocking_modal_open() const {
    for (wxWindow* w : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<wxDialog*>(w);
        if (!dialog || !dialog->IsModal()) continue;
        const bool alert = std::find(reminder_alerts_.begin(), reminder_alerts_.end(), dialog) !=
                           reminder_alerts_.end();
        if (!alert) return true;
    }
    return false;
}

void MainFrame::check_due_reminders() {
    if (exited_ || closing_for_exit_) return;
    // Held back while a dialog is up; it comes at the first check after, if still due.
    if (blocking_modal_open()) return;
    // Taken after the dialog test and not before it: a reminder taken while a dialog held it back
    // would count as fired without having been delivered.
    const auto due = reminder_tracker_.take_due(store_.appointments(), clock_now_utc(clock_),
                                                clock_.today(), system_zone_name());
    for (const auto& occurrence : due) deliver_reminder(occurrence);
}

// The method text picks the form: "sound" plays, "speech" opens an alert, "speech_sound" does
// both, and any other value leaves just the status bar line. A linked task's reminder is cleared
// afterwards in all these cases.
void MainFrame::deliver_reminder(const AppointmentOccurrence& occurrence) {
    const Appointment& a = occurrence.appointment;
    const std::string method = a.reminder.method;
    if (method == "sound" || method == "speech_sound") {
        const std::string path = clean_path_text(a.reminder.sound_path);
        // As the system's own call does, a missing or unplayable file gives the default sound.
        bool played = !path.empty() && platform::play_sound_async(path);
        if (!played) played = platform::play_sound_async(platform::default_alert_sound());
        if (!played) speak_status("Reminder sound could not be played");
    }
    if (method == "speech" || method == "speech_sound") {
        // A message of nothing but blanks counts as none: with the subject "Dentist" the alert
        // then says "Reminder for Dentist".
        const std::string message = base::trim(a.reminder.message).empty()
                                        ? "Reminder for " + a.subject
                                        : base::trim(a.reminder.message);
        // reminder_alerts_ holds plain pointers for on_close and blocking_modal_open to use. The
        // callback takes the alert out of the list when it goes, so that neither meets a dangling
        // pointer.
        auto* alert = new ReminderAlertDialog(
            this, occurrence, message,
            [this](ReminderAlertDialog* gone) { std::erase(reminder_alerts_, gone); });
        reminder_alerts_.push_back(alert);
    }
    set_status_message("Reminder: " + a.subject);
    if (a.linked_task_kind == "reminder" && !a.linked_task_id.empty()) {
        // Stays false when the save fails, and then neither the list nor the phone calendar is
        // renewed.
        bool changed = false;
        try {
            changed = store_.clear_task_reminder(a.linked_task_id);
        } catch (const DataReadOnlyError&) {
            changed = true;  // gone for this session
        } catch (const DataSaveError& error) {
            set_status_message(std::string("The task's reminder could not be saved: ") +
                               error.what());
        }
        if (changed) {
            refresh_list(false);
            publish_phone_calendar();
        }
    }
}

void MainFrame::on_export_ics() {
    shell::FileRequest request;
    request.title = "Export whole diary as ICS";
    request.file_name = "QuilmoDiary Export.ics";
    request.wildcard = "ICS files (*.ics)|*.ics";
    const auto path = shell::prompts().choose_save_file(this, request);
    // A cancelled file dialog ends the export without a message.
    if (!path) return;
    IcsOptions options;
    options.timezone = store_.settings().calendar_timezone;
    // Starts as a failure and is replaced by the write's result or the exception's text, so the
    // one test below covers both ways to fail.
    shell::SaveResult saved = shell::SaveResult::failure(*path, "");
    try {
        saved = shell::write_data_file(
            *path, ics_export_content(store_.appointments(), options, clock_now_utc(clock_)),
            shell::unbounded_file());
    } catch (const std::exception& error) {
        saved = shell::SaveResult::failure(*path, error.what());
    }
    if (!saved) {
        show_diary_error(this, "The diary could not be exported as ICS.\n\n" + saved.reason());
        set_status_message("Diary could not be exported as ICS");
        speak_status("Diary could not be exported as ICS");
        return;
    }
    set_status_message("Diary exported as ICS");
    speak_status("Diary exported as ICS");
}

void MainFrame::on_phone_calendar_subscription() {
    if (refuse_when_read_only("Phone calendar subscription")) return;
    PhoneCalendarSubscriptionDialog dialog(this);
    dialog.ShowModal();
}

// Stores the settings, then compares them before and after to decide on a publish. A failed save
// returns before the comparison, so nothing is published from settings that were not kept.
void MainFrame::apply_phone_calendar_settings(
    const std::vector<std::pair<std::string, Json>>& settings, bool publish_if_needed,
    bool announce_publish) {
    const Json before = to_dict(store_.settings());
    try {
        store_.update_settings(settings);
        report_saved();
    } catch (const DataSaveError& error) {
        report_save_failure("The phone calendar settings could not be saved.", error.what());
        return;
    }
    const Json after = to_dict(store_.settings());
    bool changed = false;
    // A change to one of these keys calls for a publish. If phone_calendar_include_notes goes from
    // false to true while the calendar is enabled, the file is published; saving the same value
    // again publishes nothing. Turning the calendar off is a change too, but the test for enabled
    // then stops the publish.
    for (const char* key :
         {"phone_calendar_enabled", "phone_calendar_path", "phone_calendar_include_notes",
          "phone_calendar_include_meeting_links", "phone_calendar_include_attachment_paths",
          "phone_calendar_subscription_url"})
        changed = changed || before[key] != after[key];
    if (publish_if_needed && changed && store_.settings().phone_calendar_enabled)
        publish_phone_calendar(false, announce_publish);
}

// Everything the file needs is gathered here on the caller's thread, and a worker then builds and
// writes it. manual marks a publish the user asked for: only then is a disabled calendar or a
// missing path told, while an automatic one returns silently.
void MainFrame::publish_phone_calendar(bool manual, bool announce_success) {
    const AppSettings& s = store_.settings();
    if (!s.phone_calendar_enabled) {
        if (manual) {
            set_status_message("Phone calendar is not enabled");
            speak_status("Phone calendar is not enabled");
        }
        return;
    }
    const auto path = clean_location_path(s.phone_calendar_path);
    if (!path) {
        if (manual) {
            set_status_message("Phone calendar file path is not set");
            speak_status("Phone calendar file path is not set");
        }
        return;
    }
    // Each publish takes the next number, and the highest one is the current one. The worker and
    // finish_publish both compare against it to drop results that have been overtaken.
    const long long generation = ++publish_generation_;
    IcsOptions options;
    options.include_notes = s.phone_calendar_include_notes;
    options.include_meeting_links = s.phone_calendar_include_meeting_links;
    options.include_attachment_paths = s.phone_calendar_include_attachment_paths;
    options.timezone = s.calendar_timezone;
    // The worker gets its own copy, since the store may change while the text is being built.
    std::vector<Appointment> copy = store_.appointments();
    const UtcSeconds now = clock_now_utc(clock_);
    // alive is tested only in the posted callback, where the window may already be gone. The raw
    // pointers to scheduler_ and publish_generation_ have no such test: they hold because
    // join_workers ends the worker first.
    std::weak_ptr<bool> alive = alive_;
    shell::Scheduler* scheduler = &scheduler_;
    std::shared_ptr<std::mutex> lock = publish_lock_;
    std::atomic<long long>* latest = &publish_generation_;
    start_worker([=, this, copy = std::move(copy), target = *path] {
        bool ok = true;
        std::string reason;
        try {
            const std::string text = ics_export_content(copy, options, now);
            // The text is built before the lock is taken, so that only the writes wait for each
            // other. Two workers must not write the same target at once.
            std::lock_guard<std::mutex> writing(*lock);
            // A newer publish has the last word: this one writes nothing.
            if (generation != latest->load()) return;
            // This error code is not looked at: the result of the write below decides whether the
            // publish succeeded.
            std::error_code made;
            if (target.has_parent_path())
                std::filesystem::create_directories(target.parent_path(), made);
            if (const shell::SaveResult saved =
                    shell::write_data_file(target, text, shell::unbounded_file());
                !saved) {
                ok = false;
                reason = saved.reason();
            }
        } catch (const std::exception& error) {
            ok = false;
            reason = error.what();
        }
        scheduler->post([this, alive, generation, ok, reason, manual, announce_success] {
            if (alive.lock()) finish_publish(generation, ok, reason, manual, announce_success);
        });
    });
}

void MainFrame::finish_publish(long long generation, bool ok, const std::string& reason,
                               bool manual, bool announce) {
    // Tested again, because a newer publish may have started between this one's write and its
    // report.
    if (generation != publish_generation_.load()) return;
    if (ok) {
        try {
            // Goes straight to the store and not through apply_phone_calendar_settings; the stamp
            // is not among the keys that start a publish there, so a publish does not lead to
            // another.
            store_.update_settings({{"phone_calendar_last_published_at", clock_.stamp()}});
        } catch (const DataSaveError&) {
            // The calendar is out; only its time stamp is not kept.
        }
        set_status_message("Phone calendar published");
        if (manual || announce) speak_status("Phone calendar published.");
        return;
    }
    // A failure is spoken even for an automatic publish, but the box with the reason comes only
    // when the user asked for it.
    set_status_message("Phone calendar could not be updated.");
    speak_status("Phone calendar could not be updated.");
    if (manual) show_diary_error(this, "Phone calendar could not be updated.\n\n" + reason);
}

void MainFrame::check_phone_calendar_subscription_url(const std::string& url_text,
                                                      wxWindow* owner) {
    const std::string url = clean_url_text(url_text);
    if (url.empty()) {
        set_status_message("No subscription URL to check");
        speak_status("No subscription URL to check");
        return;
    }
    // One check at a time: presses on a slow server each gave a verdict and a box.
    if (link_check_running_) {
        set_status_message(LINK_CHECK_RUNNING);
        speak_status(LINK_CHECK_RUNNING);
        return;
    }
    link_check_running_ = true;
    std::weak_ptr<bool> alive = alive_;
    shell::Scheduler* scheduler = &scheduler_;
    // A slow server may answer after the owner has been closed. The weak reference is then null
    // and the main window becomes the parent of the message.
    wxWeakRef<wxWindow> owner_ref(owner);
    start_worker([this, alive, scheduler, url, owner_ref] {
        const LinkCheckResult result = check_subscription_link(url);
        scheduler->post([this, alive, result, owner_ref] {
            if (!alive.lock()) return;
            // Cleared before the result is shown, so a message left open does not hold back the
            // next check.
            link_check_running_ = false;
            const std::string said =
                result.calendar ? "Calendar link checked." : "Calendar link may not work.";
            set_status_message(said);
            speak_status(said);
            wxWindow* parent = owner_ref.get() ? owner_ref.get() : static_cast<wxWindow*>(this);
            show_read_only_message(parent, result.text);
        });
    });
}

}  // namespace quilmo::diary
