/*
 * Turns appointments and tasks into numbered plain-text reports, each held as one string with LF
 * line ends. A report gathers its lines in a vector, a title and a count followed by one block per
 * entry closed by an empty line, and a shared join makes the final text. The whole-diary report
 * lists stored appointments as they are, while the period report first expands them into
 * occurrences, so a repeating one can appear several times. Turning the line ends into CR LF is a
 * separate last step on the finished text.
 */
#include "diary/text_exports.h"

#include <algorithm>

#include "base/text.h"
#include "diary/data_location.h"
#include "diary/dates.h"
#include "diary/recurrence.h"
#include "diary/task_rules.h"

namespace quilmo::diary {

namespace {

// Notes of nothing but white space add no heading. Trimming comes before splitting, so blank lines
// inside the notes stay while those around them go.
void add_notes(std::vector<std::string>& lines, const std::string& notes) {
    const std::string trimmed = base::trim(notes);
    if (trimmed.empty()) return;
    lines.push_back("Notes:");
    for (const std::string& line : base::split_lines(trimmed)) lines.push_back(line);
}

// The part of an entry that both appointment reports share; the caller has already written the
// number, subject and dates. Link and attachment lines appear only when something is left after
// trimming. The closing empty line separates this entry from the next.
void add_appointment_lines(std::vector<std::string>& lines, const Appointment& a,
                           const TextExportOptions& options) {
    lines.push_back("Time: " +
                    time_description(a.time_mode, a.start_time, a.end_time, options.time_display));
    if (const std::string link = base::trim(a.meeting_link); !link.empty())
        lines.push_back("Meeting link: " + link);
    if (const std::string path = base::trim(a.attachment_path); !path.empty())
        lines.push_back("Attachment: " + path);
    lines.push_back("Recurrence: " + recurrence_description(a.recurrence));
    lines.push_back("Reminder: " + reminder_description(a.reminder));
    add_notes(lines, a.notes);
    lines.emplace_back();
}

// Stripping the end removes the empty line after the last entry, then one line end is put back:
// "A", "B" and "" become "A\nB\n".
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) text += '\n';
        text += lines[i];
    }
    return base::python_rstrip(text) + '\n';
}

// A key missing from the table gives the fallback instead of an error, so a task with the priority
// "urgent" is written as "Medium".
std::string label_or(const LabelTable& table, const std::string& key, const char* fallback) {
    for (const auto& [k, label] : table)
        if (k == key) return label;
    return fallback;
}

}  // namespace

std::vector<AppointmentOccurrence> occurrences_for_range(
    const std::vector<Appointment>& appointments, const Date& start, const Date& end,
    const Date& today) {
    std::vector<AppointmentOccurrence> out;
    for (const Appointment& a : appointments)
        for (auto& o : expand_occurrences(a, start, end, today)) out.push_back(std::move(o));
    // Start times compare as text, which is right for zero-padded 24-hour times: "09:00" comes
    // before "14:30". An empty start time sorts ahead of both, and lower-casing keeps capitals
    // from deciding the order of subjects.
    const auto key = [](const AppointmentOccurrence& o) {
        const Appointment& a = o.appointment;
        return std::tuple(o.occurrence_date, a.time_mode == "all_day" ? 0 : 1, a.start_time,
                          base::to_lower_unicode(a.subject));
    };
    // Stable, so occurrences with equal keys keep the order in which the appointments were given.
    std::stable_sort(out.begin(), out.end(),
                     [&](const auto& x, const auto& y) { return key(x) < key(y); });
    return out;
}

std::string text_export_content(const std::vector<Appointment>& appointments,
                                const TextExportOptions& options) {
    // Sorts a copy, as the caller's list is const and keeps its own order.
    std::vector<Appointment> ordered = appointments;
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& x, const auto& y) {
        return appointment_sort_key(x) < appointment_sort_key(y);
    });
    std::vector<std::string> lines = {"QuilmoDiary export",
                                      "Appointments: " + std::to_string(ordered.size()), ""};
    for (size_t i = 0; i < ordered.size(); ++i) {
        const Appointment& a = ordered[i];
        lines.push_back(std::to_string(i + 1) + ". " + a.subject);
        lines.push_back("Start date: " + friendly_date(a.start_day()));
        lines.push_back("End date: " + friendly_date(a.end_day()));
        add_appointment_lines(lines, a, options);
    }
    return joined(lines);
}

std::string period_text_export_content(const std::string& title,
                                       const std::string& range_description,
                                       const std::vector<Appointment>& appointments,
                                       const Date& start, const Date& end,
                                       const TextExportOptions& options) {
    const auto occurrences = occurrences_for_range(appointments, start, end, options.today);
    std::vector<std::string> lines = {title, "Range: " + range_description,
                                      "Appointments: " + std::to_string(occurrences.size()), ""};
    for (size_t i = 0; i < occurrences.size(); ++i) {
        const AppointmentOccurrence& o = occurrences[i];
        lines.push_back(std::to_string(i + 1) + ". " + o.appointment.subject);
        // Uses the span of the whole instance, not the day the row is sorted by, so a conference
        // from 30 April to 1 May shows both dates in a May report.
        lines.push_back("Date: " +
                        date_range_description(o.instance_start_date, o.instance_end_date));
        add_appointment_lines(lines, o.appointment, options);
    }
    return joined(lines);
}

std::string tasks_text_export_content(const std::vector<TaskItem>& tasks,
                                      const TextExportOptions& options) {
    std::vector<std::string> lines = {"QuilmoDiary tasks export",
                                      "Tasks: " + std::to_string(tasks.size()), ""};
    for (size_t i = 0; i < tasks.size(); ++i) {
        const TaskItem& t = tasks[i];
        lines.push_back(std::to_string(i + 1) + ". " + t.subject);
        // The status is worked out against the options' today rather than read from the record, so
        // an unfinished task can read "Past due" without having been changed.
        lines.push_back("Status: " + label_or(task_status_labels(),
                                              effective_task_status(t, options.today),
                                              "Not started"));
        const auto due = t.due_day();
        lines.push_back("Possible completion date: " +
                        (due ? format_written_date(*due, options.date_format, true)
                             : std::string("No date set")));
        lines.push_back("Repeats: " + task_recurrence_description(t.recurrence));
        lines.push_back("Category: " + (t.category.empty() ? std::string("None") : t.category));
        lines.push_back("Priority: " + label_or(task_priority_labels(), t.priority, "Medium"));
        // Clamped for the text only: 140 is written as 100 and -5 as 0, while the task keeps its
        // value.
        lines.push_back("Percentage complete: " +
                        std::to_string(std::clamp(t.percent_complete, 0, 100)) + " percent");
        // Unlike an appointment, a task always gets its attachment line, with "None" when the
        // cleaned path is empty.
        const std::string path = clean_path_text(t.attachment_path);
        lines.push_back("Attachment: " + (path.empty() ? std::string("None") : path));
        lines.push_back("Reminder: " + task_reminder_description(t.reminder, options.date_format,
                                                                 options.time_display));
        add_notes(lines, t.notes);
        lines.emplace_back();
    }
    return joined(lines);
}

// Expects text with LF line ends and must be applied once: a CR LF already present would become CR
// CR LF.
std::string text_export_file_bytes(const std::string& text) {
    return base::replace_all(text, "\n", "\r\n");
}

}  // namespace quilmo::diary
