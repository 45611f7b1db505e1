// The diary's plain-text reports: the whole diary, a day, week or month of
// occurrences, and the task list, each ending with its last line and one line
// end (written to the file with CR LF).
#pragma once

#include <string>
#include <vector>

#include "diary/records.h"

namespace quilmo::diary {

struct TextExportOptions {
    std::string time_display = "24";
    DateFormat date_format;
    Date today;
};

/// The occurrences of every appointment within [start, end]: by day, all-day
/// first, then by start time and subject.
std::vector<AppointmentOccurrence> occurrences_for_range(
    const std::vector<Appointment>& appointments, const Date& start, const Date& end,
    const Date& today);

std::string text_export_content(const std::vector<Appointment>& appointments,
                                const TextExportOptions& options);
std::string period_text_export_content(const std::string& title,
                                       const std::string& range_description,
                                       const std::vector<Appointment>& appointments,
                                       const Date& start, const Date& end,
                                       const TextExportOptions& options);
std::string tasks_text_export_content(const std::vector<TaskItem>& tasks,
                                      const TextExportOptions& options);

/// The text with LF line ends as the file holds it: CR LF.
std::string text_export_file_bytes(const std::string& text);

}  // namespace quilmo::diary
