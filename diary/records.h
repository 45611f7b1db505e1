// The diary's value records, the fixed tables that turn stored keys into the
// words the user hears, and how each record is read from and written to the
// data file.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "diary/clock.h"

namespace quilmo::diary {

/// Stored key and its label, in the order lists show them.
using LabelTable = std::vector<std::pair<std::string, std::string>>;

const LabelTable& time_mode_labels();
const LabelTable& appointment_repeat_labels();
const LabelTable& end_mode_labels();
const LabelTable& reminder_method_labels();
const LabelTable& task_status_labels();
const LabelTable& task_priority_labels();
const LabelTable& task_repeat_labels();
const LabelTable& week_start_labels();
const LabelTable& holiday_kind_labels();

/// The label of `key`, or nothing when the table has no such key.
std::optional<std::string> label_of(const LabelTable& table, std::string_view key);
/// The key whose label is `label`, or nothing.
std::optional<std::string> key_of(const LabelTable& table, std::string_view label);
bool has_key(const LabelTable& table, std::string_view key);
/// The labels in order, for a choice.
std::vector<std::string> labels_of(const LabelTable& table);
/// The row of `key`; 0 (the first) for a key the table does not have.
int index_of_key(const LabelTable& table, std::string_view key);

inline constexpr const char* ACTIVE_STATUSES_FILTER = "Not started and in progress";
inline constexpr const char* ALL_STATUSES_FILTER = "All statuses";

struct RecurrenceRule {
    std::string pattern = "none";
    int interval = 1;
    std::string end_mode = "never";
    int count = 1;
    std::string until;
    std::string monthly_mode = "same_date";
    int monthly_weekday = -1;
    int monthly_weekday_position = 0;
    friend bool operator==(const RecurrenceRule&, const RecurrenceRule&) = default;
};

struct ReminderSettings {
    bool enabled = false;
    int minutes_before = 15;
    std::string method = "speech";
    std::string message;
    std::string sound_path;
    friend bool operator==(const ReminderSettings&, const ReminderSettings&) = default;
};

struct TaskReminderSettings {
    bool enabled = false;
    std::string reminder_date;
    std::string reminder_time;
    std::string method = "speech";
    std::string message;
    std::string sound_path;
    friend bool operator==(const TaskReminderSettings&, const TaskReminderSettings&) = default;
};

struct TaskRecurrence {
    std::string pattern = "none";
    int interval = 1;
    friend bool operator==(const TaskRecurrence&, const TaskRecurrence&) = default;
};

struct AppSettings {
    bool minimize_to_tray = false;
    std::string view_mode = "day";
    std::string time_display = "24";
    std::string week_start = "monday";
    std::string task_status_filter = ALL_STATUSES_FILTER;
    std::string default_reminder_method = "speech";
    std::string default_reminder_sound;
    bool phone_calendar_enabled = false;
    std::string phone_calendar_path;
    bool phone_calendar_include_notes = false;
    bool phone_calendar_include_meeting_links = false;
    bool phone_calendar_include_attachment_paths = false;
    std::string phone_calendar_last_published_at;
    std::string phone_calendar_subscription_url;
    std::string calendar_timezone = "Europe/London";
    std::string last_holiday_country = "GB";
    /// Members stored with another JSON type than the field's (a time_display of
    /// 36): their JSON text, written back as it was until the field is set.
    std::map<std::string, std::string> stored_as;
    friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

/// The names of the settings fields, in their order.
const std::vector<std::string>& settings_field_names();

struct Appointment {
    std::string appointment_id;
    std::string start_date;
    std::string end_date;
    std::string time_mode = "all_day";
    std::string start_time;
    std::string end_time;
    std::string subject;
    std::string linked_task_id;
    std::string linked_task_kind;
    bool suppress_conflict_warnings = false;
    std::string meeting_link;
    std::string attachment_path;
    std::string notes;
    std::vector<std::string> excluded_dates;
    RecurrenceRule recurrence;
    ReminderSettings reminder;
    std::string created_at;
    std::string updated_at;
    friend bool operator==(const Appointment&, const Appointment&) = default;

    /// The stored dates; a text that is not an ISO date throws std::invalid_argument.
    Date start_day() const;
    Date end_day() const;
};

struct AppointmentOccurrence {
    Appointment appointment;
    Date occurrence_date;
    Date instance_start_date;
    Date instance_end_date;
};

struct TaskItem {
    std::string task_id;
    std::string subject;
    std::string due_date;
    std::string status = "not_started";
    std::string category;
    std::string priority = "medium";
    int percent_complete = 0;
    std::string attachment_path;
    TaskReminderSettings reminder;
    TaskRecurrence recurrence;
    std::string generated_next_task_id;
    std::string notes;
    std::string created_at;
    std::string updated_at;
    friend bool operator==(const TaskItem&, const TaskItem&) = default;

    /// Nothing when there is no due date; a text that is not an ISO date throws.
    std::optional<Date> due_day() const;
};

struct HolidayImportCandidate {
    std::string name;
    std::string holiday_date;
    std::string kind;
    std::string country_code;
    std::vector<std::string> raw_types;

    Date day() const;
    std::string kind_label() const;
    std::string display_label() const;
};

struct DateFormat {
    std::string label;
    std::string example;
    std::string pattern;
    bool month_first() const { return pattern.rfind("%m", 0) == 0; }
    friend bool operator==(const DateFormat&, const DateFormat&) = default;
};

const DateFormat& us_date_format();
const DateFormat& day_first_date_format();
/// By a locale name: US for names beginning en_us or naming the United States.
const DateFormat& date_format_for_locale(std::string_view locale_name);
/// The date format of the user's time locale (LC_ALL, LC_TIME, then LANG).
const DateFormat& detect_date_format();

struct DuplicateOption {
    std::string label;
    std::string mode;
    int amount = 0;
};

struct SearchRequest {
    std::string keyword;
    std::string scope = "all";
};

/// A data file the diary cannot take: its content is left as it is.
struct DataFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// Readers take `now_stamp` for the stamps a stored record lacks; they throw
/// DataFileError for what makes the whole file unreadable.
Appointment appointment_from_dict(const nlohmann::ordered_json& object,
                                  const std::string& now_stamp);
TaskItem task_from_dict(const nlohmann::ordered_json& object, const std::string& now_stamp,
                        const std::function<std::string()>& new_id);
AppSettings settings_from_dict(const nlohmann::ordered_json& object);

nlohmann::ordered_json to_dict(const Appointment& appointment);
nlohmann::ordered_json to_dict(const TaskItem& task);
nlohmann::ordered_json to_dict(const AppSettings& settings);

/// Sets one settings field from a JSON value (text, flag); false for no such field.
bool set_setting(AppSettings& settings, std::string_view name, const nlohmann::ordered_json& value);

/// The text form of the data file and its pointer file: indent 2, ASCII with
/// lower-case escapes, CR LF, no final line end.
std::string diary_json_text(const nlohmann::ordered_json& value);

}  // namespace quilmo::diary
