// What the main window's views show, worked out without windows: the pickers'
// rows, the occurrences of a day, week or month in list order, the tasks the
// filters keep with their row texts, the summaries and the status sentences.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "diary/clock.h"
#include "diary/records.h"

namespace quilmo::diary {

inline constexpr const char* ALL_CATEGORIES = "All categories";
inline constexpr const char* ALL_PRIORITIES = "All priorities";

/// Last year to the later of next year and 2030, with each appointment's start year.
std::vector<int> picker_years(const std::vector<Appointment>& appointments, const Date& today);
/// "Wednesday 06 May" for each day of the month.
std::vector<std::string> day_picker_rows(int year, int month);
/// The weeks that overlap the month under the week start.
std::vector<std::pair<Date, Date>> month_weeks(int year, int month, const std::string& week_start);
/// `monday` or `sunday`; anything else counts as `monday`.
std::string effective_week_start(const std::string& stored);
/// `12` or `24`; anything else counts as `24`.
std::string effective_time_display(const std::string& stored);
/// A stored view outside the four counts as `day`.
std::string effective_view_mode(const std::string& stored);

/// Every occurrence of the span, by day, all-day first, start time, subject.
std::vector<AppointmentOccurrence> span_occurrences(const std::vector<Appointment>& appointments,
                                                    const Date& first, const Date& last,
                                                    const Date& today);
/// "<N> appointment(s) shown for <span>" (the status line) or, spoken,
/// "1 appointment"/"<N> appointments" with the same ending.
std::string appointments_status(size_t count, const std::string& span_text, bool spoken);
/// "No appointments", "1 appointment" or "<N> appointments".
std::string appointment_count_words(size_t count);
/// The eight summary lines of an occurrence.
std::vector<std::string> occurrence_summary(const AppointmentOccurrence& occurrence,
                                            const std::string& time_display);
std::vector<std::string> cleared_appointment_summary();

struct TaskFilters {
    std::string status = ALL_STATUSES_FILTER;
    std::string category = ALL_CATEGORIES;
    std::string priority = ALL_PRIORITIES;
};
/// "All categories" and the distinct trimmed categories in case-blind order.
std::vector<std::string> category_filter_rows(const std::vector<TaskItem>& tasks);
std::vector<std::string> priority_filter_rows();
std::vector<TaskItem> filtered_tasks(const std::vector<TaskItem>& tasks, const TaskFilters& filters,
                                     const Date& today);
std::string task_list_label(const TaskItem& task, const DateFormat& format, const Date& today);
std::vector<std::string> task_summary(const TaskItem& task, const DateFormat& format,
                                      const Date& today);
std::vector<std::string> cleared_task_summary();
/// "1 task" or "<N> tasks".
std::string task_count_words(size_t count);
/// The status line: the count, then " shown for " and the filters not at their first row.
std::string tasks_status(size_t count, const TaskFilters& filters);

}  // namespace quilmo::diary
