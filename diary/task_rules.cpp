/*
 * Derives what follows from a task's stored data: a bounded percentage, the status to show, the
 * next due day, the moved reminder, and the calendar appointments that stand for the task. The
 * functions keep no changing state; the current day and time stamps come in as arguments, and
 * results are returned as new values. Unrecognized input mostly falls back to a default and is not
 * reported. Both kinds of appointment start from one shared base that ties them to the task by its
 * id.
 */
#include "diary/task_rules.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "base/uuid.h"
#include "diary/dates.h"

namespace quilmo::diary {

// Accepts loosely typed JSON: 72.9 gives 72, "+45" gives 45 and "150" gives 100. Text that is not
// a whole number, such as "4.5", gives 0, as do null, arrays and objects.
int clamp_percentage_complete(const nlohmann::ordered_json& value) {
    long long number = 0;
    if (value.is_number_integer()) {
        number = value.get<long long>();
    } else if (value.is_number_float()) {
        const double d = value.get<double>();
        // Converting a double that does not fit the integer type is undefined behaviour, so it is
        // limited first, and infinity or NaN becomes 0.
        number = std::isfinite(d) ? (long long)std::trunc(std::clamp(d, -1e12, 1e12)) : 0;
    } else if (value.is_boolean()) {
        number = value.get<bool>() ? 1 : 0;
    } else if (value.is_string()) {
        const std::string text = base::python_strip(value.get<std::string>());
        std::string_view digits = text;
        if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
        // The limit of 12 digits keeps std::stoll within range, so it cannot throw; longer text
        // counts as 0.
        if (!digits.empty() && digits.size() <= 12 &&
            digits.find_first_not_of("0123456789") == std::string_view::npos)
            number = std::stoll(text);
    }
    return int(std::clamp<long long>(number, 0, 100));
}

std::string task_due_subject(const TaskItem& task) { return "Task due: " + task.subject; }
std::string task_reminder_subject(const TaskItem& task) { return "Task reminder: " + task.subject; }

// Offers Past due, which the editable list lacks because that status is worked out from the date.
const std::vector<std::string>& task_status_filter_choices() {
    static const std::vector<std::string> c = {ALL_STATUSES_FILTER, ACTIVE_STATUSES_FILTER,
                                               "Not started",       "In progress",
                                               "Waiting",           "Completed",
                                               "Past due"};
    return c;
}

const std::vector<std::string>& editable_task_status_labels() {
    static const std::vector<std::string> c = {"Not started", "In progress", "Waiting",
                                               "Completed"};
    return c;
}

const std::vector<std::string>& task_recurrence_choices() {
    static const std::vector<std::string> c = {"Does not repeat", "Daily", "Weekly", "Monthly",
                                               "Yearly"};
    return c;
}

// Exact keys are returned at once, then older or visible wordings are compared without regard to
// case, so "Both" gives "speech_sound". Anything else becomes "speech", so callers always get one
// of the three keys.
std::string normalize_reminder_method(std::string_view value) {
    const std::string text = base::python_strip(value);
    if (text == "speech" || text == "sound" || text == "speech_sound") return text;
    const std::string lower = base::to_lower_unicode(text);
    for (const char* s : {"speak a message", "message", "speech"})
        if (lower == s) return "speech";
    for (const char* s : {"play a sound", "sound"})
        if (lower == s) return "sound";
    for (const char* s :
         {"speak a message and play a sound", "message and sound", "speech and sound", "both"})
        if (lower == s) return "speech_sound";
    return "speech";
}

// Completed is tested first, so a finished task never turns past due. The comparison is strict: a
// task due on 10 March keeps its status that day and is past due from the 11th.
std::string effective_task_status(const TaskItem& task, const Date& reference_day) {
    if (task.status == "completed") return "completed";
    if (const auto due = parse_iso_date(task.due_date); due && *due < reference_day)
        return "past_due";
    if (has_key(task_status_labels(), task.status)) return task.status;
    return "not_started";
}

// An interval of 1 has its own wording: weekly gives "Repeats weekly" with 1 and "Repeats every 2
// weeks" with 2.
std::string task_recurrence_description(const TaskRecurrence& recurrence) {
    static const std::vector<std::pair<std::string, std::pair<const char*, const char*>>> words = {
        {"daily", {"daily", "days"}},
        {"weekly", {"weekly", "weeks"}},
        {"monthly", {"monthly", "months"}},
        {"yearly", {"yearly", "years"}}};
    const int n = std::max(1, recurrence.interval);
    for (const auto& [pattern, w] : words)
        if (pattern == recurrence.pattern)
            return n == 1 ? std::string("Repeats ") + w.first
                          : "Repeats every " + std::to_string(n) + " " + w.second;
    return "Does not repeat";
}

// A pattern that does not repeat returns the same day, so a loop that steps forward must check the
// pattern first.
Date next_task_due_day(const Date& day, const TaskRecurrence& recurrence) {
    const int n = std::max(1, recurrence.interval);
    if (recurrence.pattern == "daily") return add_days(day, n);
    // The long long factor keeps a large interval from overflowing int.
    if (recurrence.pattern == "weekly") return add_days(day, 7LL * n);
    if (recurrence.pattern == "monthly") return add_months(day, n);
    if (recurrence.pattern == "yearly") return add_years(day, n);
    return day;
}

// Keeps the distance between reminder and due day: due on the 10th with a reminder on the 8th,
// moved to the 17th, reminds on the 15th. A reminder that is off or lacks a usable date or time
// comes back as a default one.
TaskReminderSettings shift_task_reminder(const TaskReminderSettings& reminder,
                                         const Date& old_due_day, const Date& new_due_day) {
    const auto when = parse_iso_date(reminder.reminder_date);
    if (!reminder.enabled || reminder.reminder_date.empty() || reminder.reminder_time.empty() ||
        !when)
        return {};
    TaskReminderSettings out = reminder;
    out.reminder_date = iso_date(add_days(new_due_day, days_between(old_due_day, *when)));
    out.enabled = true;
    return out;
}

namespace {

// Passing the old id and creation stamp rebuilds an existing appointment; without them it gets a
// new id and the current stamp.
Appointment mirror_base(const TaskItem& task, const std::string& now_stamp,
                        std::optional<std::string> appointment_id,
                        std::optional<std::string> created_at) {
    Appointment a;
    a.appointment_id = appointment_id ? *appointment_id : base::random_uuid();
    a.linked_task_id = task.task_id;
    a.suppress_conflict_warnings = true;
    a.attachment_path = task.attachment_path;
    a.notes = task.notes;
    a.created_at = created_at ? *created_at : now_stamp;
    a.updated_at = now_stamp;
    return a;
}

}  // namespace

// The due date is copied unchecked, so the task should have one before this is called.
Appointment create_task_due_appointment(const TaskItem& task, const std::string& now_stamp,
                                        std::optional<std::string> appointment_id,
                                        std::optional<std::string> created_at) {
    Appointment a = mirror_base(task, now_stamp, std::move(appointment_id), std::move(created_at));
    a.start_date = task.due_date;
    a.end_date = task.due_date;
    a.time_mode = "all_day";
    a.subject = task_due_subject(task);
    a.linked_task_kind = "due";
    return a;
}

Appointment create_task_reminder_appointment(const TaskItem& task, const std::string& now_stamp,
                                             std::optional<std::string> appointment_id,
                                             std::optional<std::string> created_at) {
    Appointment a = mirror_base(task, now_stamp, std::move(appointment_id), std::move(created_at));
    const auto& r = task.reminder;
    a.start_date = r.reminder_date;
    a.end_date = r.reminder_date;
    a.time_mode = "specific";
    a.start_time = r.reminder_time;
    const int start = time_minutes(r.reminder_time).value_or(0);
    // The appointment lasts one minute: 14:30 ends at 14:31. For 23:59 the sum is 1440, which
    // wraps to 00:00, and the end date then moves to the next day.
    a.end_time = hhmm((start + 1) % (24 * 60));
    if (start + 1 == 24 * 60)
        if (const auto day = parse_iso_date(r.reminder_date))
            if (const auto next = shift_days(*day, 1)) a.end_date = iso_date(*next);
    a.subject = task_reminder_subject(task);
    a.linked_task_kind = "reminder";
    a.reminder.enabled = true;
    // The appointment itself starts at the reminder time, so no lead time is added.
    a.reminder.minutes_before = 0;
    a.reminder.method = r.method;
    a.reminder.message = r.message;
    a.reminder.sound_path = r.sound_path;
    return a;
}

}  // namespace quilmo::diary
