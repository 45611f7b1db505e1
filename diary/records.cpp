/*
 * Turns appointments, tasks and settings into ordered JSON and back, and keeps the tables of
 * stored keys and display labels. Loading starts from a record's default field values and lets the
 * members found in the JSON overwrite them; small readers share the work and throw DataFileError
 * on a shape they refuse. Some members are read strictly, others are converted to text or truth
 * values the way Python would do it. Dates stay as text in the records and are parsed only when a
 * day is asked for. Settings also remember values of an unexpected type, so that saving writes
 * them back as they were.
 */
#include "diary/records.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "base/dates.h"
#include "base/json.h"
#include "base/text.h"
#include "diary/dates.h"
#include "diary/task_rules.h"

namespace quilmo::diary {

using Json = nlohmann::ordered_json;

// Keys are what the records store and labels are what is shown. The order of rows matters, because
// index_of_key returns a row's position and falls back to row 0.
const LabelTable& time_mode_labels() {
    static const LabelTable t = {{"all_day", "All day"},
                                 {"specific", "Specific time"},
                                 {"morning", "Morning"},
                                 {"afternoon", "Afternoon"},
                                 {"evening", "Evening"}};
    return t;
}
const LabelTable& appointment_repeat_labels() {
    static const LabelTable t = {{"none", "Does not repeat"},
                                 {"daily", "Daily"},
                                 {"weekly", "Weekly"},
                                 {"monthly", "Monthly"},
                                 {"yearly", "Yearly"}};
    return t;
}
// The first row, "never", is also what index_of_key gives for an end mode it does not know.
const LabelTable& end_mode_labels() {
    static const LabelTable t = {{"never", "No end date"},
                                 {"count", "Ends after number of occurrences"},
                                 {"until", "Ends on date"}};
    return t;
}
const LabelTable& reminder_method_labels() {
    static const LabelTable t = {{"speech", "Speak a message"},
                                 {"sound", "Play a sound"},
                                 {"speech_sound", "Speak a message and play a sound"}};
    return t;
}
const LabelTable& task_status_labels() {
    static const LabelTable t = {{"not_started", "Not started"},
                                 {"in_progress", "In progress"},
                                 {"waiting", "Waiting"},
                                 {"completed", "Completed"},
                                 {"past_due", "Past due"}};
    return t;
}
const LabelTable& task_priority_labels() {
    static const LabelTable t = {{"high", "High"}, {"medium", "Medium"}, {"low", "Low"}};
    return t;
}
// Tasks share the appointments' table, so a pattern added there is at once accepted by
// task_from_dict as well.
const LabelTable& task_repeat_labels() { return appointment_repeat_labels(); }
const LabelTable& week_start_labels() {
    static const LabelTable t = {{"monday", "Monday"}, {"sunday", "Sunday"}};
    return t;
}
const LabelTable& holiday_kind_labels() {
    static const LabelTable t = {{"public", "Public holiday"},
                                 {"religious", "Religious holiday"},
                                 {"non_public", "Non-public holiday"}};
    return t;
}

// Walks the table from the top, so with a repeated key the first row wins. An unknown key gives
// nullopt, which lets callers choose their own fallback.
std::optional<std::string> label_of(const LabelTable& table, std::string_view key) {
    for (const auto& [k, label] : table)
        if (k == key) return label;
    return std::nullopt;
}

// The reverse lookup needs labels to be unique within a table: of two equal labels only the first
// key could ever be found.
std::optional<std::string> key_of(const LabelTable& table, std::string_view label) {
    for (const auto& [key, l] : table)
        if (l == label) return key;
    return std::nullopt;
}

bool has_key(const LabelTable& table, std::string_view key) {
    return label_of(table, key).has_value();
}

// Keeps table order, so position i here is the same row as index i from index_of_key.
std::vector<std::string> labels_of(const LabelTable& table) {
    std::vector<std::string> out;
    for (const auto& [key, label] : table) out.push_back(label);
    return out;
}

// Returns 0 for an unknown key, which cannot be told apart from a match on the first row. Call
// has_key first where that difference matters.
int index_of_key(const LabelTable& table, std::string_view key) {
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].first == key) return int(i);
    return 0;
}

// Parses the text on every call. Loading does not check dates, so a malformed start_date from a
// data file first shows up here, as std::invalid_argument.
Date Appointment::start_day() const {
    if (auto d = parse_iso_date(start_date)) return *d;
    throw std::invalid_argument("Invalid date: " + start_date);
}

Date Appointment::end_day() const {
    if (auto d = parse_iso_date(end_date)) return *d;
    throw std::invalid_argument("Invalid date: " + end_date);
}

// Empty text means the task has no due date and gives nullopt. Text that is present but is not an
// ISO date throws instead, so callers must be ready for both.
std::optional<Date> TaskItem::due_day() const {
    if (due_date.empty()) return std::nullopt;
    if (auto d = parse_iso_date(due_date)) return *d;
    throw std::invalid_argument("Invalid date: " + due_date);
}

Date HolidayImportCandidate::day() const {
    if (auto d = parse_iso_date(holiday_date)) return *d;
    throw std::invalid_argument("Invalid date: " + holiday_date);
}

// A kind missing from the table is shown as a non-public holiday instead of failing.
std::string HolidayImportCandidate::kind_label() const {
    return label_of(holiday_kind_labels(), kind).value_or("Non-public holiday");
}

// Throws when holiday_date cannot be parsed, because it goes through day().
std::string HolidayImportCandidate::display_label() const {
    return name + ", " + friendly_date(day()) + ", " + kind_label();
}

const DateFormat& us_date_format() {
    static const DateFormat f{"Month/Day/Year", "MM/DD/YYYY", "%m/%d/%Y"};
    return f;
}

const DateFormat& day_first_date_format() {
    static const DateFormat f{"Day/Month/Year", "DD/MM/YYYY", "%d/%m/%Y"};
    return f;
}

// Compares in lower case: "en_US.UTF-8" matches by its prefix and "English_United States.1252" by
// the words inside it. Every other name, an empty one included, gets the day-first format.
const DateFormat& date_format_for_locale(std::string_view locale_name) {
    const std::string lower = base::to_lower_ascii(locale_name);
    if (lower.rfind("en_us", 0) == 0 || lower.find("united states") != std::string::npos)
        return us_date_format();
    return day_first_date_format();
}

// Asks for the locale on each call and caches nothing here.
const DateFormat& detect_date_format() { return date_format_for_locale(base::user_locale_name()); }

// The names settings_from_dict accepts. Keep this list in step with set_setting and the settings'
// to_dict: a name missing here makes a file holding it unreadable, while a name present only here
// is accepted and then dropped.
const std::vector<std::string>& settings_field_names() {
    static const std::vector<std::string> names = {"minimize_to_tray",
                                                   "view_mode",
                                                   "time_display",
                                                   "week_start",
                                                   "task_status_filter",
                                                   "default_reminder_method",
                                                   "default_reminder_sound",
                                                   "phone_calendar_enabled",
                                                   "phone_calendar_path",
                                                   "phone_calendar_include_notes",
                                                   "phone_calendar_include_meeting_links",
                                                   "phone_calendar_include_attachment_paths",
                                                   "phone_calendar_last_published_at",
                                                   "phone_calendar_subscription_url",
                                                   "calendar_timezone",
                                                   "last_holiday_country"};
    return names;
}

namespace {

// Python's truth value of a stored value.
bool truthy(const Json& v) {
    if (v.is_null()) return false;
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number_integer()) return v.get<long long>() != 0;
    if (v.is_number_float()) return v.get<double>() != 0.0;
    if (v.is_string()) return !v.get<std::string>().empty();
    // What is left is an array or object, true when it has at least one element: [] is false and
    // [0] is true.
    return !v.empty();
}

// Python's str() of a stored value, as far as a data file can hold one.
std::string python_str(const Json& v) {
    // Text is returned bare; sent through the JSON writer below it would come back as a JSON
    // string.
    if (v.is_string()) return v.get<std::string>();
    if (v.is_null()) return "None";
    if (v.is_boolean()) return v.get<bool>() ? "True" : "False";
    return base::to_python_json(v, {-1, false, false, false});
}

[[noreturn]] void unreadable(const std::string& why) { throw DataFileError(why); }

// Refuses the object at the first member whose name is not listed. Values are not looked at, and
// an empty object passes.
void check_members(const Json& object, const std::vector<std::string>& names,
                   const std::string& what) {
    for (const auto& [key, value] : object.items()) {
        bool known = false;
        for (const auto& n : names) known = known || n == key;
        if (!known) unreadable(what + " has an unknown member \"" + key + "\".");
    }
}

// Treats a null member like an absent one. The pointer leads into `object`, so it must not be used
// after that object changes or goes away.
const Json* member(const Json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

// Leaves `field` alone when the member is absent or null, so whatever the caller put there
// beforehand serves as the default.
void take_text(const Json& object, const char* name, std::string& field, const std::string& what) {
    if (const Json* v = member(object, name)) {
        if (!v->is_string()) unreadable(what + " member \"" + name + "\" is not text.");
        field = v->get<std::string>();
    }
}

void take_int(const Json& object, const char* name, int& field, const std::string& what) {
    if (const Json* v = member(object, name)) {
        if (v->is_number_integer() || v->is_boolean())
            field = v->is_boolean() ? int(v->get<bool>()) : int(v->get<long long>());
        else if (v->is_number_float())
            field = int(std::trunc(v->get<double>()));
        else
            unreadable(what + " member \"" + name + "\" is not a whole number.");
    }
}

// Uses find instead of member(), so a null counts as a stored value and sets the flag to false;
// only an absent member keeps the default. No type is refused, hence no `what` for a message.
void take_flag(const Json& object, const char* name, bool& field) {
    const auto it = object.find(name);
    if (it != object.end()) field = truthy(*it);
}

const Json& nested(const Json& object, const char* name, const std::string& what) {
    static const Json empty = Json::object();
    const auto it = object.find(name);
    if (it == object.end() || it->is_null()) return empty;
    if (!it->is_object()) unreadable(what + " member \"" + name + "\" is not an object.");
    return *it;
}

// Unknown members and wrong types are refused, but the values are not checked: an unfamiliar
// pattern or end mode is kept as read. Absent members keep RecurrenceRule's own defaults.
RecurrenceRule recurrence_from(const Json& o) {
    const std::string what = "An appointment's recurrence";
    check_members(o,
                  {"pattern", "interval", "end_mode", "count", "until", "monthly_mode",
                   "monthly_weekday", "monthly_weekday_position"},
                  what);
    RecurrenceRule r;
    take_text(o, "pattern", r.pattern, what);
    take_int(o, "interval", r.interval, what);
    take_text(o, "end_mode", r.end_mode, what);
    take_int(o, "count", r.count, what);
    take_text(o, "until", r.until, what);
    take_text(o, "monthly_mode", r.monthly_mode, what);
    take_int(o, "monthly_weekday", r.monthly_weekday, what);
    take_int(o, "monthly_weekday_position", r.monthly_weekday_position, what);
    return r;
}

ReminderSettings reminder_from(const Json& o) {
    const std::string what = "An appointment's reminder";
    check_members(o, {"enabled", "minutes_before", "method", "message", "sound_path"}, what);
    ReminderSettings r;
    take_flag(o, "enabled", r.enabled);
    take_int(o, "minutes_before", r.minutes_before, what);
    // The method may be of any type here, since it is turned into text and then normalized. The
    // normalizing step also runs on the default when the member is absent.
    if (const Json* v = member(o, "method")) r.method = python_str(*v);
    r.method = normalize_reminder_method(r.method);
    take_text(o, "message", r.message, what);
    take_text(o, "sound_path", r.sound_path, what);
    return r;
}

// Differs from an appointment's reminder in holding its own date and time instead of a number of
// minutes before the start.
TaskReminderSettings task_reminder_from(const Json& o) {
    const std::string what = "A task's reminder";
    check_members(
        o, {"enabled", "reminder_date", "reminder_time", "method", "message", "sound_path"}, what);
    TaskReminderSettings r;
    take_flag(o, "enabled", r.enabled);
    take_text(o, "reminder_date", r.reminder_date, what);
    take_text(o, "reminder_time", r.reminder_time, what);
    if (const Json* v = member(o, "method")) r.method = python_str(*v);
    r.method = normalize_reminder_method(r.method);
    take_text(o, "message", r.message, what);
    take_text(o, "sound_path", r.sound_path, what);
    return r;
}

// The member names must match the list in recurrence_from, or a saved appointment could not be
// loaded again.
Json recurrence_dict(const RecurrenceRule& r) {
    Json o = Json::object();
    o["pattern"] = r.pattern;
    o["interval"] = r.interval;
    o["end_mode"] = r.end_mode;
    o["count"] = r.count;
    o["until"] = r.until;
    o["monthly_mode"] = r.monthly_mode;
    o["monthly_weekday"] = r.monthly_weekday;
    o["monthly_weekday_position"] = r.monthly_weekday_position;
    return o;
}

Json reminder_dict(const ReminderSettings& r) {
    Json o = Json::object();
    o["enabled"] = r.enabled;
    o["minutes_before"] = r.minutes_before;
    o["method"] = r.method;
    o["message"] = r.message;
    o["sound_path"] = r.sound_path;
    return o;
}

}  // namespace

// Needs appointment_id and start_date; the other members may be absent. Unknown members are
// ignored at this level but refused inside recurrence and reminder. `now_stamp` fills in for
// creation and update times the object lacks.
Appointment appointment_from_dict(const Json& o, const std::string& now_stamp) {
    if (!o.is_object()) unreadable("An appointment is not an object.");
    const std::string what = "An appointment";
    Appointment a;
    a.recurrence = recurrence_from(nested(o, "recurrence", what));
    a.reminder = reminder_from(nested(o, "reminder", what));
    const Json* id = member(o, "appointment_id");
    const Json* start = member(o, "start_date");
    if (!id || !start) unreadable("An appointment has no appointment_id or start_date.");
    a.appointment_id = python_str(*id);
    a.start_date = python_str(*start);
    // Has to come before end_date is read: an appointment without one then ends on the day it
    // starts.
    a.end_date = a.start_date;
    take_text(o, "end_date", a.end_date, what);
    take_text(o, "time_mode", a.time_mode, what);
    // time_value is consulted only when start_time is absent or null; when both are given,
    // start_time wins.
    if (member(o, "start_time"))
        take_text(o, "start_time", a.start_time, what);
    else
        take_text(o, "time_value", a.start_time, what);
    take_text(o, "end_time", a.end_time, what);
    // These texts lose surrounding white space, while notes, read further down, are kept exactly.
    for (auto [name, field] : {std::pair{"subject", &a.subject},
                               {"linked_task_id", &a.linked_task_id},
                               {"linked_task_kind", &a.linked_task_kind},
                               {"meeting_link", &a.meeting_link},
                               {"attachment_path", &a.attachment_path}}) {
        // Looks the member up directly, so a null is refused as not being text, where take_text
        // would have kept the default.
        const auto it = o.find(name);
        if (it == o.end()) continue;
        if (!it->is_string()) unreadable(what + " member \"" + name + "\" is not text.");
        *field = base::python_strip(it->get<std::string>());
    }
    take_text(o, "notes", a.notes, what);
    take_flag(o, "suppress_conflict_warnings", a.suppress_conflict_warnings);
    // The lenient part of loading: a value that is not an array is ignored, and entries that are
    // not text are skipped without an error. Order and duplicates are kept.
    if (const Json* v = member(o, "excluded_dates"); v && v->is_array())
        for (const auto& e : *v)
            if (e.is_string()) a.excluded_dates.push_back(e.get<std::string>());
    // Both stamps are set first so that the stored ones, where present, can replace them.
    a.created_at = now_stamp;
    a.updated_at = now_stamp;
    take_text(o, "created_at", a.created_at, what);
    take_text(o, "updated_at", a.updated_at, what);
    return a;
}

// More lenient than appointment loading: most members are turned into text whatever their type, so
// a subject of 12 becomes "12". The recurrence is the strict part, with its members checked and
// its interval required to be a whole number or convertible to one. `new_id` is called only when
// task_id is absent or null.
TaskItem task_from_dict(const Json& o, const std::string& now_stamp,
                        const std::function<std::string()>& new_id) {
    if (!o.is_object()) unreadable("A task is not an object.");
    const std::string what = "A task";
    TaskItem t;
    t.reminder = task_reminder_from(nested(o, "reminder", what));
    const Json& rec = nested(o, "recurrence", what);
    check_members(rec, {"pattern", "interval"}, "A task's recurrence");
    if (const Json* p = member(rec, "pattern")) t.recurrence.pattern = python_str(*p);
    // Unlike an appointment's pattern, an unknown one is replaced, so a loaded task's pattern is
    // always a key of task_repeat_labels.
    if (!has_key(task_repeat_labels(), t.recurrence.pattern)) t.recurrence.pattern = "none";
    // An integer, boolean, fraction or numeric text is accepted, then limited to the range 1 to 1
    // << 30. Thus 2.9 gives 2, " +7 " gives 7, and both 0 and "-3" give 1.
    if (const Json* v = member(rec, "interval")) {
        long long interval = 1;
        if (v->is_number_integer() || v->is_boolean())
            interval = v->is_boolean() ? v->get<bool>() : v->get<long long>();
        else if (v->is_number_float())
            interval = (long long)std::trunc(v->get<double>());
        else if (v->is_string()) {
            const std::string text = base::python_strip(v->get<std::string>());
            std::string_view digits = text;
            if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
            // One sign has been taken off, so this wants one to nine plain digits. The length
            // limit keeps std::stoll from throwing on overflow, and the digit test keeps it from
            // silently stopping at trailing characters, as in "3x".
            if (digits.empty() || digits.size() > 9 ||
                digits.find_first_not_of("0123456789") != std::string_view::npos)
                unreadable("A task's repeat interval is not a whole number.");
            interval = std::stoll(text);
        } else {
            unreadable("A task's repeat interval is not a whole number.");
        }
        // The upper bound keeps the value within int before the narrowing cast.
        t.recurrence.interval = int(std::max<long long>(1, std::min<long long>(interval, 1 << 30)));
    } else if (rec.contains("interval")) {
        // Reached when interval is present but null: member() hides nulls, so contains() is needed
        // to tell that from an absent interval, which keeps the default.
        unreadable("A task's repeat interval is not a whole number.");
    }
    // A stored id that is blank is stripped to empty text and kept; it does not cause a new one to
    // be made.
    if (const Json* v = member(o, "task_id"))
        t.task_id = base::python_strip(python_str(*v));
    else
        t.task_id = new_id();
    for (auto [name, field] : {std::pair{"subject", &t.subject},
                               {"due_date", &t.due_date},
                               {"category", &t.category},
                               {"attachment_path", &t.attachment_path},
                               {"generated_next_task_id", &t.generated_next_task_id}}) {
        const auto it = o.find(name);
        if (it != o.end()) *field = base::python_strip(python_str(*it));
    }
    if (auto it = o.find("status"); it != o.end()) t.status = base::python_strip(python_str(*it));
    // Tested after stripping, so a status of blanks also becomes "not_started". Any other text is
    // kept, even if it is no key of task_status_labels.
    if (t.status.empty()) t.status = "not_started";
    if (auto it = o.find("priority"); it != o.end())
        t.priority = base::python_strip(python_str(*it));
    if (t.priority.empty()) t.priority = "medium";
    // The raw JSON value is handed over, since clamp_percentage_complete does its own reading of
    // the type.
    if (auto it = o.find("percent_complete"); it != o.end())
        t.percent_complete = clamp_percentage_complete(*it);
    if (auto it = o.find("notes"); it != o.end()) t.notes = python_str(*it);
    t.created_at = now_stamp;
    t.updated_at = now_stamp;
    if (const Json* v = member(o, "created_at")) t.created_at = python_str(*v);
    if (const Json* v = member(o, "updated_at")) t.updated_at = python_str(*v);
    return t;
}

// Sets one field by its stored name, and returns false with nothing changed when the name is
// unknown. The field and its stored_as entry are updated together. That matters because saving
// lets stored_as win: code that assigns a field directly while an entry exists would see the old
// value written out.
bool set_setting(AppSettings& s, std::string_view name, const Json& value) {
    auto text = [&](std::string& field) {
        if (value.is_string()) {
            field = value.get<std::string>();
            s.stored_as.erase(std::string(name));
        } else {
            // A value that is not text is used in its Python text form, while its JSON form is
            // remembered: 5 sets the field to "5" but is saved again as the number 5.
            field = python_str(value);
            s.stored_as[std::string(name)] = base::to_python_json(value, {-1, true, false, false});
        }
    };
    auto flag = [&](bool& field) {
        // Any type can act as a flag. A stored 1 switches the field on and is remembered as 1, so
        // saving does not turn it into true; setting a real boolean later forgets it.
        field = truthy(value);
        if (value.is_boolean())
            s.stored_as.erase(std::string(name));
        else
            s.stored_as[std::string(name)] = base::to_python_json(value, {-1, true, false, false});
    };
    if (name == "minimize_to_tray")
        flag(s.minimize_to_tray);
    else if (name == "view_mode")
        text(s.view_mode);
    else if (name == "time_display")
        text(s.time_display);
    else if (name == "week_start")
        text(s.week_start);
    else if (name == "task_status_filter")
        text(s.task_status_filter);
    else if (name == "default_reminder_method")
        text(s.default_reminder_method);
    else if (name == "default_reminder_sound")
        text(s.default_reminder_sound);
    else if (name == "phone_calendar_enabled")
        flag(s.phone_calendar_enabled);
    else if (name == "phone_calendar_path")
        text(s.phone_calendar_path);
    else if (name == "phone_calendar_include_notes")
        flag(s.phone_calendar_include_notes);
    else if (name == "phone_calendar_include_meeting_links")
        flag(s.phone_calendar_include_meeting_links);
    else if (name == "phone_calendar_include_attachment_paths")
        flag(s.phone_calendar_include_attachment_paths);
    else if (name == "phone_calendar_last_published_at")
        text(s.phone_calendar_last_published_at);
    else if (name == "phone_calendar_subscription_url")
        text(s.phone_calendar_subscription_url);
    else if (name == "calendar_timezone")
        text(s.calendar_timezone);
    else if (name == "last_holiday_country")
        text(s.last_holiday_country);
    else
        return false;
    return true;
}

// Null settings give the defaults, and an unknown name makes the whole object unreadable.
AppSettings settings_from_dict(const Json& o) {
    AppSettings s;
    if (o.is_null()) return s;
    if (!o.is_object()) unreadable("The settings are not an object.");
    check_members(o, settings_field_names(), "The settings");
    // The result can be ignored because check_members has already limited the keys to names
    // set_setting knows.
    for (const auto& [key, value] : o.items()) set_setting(s, key, value);
    s.default_reminder_method = normalize_reminder_method(s.default_reminder_method);
    // Without this a method stored as something other than text would be written back raw on
    // saving, overriding the normalized one.
    s.stored_as.erase("default_reminder_method");
    return s;
}

// Writes every field, defaults and empty texts included, in the order of these lines, since
// ordered_json keeps insertion order. Moving a line changes the layout of the saved data.
Json to_dict(const Appointment& a) {
    Json o = Json::object();
    o["appointment_id"] = a.appointment_id;
    o["start_date"] = a.start_date;
    o["end_date"] = a.end_date;
    o["time_mode"] = a.time_mode;
    o["start_time"] = a.start_time;
    o["end_time"] = a.end_time;
    o["subject"] = a.subject;
    o["linked_task_id"] = a.linked_task_id;
    o["linked_task_kind"] = a.linked_task_kind;
    o["suppress_conflict_warnings"] = a.suppress_conflict_warnings;
    o["meeting_link"] = a.meeting_link;
    o["attachment_path"] = a.attachment_path;
    o["notes"] = a.notes;
    // Created as an array up front so that a list without dates is saved as [] and not as null.
    o["excluded_dates"] = Json::array();
    for (const auto& d : a.excluded_dates) o["excluded_dates"].push_back(d);
    o["recurrence"] = recurrence_dict(a.recurrence);
    o["reminder"] = reminder_dict(a.reminder);
    o["created_at"] = a.created_at;
    o["updated_at"] = a.updated_at;
    return o;
}

// Member names here must stay those task_from_dict reads; within reminder and recurrence a name it
// does not list would make the task unreadable.
Json to_dict(const TaskItem& t) {
    Json o = Json::object();
    o["task_id"] = t.task_id;
    o["subject"] = t.subject;
    o["due_date"] = t.due_date;
    o["status"] = t.status;
    o["category"] = t.category;
    o["priority"] = t.priority;
    o["percent_complete"] = t.percent_complete;
    o["attachment_path"] = t.attachment_path;
    Json r = Json::object();
    r["enabled"] = t.reminder.enabled;
    r["reminder_date"] = t.reminder.reminder_date;
    r["reminder_time"] = t.reminder.reminder_time;
    r["method"] = t.reminder.method;
    r["message"] = t.reminder.message;
    r["sound_path"] = t.reminder.sound_path;
    o["reminder"] = r;
    Json rec = Json::object();
    rec["pattern"] = t.recurrence.pattern;
    rec["interval"] = t.recurrence.interval;
    o["recurrence"] = rec;
    o["generated_next_task_id"] = t.generated_next_task_id;
    o["notes"] = t.notes;
    o["created_at"] = t.created_at;
    o["updated_at"] = t.updated_at;
    return o;
}

Json to_dict(const AppSettings& s) {
    Json o = Json::object();
    o["minimize_to_tray"] = s.minimize_to_tray;
    o["view_mode"] = s.view_mode;
    o["time_display"] = s.time_display;
    o["week_start"] = s.week_start;
    o["task_status_filter"] = s.task_status_filter;
    o["default_reminder_method"] = s.default_reminder_method;
    o["default_reminder_sound"] = s.default_reminder_sound;
    o["phone_calendar_enabled"] = s.phone_calendar_enabled;
    o["phone_calendar_path"] = s.phone_calendar_path;
    o["phone_calendar_include_notes"] = s.phone_calendar_include_notes;
    o["phone_calendar_include_meeting_links"] = s.phone_calendar_include_meeting_links;
    o["phone_calendar_include_attachment_paths"] = s.phone_calendar_include_attachment_paths;
    o["phone_calendar_last_published_at"] = s.phone_calendar_last_published_at;
    o["phone_calendar_subscription_url"] = s.phone_calendar_subscription_url;
    o["calendar_timezone"] = s.calendar_timezone;
    o["last_holiday_country"] = s.last_holiday_country;
    // Runs last so that remembered values replace the converted ones. Assigning to an existing key
    // keeps its position, so the member order does not change.
    for (const auto& [name, json_text] : s.stored_as) o[name] = base::parse_json(json_text);
    return o;
}

// Values remembered in stored_as were written with other options, but to_dict parses them again
// first, so the whole text comes out in a single style.
std::string diary_json_text(const Json& value) {
    return base::to_python_json(value, {2, true, true, false});
}

}  // namespace quilmo::diary
