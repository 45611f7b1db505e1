/*
 * Turns stored appointments and tasks into the texts and rows a view shows, with `today` always
 * handed in by the caller. Nothing is kept between calls, so each function can be called on its
 * own and in whatever order suits. The occurrences that span_occurrences lists are what
 * occurrence_summary describes. On the task side the filter rows supply the texts that
 * filtered_tasks compares and tasks_status repeats, so a change to their wording must keep those
 * in step.
 */
#include "diary/views.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <tuple>

#include "base/text.h"
#include "diary/data_location.h"
#include "diary/dates.h"
#include "diary/recurrence.h"
#include "diary/task_rules.h"

namespace quilmo::diary {

// The set both sorts the years and drops duplicates. Only start dates count: a series that began
// in 2019 adds 2019 but not the years between, and a start date that does not parse adds nothing.
std::vector<int> picker_years(const std::vector<Appointment>& appointments, const Date& today) {
    const int y = year_of(today);
    std::set<int> years;
    // With today in 2025 this gives 2024 to 2030; from 2030 on next year is the later bound, so
    // 2031 gives 2030 to 2032.
    for (int year = y - 1; year <= std::max(y + 1, 2030); ++year) years.insert(year);
    for (const auto& a : appointments)
        if (const auto start = parse_iso_date(a.start_date)) years.insert(year_of(*start));
    return {years.begin(), years.end()};
}

// Row i is day i + 1, as no day is skipped.
std::vector<std::string> day_picker_rows(int year, int month) {
    std::vector<std::string> rows;
    for (int d = 1; d <= days_in_month(year, month); ++d) {
        const Date day = make_date(year, unsigned(month), unsigned(d));
        char dd[16];
        std::snprintf(dd, sizeof dd, "%02d", d);
        rows.push_back(std::string(weekday_name(weekday_index(day))) + " " + dd + " " +
                       month_name(month));
    }
    return rows;
}

std::vector<std::pair<Date, Date>> month_weeks(int year, int month, const std::string& week_start) {
    const auto [first, last] = month_range(year, month);
    std::vector<std::pair<Date, Date>> weeks;
    // Starts from the week holding the 1st, which may begin in the month before, and stops once a
    // week would begin after the last day. May 2026 with Monday weeks gives five pairs, from 27
    // April to 31 May; with Sunday weeks it gives six, from 26 April to 6 June.
    for (Date d = week_range(first, week_start).first; d <= last; d = add_days(d, 7))
        weeks.emplace_back(d, add_days(d, 6));
    return weeks;
}

// The comparison is exact, so "Sunday" with a capital also becomes "monday".
std::string effective_week_start(const std::string& stored) {
    return stored == "sunday" ? "sunday" : "monday";
}

std::string effective_time_display(const std::string& stored) {
    return stored == "12" ? "12" : "24";
}

std::string effective_view_mode(const std::string& stored) {
    for (const char* mode : {"day", "week", "month", "tasks"})
        if (stored == mode) return stored;
    return "day";
}

// Works in three passes: collect one small row per visible day, rank the appointments that have
// rows, then sort the rows by those ranks. The appointment itself is joined in only at the end, so
// the sort moves indexes and dates rather than texts.
std::vector<AppointmentOccurrence> span_occurrences(const std::vector<Appointment>& appointments,
                                                    const Date& first, const Date& last,
                                                    const Date& today) {
    // The days are listed first and sorted by keys made once per appointment: a
    // month of 2,000 daily series is 60,000 rows.
    struct Shown {
        // `day` is the day the row stands on, while `from` and `to` keep the whole instance even
        // where it reaches outside the span.
        Date day, from, to;
        // False sorts before true, which is what puts all-day rows ahead of timed ones.
        bool timed;
        size_t rank;
        size_t appointment;
    };
    std::vector<Shown> shown;
    std::vector<size_t> showing;
    for (size_t i = 0; i < appointments.size(); ++i) {
        const Appointment& a = appointments[i];
        // A grown row count marks an appointment as visible, so only visible ones have their
        // subject lowercased below.
        const size_t before = shown.size();
        for_each_instance(a, first, last, today, [&](const Date& from, const Date& to) {
            // Clips the instance to the span. One from 3 to 6 May in a span of 5 to 11 May makes
            // rows for 5 and 6 May, each still carrying 3 and 6 May as its ends.
            for (Date d = std::max(from, first); d <= std::min(to, last); d = add_days(d, 1))
                shown.push_back({d, from, to, a.time_mode != "all_day", 0, i});
            return true;
        });
        if (shown.size() > before) showing.push_back(i);
    }
    // Ranks by start time and subject; equals keep the stored order.
    std::vector<std::tuple<std::string, std::string, size_t>> keys;
    keys.reserve(showing.size());
    // The index as third element makes every key distinct, so the plain sort keeps stored order
    // for equal times and subjects. Start times compare as text, so they sort by the clock only
    // when zero-padded: "09:00" comes before "10:00", but "9:00" would not.
    for (const size_t i : showing)
        keys.emplace_back(appointments[i].start_time,
                          base::to_lower_unicode(appointments[i].subject), i);
    std::sort(keys.begin(), keys.end());
    std::vector<size_t> rank(appointments.size());
    // Turns the sorted order round: keys for appointments 4, 0, 2 give rank[4] = 0, rank[0] = 1
    // and rank[2] = 2. Appointments without rows stay at 0, which no row reads.
    for (size_t r = 0; r < keys.size(); ++r) rank[std::get<2>(keys[r])] = r;
    for (auto& s : shown) s.rank = rank[s.appointment];
    // Ranks are unique per appointment, so rows tie only when instances of one appointment share a
    // day; the stable sort leaves those in the order they were collected.
    std::stable_sort(shown.begin(), shown.end(), [](const Shown& x, const Shown& y) {
        return std::tie(x.day, x.timed, x.rank) < std::tie(y.day, y.timed, y.rank);
    });
    std::vector<AppointmentOccurrence> out;
    out.reserve(shown.size());
    for (const auto& s : shown) out.push_back({appointments[s.appointment], s.day, s.from, s.to});
    return out;
}

// A spoken count of zero reads "0 appointments", where appointment_count_words says "No
// appointments".
std::string appointments_status(size_t count, const std::string& span_text, bool spoken) {
    const std::string n = std::to_string(count);
    if (!spoken) return n + " appointment(s) shown for " + span_text;
    return (count == 1 ? std::string("1 appointment") : n + " appointments") + " shown for " +
           span_text;
}

std::string appointment_count_words(size_t count) {
    if (count == 0) return "No appointments";
    return count == 1 ? std::string("1 appointment") : std::to_string(count) + " appointments";
}

namespace {

// Cuts at the last slash of either kind, so "C:\docs\plan.pdf" and "/docs/plan.pdf" both give
// "plan.pdf". A path ending in a separator gives an empty name.
std::string file_name_of(const std::string& path) {
    const auto cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

// The notes line says only whether there are notes, unlike task_summary, which prints their text.
// Link, attachment and notes made of blanks alone count as missing.
std::vector<std::string> occurrence_summary(const AppointmentOccurrence& o,
                                            const std::string& time_display) {
    const Appointment& a = o.appointment;
    const std::string link = base::trim(a.meeting_link);
    const std::string attachment = base::trim(a.attachment_path);
    return {"Date: " + date_range_description(o.instance_start_date, o.instance_end_date),
            "Time: " + time_description(a.time_mode, a.start_time, a.end_time, time_display),
            "Subject: " + a.subject,
            "Meeting: " + (link.empty() ? std::string("None") : link),
            "Attachment: " + (attachment.empty() ? std::string("None") : file_name_of(attachment)),
            "Recurrence: " + recurrence_description(a.recurrence),
            "Reminder: " + reminder_description(a.reminder),
            std::string("Notes: ") + (base::trim(a.notes).empty() ? "No notes" : "Notes saved")};
}

// Uses the labels of occurrence_summary in the same order, so a line added or moved there has to
// change here too.
std::vector<std::string> cleared_appointment_summary() {
    return {"Date: none",       "Time: none",       "Subject: none",  "Meeting: none",
            "Attachment: none", "Recurrence: none", "Reminder: none", "Notes: none"};
}

// Duplicates are found by exact text after trimming, but sorting ignores case. " Work ", "work",
// "Work" and "Home" give Home, Work, work: the two spellings stay separate rows, in the order
// first seen.
std::vector<std::string> category_filter_rows(const std::vector<TaskItem>& tasks) {
    std::vector<std::string> categories;
    for (const auto& t : tasks) {
        const std::string c = base::trim(t.category);
        if (!c.empty() && std::find(categories.begin(), categories.end(), c) == categories.end())
            categories.push_back(c);
    }
    std::stable_sort(categories.begin(), categories.end(),
                     [](const std::string& a, const std::string& b) {
                         return base::casefold(a) < base::casefold(b);
                     });
    // Added after sorting so that it stays the first row whatever the categories are called.
    categories.insert(categories.begin(), ALL_CATEGORIES);
    return categories;
}

std::vector<std::string> priority_filter_rows() {
    return {ALL_PRIORITIES, "High", "Medium", "Low"};
}

// A task is kept when it passes all three filters, and the kept tasks stay in their stored order.
std::vector<TaskItem> filtered_tasks(const std::vector<TaskItem>& tasks, const TaskFilters& f,
                                     const Date& today) {
    std::vector<TaskItem> out;
    // Filters hold the labels shown to the user while tasks hold keys, so both labels are
    // translated once before the loop. A label without a key leaves that filter without effect.
    const auto status_key = key_of(task_status_labels(), f.status);
    const auto priority_key = key_of(task_priority_labels(), f.priority);
    for (const auto& t : tasks) {
        // The active filter reads the stored status, while a single status is compared with the
        // one effective_task_status works out for today.
        if (f.status == ACTIVE_STATUSES_FILTER) {
            if (t.status != "not_started" && t.status != "in_progress") continue;
        } else if (f.status != ALL_STATUSES_FILTER && status_key) {
            if (effective_task_status(t, today) != *status_key) continue;
        }
        // Compares trimmed text, matching the rows category_filter_rows makes. A category no task
        // has therefore gives an empty list, where an unknown status or priority label hides
        // nothing.
        if (f.category != ALL_CATEGORIES && base::trim(t.category) != f.category) continue;
        if (f.priority != ALL_PRIORITIES && priority_key && t.priority != *priority_key) continue;
        out.push_back(t);
    }
    return out;
}

namespace {

std::string status_label(const TaskItem& t, const Date& today) {
    return label_of(task_status_labels(), effective_task_status(t, today)).value_or("Not started");
}

std::string priority_label(const TaskItem& t) {
    return label_of(task_priority_labels(), t.priority).value_or("Medium");
}

// Empty when the due date does not parse, which leaves the wording to the caller: "No date" in a
// list row, "No date set" in the summary.
std::optional<std::string> written_due(const TaskItem& t, const DateFormat& format) {
    if (const auto d = parse_iso_date(t.due_date)) return format_written_date(*d, format, true);
    return std::nullopt;
}

}  // namespace

// A row can read "Pay rent, Not started, No date, Home, Medium priority, 40 percent complete"; a
// blank category is left out rather than named.
std::string task_list_label(const TaskItem& t, const DateFormat& format, const Date& today) {
    std::vector<std::string> parts = {t.subject, status_label(t, today),
                                      written_due(t, format).value_or("No date")};
    if (const std::string c = base::trim(t.category); !c.empty()) parts.push_back(c);
    parts.push_back(priority_label(t) + " priority");
    // A stored 130 reads as 100, while zero and negative values drop the part altogether.
    // task_summary clamps the same way but always shows the figure.
    if (const int p = std::clamp(t.percent_complete, 0, 100); p > 0)
        parts.push_back(std::to_string(p) + " percent complete");
    return base::join(parts, ", ");
}

std::vector<std::string> task_summary(const TaskItem& t, const DateFormat& format,
                                      const Date& today) {
    const std::string category = base::trim(t.category);
    const std::string attachment = clean_path_text(t.attachment_path);
    const std::string notes = base::trim(t.notes);
    return {"Task: " + t.subject,
            "Status: " + status_label(t, today),
            "Possible completion date: " + written_due(t, format).value_or("No date set"),
            "Category: " + (category.empty() ? std::string("None") : category),
            "Priority: " + priority_label(t),
            "Percentage complete: " + std::to_string(std::clamp(t.percent_complete, 0, 100)) +
                " percent",
            "Attachment: " + (attachment.empty() ? std::string("None") : file_name_of(attachment)),
            "Notes: " + (notes.empty() ? std::string("No notes") : notes)};
}

// Keeps the labels and order of task_summary, so the two lists must change together.
std::vector<std::string> cleared_task_summary() {
    return {"Task: none",       "Status: none",   "Possible completion date: none",
            "Category: none",   "Priority: none", "Percentage complete: none",
            "Attachment: none", "Notes: none"};
}

std::string task_count_words(size_t count) {
    return count == 1 ? std::string("1 task") : std::to_string(count) + " tasks";
}

// Each filter not at its "all" text adds a part, giving for example "2 tasks shown for category
// Work, priority High". With none set the sentence ends at "shown".
std::string tasks_status(size_t count, const TaskFilters& f) {
    std::vector<std::string> parts;
    if (f.status != ALL_STATUSES_FILTER) parts.push_back("status " + f.status);
    if (f.category != ALL_CATEGORIES) parts.push_back("category " + f.category);
    if (f.priority != ALL_PRIORITIES) parts.push_back("priority " + f.priority);
    if (parts.empty()) return task_count_words(count) + " shown";
    return task_count_words(count) + " shown for " + base::join(parts, ", ");
}

}  // namespace quilmo::diary
