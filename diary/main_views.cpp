// The main window's views: the day, week and month pickers, the list and its summary,
// the task view and its filters.
#include "diary/main_frame.h"

#include "diary/main_frame_parts.h"

namespace quilmo::diary {

namespace {

// How long a date picker must rest before its count is spoken. Each change starts the wait anew,
// so running through ten days with the arrow keys gives one count at the end and not ten.
constexpr std::chrono::milliseconds PICKER_ANNOUNCE_DELAY{500};

constexpr std::chrono::milliseconds TASK_FILTER_ANNOUNCE_DELAY{350};

// No selection gives an empty string, which task_filters takes as "keep the default".
std::string selection_text(const wxListBox* list) {
    const int at = list->GetSelection();
    return at == wxNOT_FOUND ? std::string() : list->GetString(unsigned(at)).utf8_string();
}

}  // namespace

// The view buttons themselves hold the mode; there is no second copy to keep in step. Day is also
// the answer when none of them is set.
std::string MainFrame::view_mode() const {
    if (tasks_view->GetValue()) return "tasks";
    if (month_view->GetValue()) return "month";
    if (week_view->GetValue()) return "week";
    return "day";
}

// Switches buttons, pickers, labels and list to the view and stores it if it differs from the
// stored one. The mode from effective_view_mode, not the requested text, is what is compared and
// saved.
void MainFrame::set_view_mode(const std::string& requested, bool announce) {
    const std::string mode = effective_view_mode(requested);
    day_view->SetValue(mode == "day");
    week_view->SetValue(mode == "week");
    month_view->SetValue(mode == "month");
    tasks_view->SetValue(mode == "tasks");
    const bool tasks = mode == "tasks";
    // Noted before anything is hidden, so that the check further down can tell whether the focused
    // control has gone from the screen.
    wxWindow* focus = FindFocus();
    // shown, controls and picker_labels_ are matched by index and must keep the same order and
    // length. In week view the first four flags are false, true, true, true: the day picker goes,
    // while week, month and year stay.
    const bool shown[] = {mode == "day", mode == "week", !tasks, !tasks, tasks, tasks, tasks};
    wxWindow* controls[] = {day_choice,    week_choice,     month_choice,   year_choice,
                            status_filter, category_filter, priority_filter};
    // Hidden, not greyed: a list greyed while hidden was still told to the screen
    // reader as unavailable once shown again, and its rows were not read.
    for (size_t i = 0; i < 7; ++i) {
        controls[i]->Show(shown[i]);
        picker_labels_[i]->Show(shown[i]);
    }
    today_button->Show(!tasks);
    struct Texts {
        const char* label;
        const char* name;
    };
    const Texts texts =
        mode == "week"
            ? Texts{"Appointments in selected week (Alt+L)", "Appointments in selected week"}
        : mode == "month"
            ? Texts{"Appointments in selected month (Alt+L)", "Appointments in selected month"}
        : tasks ? Texts{"Tasks (Alt+L)", "Tasks"}
                : Texts{"Appointments on selected day (Alt+L)", "Appointments on selected day"};
    list_label->SetLabel(texts.label);
    platform::set_accessible_name(list, texts.name);
    summary_heading->SetLabelText(tasks ? "Task summary" : "Appointment summary");
    third_action_button->SetLabel(tasks ? "Change &status" : "D&uplicate");
    platform::set_accessible_name(third_action_button, tasks ? "Change status" : "Duplicate");
    Layout();
    // The list sits in a panel with its own layout, which needs arranging after the frame's.
    if (auto* panel = list->GetParent()) panel->Layout();
    // A key that hid the focused picker must not leave the keyboard nowhere.
    if (focus && !focus->IsShownOnScreen() && IsShown()) focus_primary_filter();
    if (store_.settings().view_mode != mode) {
        // The whole file is written: at a real life's size that is longer than a
        // view may take to come.
        try {
            save_later(store_.change_settings({{"view_mode", mode}}),
                       "The view could not be saved.");
        } catch (const DataReadOnlyError&) {
            // A diary open read only keeps the view for this session.
        } catch (const DataSaveError& error) {
            report_save_failure("The view could not be saved.", error.what());
        }
    }
    // Runs even when the mode has not changed, since the options and a reloaded store count on it
    // to fill the list from new data.
    refresh_list(announce);
}

// Runs one write at a time on a task, with a single place for the next one. If week is being
// written and month, then tasks, are chosen, the tasks write replaces the month one. Nothing is
// lost by that, as the write is of the whole file.
void MainFrame::save_later(PendingWrite write, std::string failure_words) {
    if (later_save_running_) {
        next_later_save_.emplace(std::move(write), std::move(failure_words));
        return;
    }
    later_save_running_ = true;
    // The first function does the write and returns the error's text, with an empty string for
    // success. The second receives that text and does the reporting.
    later_save_task_.run(
        [write](const shell::TaskContext&) -> std::string {
            try {
                write.run();
                return {};
            } catch (const DataSaveError& error) {
                return error.what();
            }
        },
        [this, words = std::move(failure_words)](std::string failure) {
            // Cleared before the next write is started: save_later would otherwise take it for a
            // running one and put it back in the queue, where nothing would start it.
            later_save_running_ = false;
            if (failure.empty()) {
                report_saved();
            } else {
                report_save_failure(words, failure);
                // The waiting words belong to a save that worked, so a failure drops them.
                words_when_saved_.clear();
            }
            // The place is emptied before the call, so that a new request can use it. The return
            // leaves the waiting words and the waiting close to the last write of the chain.
            if (auto next = std::exchange(next_later_save_, std::nullopt)) {
                save_later(std::move(next->first), std::move(next->second));
                return;
            }
            if (!words_when_saved_.empty()) report(std::exchange(words_when_saved_, {}));
            // Close() goes through on_close with all its tests. The flag is cleared first, so a
            // close refused there is not tried again after some later save.
            if (std::exchange(close_when_saved_, false)) Close();
        });
}

// Holds the message until the running write has ended. There is room for one: a second message
// replaces the first. With no write running it is reported at once.
void MainFrame::report_when_saved(const std::string& message) {
    if (later_save_running_)
        words_when_saved_ = message;
    else
        report(message);
}

// The choice has to agree with the table in set_view_mode: each control returned here is one that
// is shown in its mode, so focus does not land on a hidden one.
wxWindow* MainFrame::primary_filter_control() const {
    const std::string mode = view_mode();
    if (mode == "tasks") return status_filter;
    if (mode == "month") return month_choice;
    if (mode == "week") return week_choice;
    return day_choice;
}

void MainFrame::focus_primary_filter() { primary_filter_control()->SetFocus(); }

void MainFrame::refresh_location_label() {
    location_label->SetLabelText(wx("Data location: " + data_path_.parent_path().string()));
    // Wrapped anew after every change of text, because Wrap puts its line breaks into the label
    // and SetLabelText replaces them.
    location_label->Wrap(940);
    Layout();
}

std::string MainFrame::time_display() const {
    return effective_time_display(store_.settings().time_display);
}

std::string MainFrame::week_start() const {
    return effective_week_start(store_.settings().week_start);
}

// Fills the year, month, day and week pickers and puts them all on today, whatever was chosen
// before. Row i of year_choice stands for years_[i], which selected_date relies on.
void MainFrame::load_years() {
    const Date today = clock_.today();
    years_ = picker_years(store_.appointments(), today);
    year_choice->Clear();
    for (int y : years_) year_choice->Append(std::to_string(y));
    // Rows count from 0 and months from 1, so March is row 2.
    month_choice->SetSelection(month_of(today) - 1);
    load_days(year_of(today), month_of(today), day_of(today));
    load_weeks(year_of(today), month_of(today), today);
    for (size_t i = 0; i < years_.size(); ++i)
        if (years_[i] == year_of(today)) year_choice->SetSelection(int(i));
}

void MainFrame::load_days(int year, int month, std::optional<int> day) {
    // Read before Clear(), which loses the selection.
    const int keep = day ? *day : selected_day_number();
    day_choice->Clear();
    for (const auto& row : day_picker_rows(year, month)) day_choice->Append(wx(row));
    // Going from the 31st to a month of 30 days gives min(31, 30) - 1, row 29, which is the 30th.
    day_choice->SetSelection(std::min(keep, days_in_month(year, month)) - 1);
}

void MainFrame::load_weeks(int year, int month, std::optional<Date> keep) {
    // Without a date to keep, the first day of the week now selected is used. It has to be read
    // before week_ranges_ is replaced, since it is looked up there.
    const std::optional<Date> wanted = keep ? keep : selected_week_anchor_date();
    week_ranges_ = month_weeks(year, month, week_start());
    week_choice->Clear();
    // Both ends of a range count as inside. If no range holds the wanted date, row 0 stays marked.
    int marked = 0;
    for (size_t i = 0; i < week_ranges_.size(); ++i) {
        week_choice->Append(wx(week_range_label(week_ranges_[i].first, week_ranges_[i].second)));
        if (wanted && *wanted >= week_ranges_[i].first && *wanted <= week_ranges_[i].second)
            marked = int(i);
    }
    week_choice->SetSelection(marked);
}

// Row 0 is day 1. With nothing selected the answer is 1 too, so callers get a day that exists in
// every month.
int MainFrame::selected_day_number() const {
    const int row = day_choice->GetSelection();
    return row == wxNOT_FOUND ? 1 : row + 1;
}

std::optional<Date> MainFrame::selected_week_anchor_date() const {
    const int row = week_choice->GetSelection();
    if (row == wxNOT_FOUND || size_t(row) >= week_ranges_.size()) return std::nullopt;
    return week_ranges_[size_t(row)].first;
}

// In week view the answer is the first day of the selected week, not the day picker's day. If the
// month or year has no valid selection, it is today.
Date MainFrame::selected_date() const {
    const int month = month_choice->GetSelection();
    const int year_row = year_choice->GetSelection();
    if (month == wxNOT_FOUND || year_row == wxNOT_FOUND || size_t(year_row) >= years_.size())
        return clock_.today();
    if (view_mode() == "week")
        if (const auto anchor = selected_week_anchor_date()) return *anchor;
    const int year = years_[size_t(year_row)];
    // The day is cut to the month's length, as the day picker may still hold rows of a longer
    // month: day 31 with February 2023 gives the 28th.
    return make_date(year, unsigned(month + 1),
                     unsigned(std::min(selected_day_number(), days_in_month(year, month + 1))));
}

// Without a usable row, the week around the selected date is worked out instead.
std::pair<Date, Date> MainFrame::selected_week_range() const {
    const int row = week_choice->GetSelection();
    if (row != wxNOT_FOUND && size_t(row) < week_ranges_.size()) return week_ranges_[size_t(row)];
    return week_range(selected_date(), week_start());
}

// Rows and years_ have to stay in the same order, so the picker is refilled after the sort. The
// selection is put back by its text, since its row may move: with 2024 alone in row 0, adding 2023
// pushes it to row 1.
void MainFrame::ensure_year_present(int year) {
    if (std::find(years_.begin(), years_.end(), year) != years_.end()) return;
    years_.push_back(year);
    std::sort(years_.begin(), years_.end());
    const wxString kept = year_choice->GetStringSelection();
    year_choice->Clear();
    for (int y : years_) year_choice->Append(std::to_string(y));
    if (!kept.empty()) year_choice->SetStringSelection(kept);
}

// Moves all four pickers to the day but leaves the list as it was, so callers follow with
// refresh_list. The year is added first, as a year without a row could not be selected.
void MainFrame::set_selected_date(const Date& day) {
    ensure_year_present(year_of(day));
    for (size_t i = 0; i < years_.size(); ++i)
        if (years_[i] == year_of(day)) year_choice->SetSelection(int(i));
    month_choice->SetSelection(month_of(day) - 1);
    load_days(year_of(day), month_of(day), day_of(day));
    load_weeks(year_of(day), month_of(day), day);
    day_choice->SetSelection(day_of(day) - 1);
    // Setting a selection from code sends no event in wxWidgets, so the change is announced by
    // hand.
    notify_pickers_changed();
}

// Update() repaints at once what Refresh() marked, so the new value is already on screen when
// accessibility clients are told of the change.
void MainFrame::notify_pickers_changed() {
    for (wxWindow* picker :
         {static_cast<wxWindow*>(year_choice), static_cast<wxWindow*>(month_choice),
          static_cast<wxWindow*>(week_choice), static_cast<wxWindow*>(day_choice)}) {
        picker->Refresh();
        picker->Update();
        platform::notify_value_changed(picker);
    }
}

std::string MainFrame::span_text() const {
    const std::string mode = view_mode();
    const Date day = selected_date();
    if (mode == "month")
        return std::string(month_name(month_of(day))) + " " + std::to_string(year_of(day));
    if (mode == "week") {
        const auto [first, last] = selected_week_range();
        return week_range_label(first, last);
    }
    return friendly_date(day);
}

// Equal rows leave the control untouched, so a refresh that brings nothing new does not reload it.
void MainFrame::set_list_items(const std::vector<std::string>& items) {
    if (items == list->rows()) return;
    list->set_rows(items);
}

// Rebuilds the list for the span on view and selects its first row. Row i of the list is
// occurrences_[i], or visible_tasks_[i] in the task view, and later selections are looked up that
// way, so list and vector must be renewed together.
void MainFrame::refresh_list(bool announce, bool interrupt_announce) {
    if (view_mode() == "tasks") {
        refresh_task_view(announce);
        return;
    }
    const std::string mode = view_mode();
    const Date day = selected_date();
    // Day view uses this one-day span as it is; month and week replace both ends.
    Date first = day, last = day;
    if (mode == "month") std::tie(first, last) = month_range(year_of(day), month_of(day));
    if (mode == "week") std::tie(first, last) = selected_week_range();
    occurrences_ = span_occurrences(store_.appointments(), first, last, clock_.today());
    std::vector<std::string> rows;
    for (const auto& o : occurrences_) rows.push_back(occurrence_label(o, time_display()));
    set_list_items(rows);
    if (!occurrences_.empty()) {
        list->select(0);
        show_summary(occurrence_summary(occurrences_[0], time_display()));
    } else {
        show_summary(cleared_appointment_summary());
    }
    update_button_states();
    const std::string span = span_text();
    // The two calls differ in the last argument alone: false gives the status bar's form, true the
    // spoken one.
    set_status_message(appointments_status(occurrences_.size(), span, false));
    if (announce)
        speaker_->say(appointments_status(occurrences_.size(), span, true), interrupt_announce);
}

// Stops at the shorter of the two lists. Labels past the given lines keep their old text, so a
// summary has to bring a line for each label, the cleared ones included.
void MainFrame::show_summary(const std::vector<std::string>& lines) {
    for (size_t i = 0; i < summary_lines.size() && i < lines.size(); ++i) {
        summary_lines[i]->SetLabelText(wx(lines[i]));
        summary_lines[i]->Wrap(280);
    }
    Layout();
}

// Looks the selected row up in the vector that belongs to the view. No row, or one past the end,
// shows the cleared summary.
void MainFrame::update_summary_for_selection() {
    const int row = list->selected();
    if (view_mode() == "tasks") {
        if (row != wxNOT_FOUND && size_t(row) < visible_tasks_.size())
            show_summary(task_summary(visible_tasks_[size_t(row)], date_format_, clock_.today()));
        else
            show_summary(cleared_task_summary());
    } else if (row != wxNOT_FOUND && size_t(row) < occurrences_.size()) {
        show_summary(occurrence_summary(occurrences_[size_t(row)], time_display()));
    } else {
        show_summary(cleared_appointment_summary());
    }
    update_button_states();
}

// The buttons that act on an entry need a selected row and something behind it; a new entry can be
// made in any state.
void MainFrame::update_button_states() {
    const int row = list->selected();
    const bool selection =
        row != wxNOT_FOUND &&
        (view_mode() == "tasks" ? size_t(row) < visible_tasks_.size() : !occurrences_.empty());
    new_button->Enable(true);
    for (wxButton* b : {edit_button, third_action_button, details_button, remove_button})
        b->Enable(selection);
}

TaskFilters MainFrame::task_filters() const {
    TaskFilters f;
    if (const auto s = selection_text(status_filter); !s.empty()) f.status = s;
    if (const auto c = selection_text(category_filter); !c.empty()) f.category = c;
    if (const auto p = selection_text(priority_filter); !p.empty()) f.priority = p;
    return f;
}

void MainFrame::refresh_task_filter_choices() {
    // A list is refilled only when its rows change: refilled under the arrow keys,
    // it dropped the row a screen reader was about to read, and no row was heard.
    const TaskFilters before = task_filters();
    const std::vector<std::string> categories = category_filter_rows(store_.tasks());
    std::vector<std::string> shown;
    for (unsigned i = 0; i < category_filter->GetCount(); ++i)
        shown.push_back(category_filter->GetString(i).utf8_string());
    if (shown != categories) {
        wxArrayString rows;
        for (const auto& c : categories) rows.Add(wx(c));
        category_filter->Set(rows);
    }
    const std::pair<wxListBox*, std::string> filters[] = {{status_filter, before.status},
                                                          {category_filter, before.category},
                                                          {priority_filter, before.priority}};
    // The choice is put back by text and not by row: a new category sorted in above "Work" moves
    // its row, but not its name. A filter with nothing selected yet gets the default from
    // TaskFilters by the same step.
    for (const auto& [filter, label] : filters)
        if (selection_text(filter) != label) select_string(filter, label);
}

void MainFrame::refresh_task_view(bool announce) {
    if (status_filter->GetSelection() == wxNOT_FOUND) {
        // First use: the stored filter, when it is one of the rows.
        select_string(status_filter, store_.settings().task_status_filter);
    }
    // Comes before task_filters(), so that the filters are read from the refilled lists.
    refresh_task_filter_choices();
    const TaskFilters filters = task_filters();
    visible_tasks_ = filtered_tasks(store_.tasks(), filters, clock_.today());
    std::vector<std::string> rows;
    for (const auto& t : visible_tasks_)
        rows.push_back(task_list_label(t, date_format_, clock_.today()));
    set_list_items(rows);
    if (!visible_tasks_.empty()) {
        list->select(0);
        show_summary(task_summary(visible_tasks_[0], date_format_, clock_.today()));
    } else {
        show_summary(cleared_task_summary());
    }
    update_button_states();
    set_status_message(tasks_status(visible_tasks_.size(), filters));
    if (announce) {
        // The count is fixed now and spoken after the delay. A further filter change replaces the
        // timer, so only the last count is heard.
        const std::string count = task_count_words(visible_tasks_.size());
        schedule_announcement(task_filter_announce_timer_, TASK_FILTER_ANNOUNCE_DELAY,
                              [this, count] { speak_status(count); });
    }
}

// Puts a new timer in place of the old one, so at most one announcement per timer is waiting. The
// timer is passed by reference because the member itself must be replaced: on_close stops these
// members so that none speaks after the close.
void MainFrame::schedule_announcement(std::unique_ptr<shell::OneShotTimer>& timer,
                                      std::chrono::milliseconds delay,
                                      std::function<void()> speak) {
    if (timer) timer->stop();
    timer = scheduler_.make_timer(std::move(speak));
    if (timer) timer->start(delay);
}

void MainFrame::on_day_changed() {
    refresh_list(false);
    if (view_mode() == "day")
        schedule_announcement(day_announce_timer_, PICKER_ANNOUNCE_DELAY, [this] {
            // The view is asked for again when the timer fires, because the user may have gone to
            // tasks or month meanwhile. The count is also read then, and so is that of the list as
            // it stands.
            const std::string mode = view_mode();
            if (mode == "day" || mode == "week")
                speak_status(appointment_count_words(occurrences_.size()));
        });
}

void MainFrame::on_week_changed() {
    refresh_list(false);
    // Uses the same timer as the day picker, so a day count still waiting is replaced and the two
    // are not both spoken.
    if (view_mode() == "week")
        schedule_announcement(day_announce_timer_, PICKER_ANNOUNCE_DELAY, [this] {
            const std::string mode = view_mode();
            if (mode == "day" || mode == "week")
                speak_status(appointment_count_words(occurrences_.size()));
        });
}

void MainFrame::on_month_or_year_changed() {
    const int month = month_choice->GetSelection();
    const int year_row = year_choice->GetSelection();
    if (month != wxNOT_FOUND && year_row != wxNOT_FOUND) {
        const int year = years_[size_t(year_row)];
        // Has to be read before week_ranges_ is replaced below, as it is the first day of a range
        // in the old list.
        const auto anchor = selected_week_anchor_date();
        // Given no day, load_days keeps the selected day number and cuts it to the new month's
        // length.
        load_days(year, month + 1);
        // The row that holds the first day of the week chosen before, else the first.
        week_ranges_ = month_weeks(year, month + 1, week_start());
        week_choice->Clear();
        int marked = 0;
        for (size_t i = 0; i < week_ranges_.size(); ++i) {
            week_choice->Append(
                wx(week_range_label(week_ranges_[i].first, week_ranges_[i].second)));
            // With a week from 26 February to 3 March chosen, a March row for that same week stays
            // marked. In June no row holds 26 February, so row 0 is taken.
            if (anchor && *anchor >= week_ranges_[i].first && *anchor <= week_ranges_[i].second)
                marked = int(i);
        }
        week_choice->SetSelection(marked);
    }
    refresh_list(false);
    // The count is spoken only while the month picker has the focus; a change made in the year
    // picker renews the list silently.
    if (view_mode() == "month" && month_choice->HasFocus())
        schedule_announcement(month_announce_timer_, PICKER_ANNOUNCE_DELAY, [this] {
            if (view_mode() == "month") speak_status(appointment_count_words(occurrences_.size()));
        });
}

// Of the three filters only the status is stored; category and priority last no longer than the
// window. No selection is stored as ALL_STATUSES_FILTER. In a diary opened read only the filter
// still works, just without being kept.
void MainFrame::on_task_filter_changed() {
    const std::string status = selection_text(status_filter);
    try {
        store_.update_settings(
            {{"task_status_filter", status.empty() ? ALL_STATUSES_FILTER : status}});
        report_saved();
    } catch (const DataReadOnlyError&) {
    } catch (const DataSaveError& error) {
        report_save_failure("The task filter could not be saved.", error.what());
    }
    if (view_mode() == "tasks") refresh_list(true);
}

void MainFrame::set_status_message(const std::string& text) { SetStatusText(wx(text)); }

// The false asks the speaker not to interrupt, so a status waits for speech already under way.
void MainFrame::speak_status(const std::string& text) { speaker_->say(text, false); }

}  // namespace quilmo::diary
