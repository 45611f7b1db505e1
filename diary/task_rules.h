// What gives tasks their meaning: normalised percentages and reminder methods,
// the status a task shows, the task windows' choice lists, repeat words and the
// next due day, and the two appointments that mirror a task in the calendar.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "diary/clock.h"
#include "diary/records.h"

namespace quilmo::diary {

int clamp_percentage_complete(const nlohmann::ordered_json& value);
std::string task_due_subject(const TaskItem& task);
std::string task_reminder_subject(const TaskItem& task);
const std::vector<std::string>& task_status_filter_choices();
const std::vector<std::string>& editable_task_status_labels();
const std::vector<std::string>& task_recurrence_choices();
std::string normalize_reminder_method(std::string_view value);
std::string effective_task_status(const TaskItem& task, const Date& reference_day);
std::string task_recurrence_description(const TaskRecurrence& recurrence);
Date next_task_due_day(const Date& day, const TaskRecurrence& recurrence);
TaskReminderSettings shift_task_reminder(const TaskReminderSettings& reminder,
                                         const Date& old_due_day, const Date& new_due_day);
Appointment create_task_due_appointment(const TaskItem& task, const std::string& now_stamp,
                                        std::optional<std::string> appointment_id = std::nullopt,
                                        std::optional<std::string> created_at = std::nullopt);
Appointment create_task_reminder_appointment(
    const TaskItem& task, const std::string& now_stamp,
    std::optional<std::string> appointment_id = std::nullopt,
    std::optional<std::string> created_at = std::nullopt);

}  // namespace quilmo::diary
