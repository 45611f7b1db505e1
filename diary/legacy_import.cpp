/*
 * Turns the text of an INI calendar into new appointments and a list of warnings. The line loop
 * remembers the current section and year and hands each key in a month section to
 * parse_legacy_calendar_entry. The year has to come before the months, since entries met without
 * one are dropped with a warning. An entry ends as an appointment, is passed over silently, or
 * throws a ValidationError that the loop turns into a warning before it reads on.
 */
#include "diary/legacy_import.h"

#include <algorithm>
#include <stdexcept>

#include "base/files.h"
#include "base/text.h"
#include "base/uuid.h"
#include "diary/dates.h"

namespace quilmo::diary {

namespace {

// Empty text does not count as digits, so callers need no test of their own before converting.
bool is_all_digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A year the file names, or nothing when its text is not a whole number a
// calendar can hold: such a file counts as having no year.
std::optional<int> legacy_year(const std::string& text) {
    // The length limit keeps std::stoi from throwing on a number too large for an int. "0000" gets
    // past it and is refused by the range test.
    if (!is_all_digits(text) || text.size() > 4) return std::nullopt;
    const int year = std::stoi(text);
    if (year < 1 || year > 9999) return std::nullopt;
    return year;
}

bool is_form_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Views into the caller's text, which has to outlive them; the parser keeps its trimmed copy in a
// local for that reason.
struct EntryParts {
    std::string_view day, time, rest;
};

// "DD. <time>. <subject>" in one pass: two digits and a full stop, white space,
// a time without full stops, a full stop, white space, then the rest of the line.
std::optional<EntryParts> split_entry(std::string_view entry) {
    if (entry.size() < 4 || !is_all_digits(entry.substr(0, 2)) || entry[2] != '.') return {};
    // The first full stop after the day ends the time. "05. 09:30. Dentist" splits well, but "05.
    // 9.30. Dentist" is refused, as its time would end at "9" with no space after the stop.
    const size_t dot = entry.find('.', 3);
    if (dot == std::string_view::npos) return std::nullopt;
    const std::string_view time = entry.substr(3, dot - 3);
    // At least one space before the time and one character of it, blank or not.
    if (time.size() < 2 || !is_form_space(time.front())) return std::nullopt;
    size_t at = dot + 1;
    if (at >= entry.size() || !is_form_space(entry[at])) return std::nullopt;
    while (at < entry.size() && is_form_space(entry[at])) ++at;
    const std::string_view rest = entry.substr(at);
    if (rest.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
    return EntryParts{entry.substr(0, 2), time, rest};
}

}  // namespace

// ".. Dentist" becomes "Dentist". A subject of nothing but stops and spaces becomes empty, and the
// parser then gives no appointment.
std::string normalize_legacy_subject(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && (text[at] == '.' || text[at] == ' ')) ++at;
    return base::trim(text.substr(at));
}

std::optional<Appointment> parse_legacy_calendar_entry(std::string_view text, int year, int month,
                                                       const std::string& now_stamp) {
    const std::string entry = base::trim(text);
    const auto parts = split_entry(entry);
    if (!parts) return std::nullopt;
    const int day = (parts->day[0] - '0') * 10 + (parts->day[1] - '0');
    // The month is tested first, so days_in_month is not asked about a month outside 1 to 12.
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month))
        throw ValidationError("The date does not exist.");
    const std::string subject = normalize_legacy_subject(parts->rest);
    if (subject.empty()) return std::nullopt;
    Appointment a;
    // A new id on each import, so a second import of the same file cannot be recognised by id;
    // appointment_signature compares the content instead.
    a.appointment_id = base::random_uuid();
    a.start_date = a.end_date = iso_date(make_date(year, unsigned(month), unsigned(day)));
    const std::string time_part = base::to_lower_ascii(base::trim(parts->time));
    if (time_part == "all day" || time_part == "all-day") {
        a.time_mode = "all_day";
    } else if (time_part == "morning" || time_part == "afternoon" || time_part == "evening") {
        a.time_mode = time_part;
    } else {
        const std::string start = normalize_time(time_part);
        a.time_mode = "specific";
        a.start_time = start;
        // Entries give no end, so one hour is assumed: 23:30 is 1410 minutes, plus 60 is 1470,
        // which wraps to 30, or 00:30.
        a.end_time = hhmm((*time_minutes(start) + 60) % (24 * 60));
        // An end past midnight lies on the next day: a same-day end before its
        // start is a span no conflict check or calendar export can hold.
        if (*time_minutes(a.end_time) < *time_minutes(start))
            a.end_date = iso_date(add_days(a.start_day(), 1));
    }
    a.subject = subject;
    a.notes = "Imported from previous QuilmoDiary";
    a.created_at = a.updated_at = now_stamp;
    return a;
}

LegacyImport import_legacy_calendar_text(std::string_view text, const Clock& clock) {
    return import_legacy_calendar_text(text, clock.stamp());
}

LegacyImport import_legacy_calendar_text(std::string_view text, const std::string& now,
                                         const std::function<void(int)>& progress) {
    LegacyImport out;
    std::string section;
    std::optional<int> this_year;
    const std::vector<std::string> lines = base::split_lines(base::sanitize_utf8(text));
    int told = 0;
    for (size_t index = 0; index < lines.size(); ++index) {
        if (progress) {
            // Whole-number steps: line index 13 of 25 gives 5, so 50 percent. The loop itself
            // stops at 90 at most, and 0 is not reported.
            const int percent = int(index * 10 / lines.size()) * 10;
            if (percent > told) progress(told = percent);
        }
        const std::string line = base::trim(lines[index]);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[' && line.back() == ']') {
            section = base::trim(std::string_view(line).substr(1, line.size() - 2));
            continue;
        }
        const size_t equals = line.find('=');
        // The last line with an equals sign wins, and one without a usable year clears an earlier
        // year.
        if (section == "Calendar This Year") {
            if (equals != std::string::npos)
                this_year = legacy_year(base::trim(line.substr(equals + 1)));
            continue;
        }
        if (section.size() != 2 || !is_all_digits(section)) continue;
        // Without an equals sign the whole line is the entry, since substr takes npos as "to the
        // end".
        const std::string entry = base::trim(line.substr(0, equals));
        if (!this_year) {
            out.warnings.push_back(
                "Calendar This Year was not found; imported dates may be incomplete.");
            continue;
        }
        try {
            if (auto a = parse_legacy_calendar_entry(entry, *this_year, std::stoi(section), now))
                out.appointments.push_back(std::move(*a));
        } catch (const ValidationError&) {
            out.warnings.push_back("Could not import entry: " + entry);
        }
    }
    return out;
}

std::string read_legacy_calendar(const std::filesystem::path& path) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    // A size that cannot be found is no error yet; the bounded read below decides.
    if (!ec && size > MAX_LEGACY_CALENDAR_BYTES)
        throw std::runtime_error("The file is larger than 64 MB, too large to be a diary.");
    // Bounded as it is read too: a device or a growing file has no size beforehand.
    return base::read_file_bytes(path, MAX_LEGACY_CALENDAR_BYTES);
}

LegacyImport import_legacy_calendar(const std::filesystem::path& path, const Clock& clock) {
    return import_legacy_calendar_text(read_legacy_calendar(path), clock);
}

std::string appointment_signature(const Appointment& a) {
    // The line feeds keep neighbouring fields from running together into the same text.
    return a.start_date + '\n' + a.end_date + '\n' + a.time_mode + '\n' + a.start_time + '\n' +
           base::to_lower_unicode(base::trim(a.subject));
}

}  // namespace quilmo::diary
