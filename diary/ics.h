// The diary as an iCalendar file (RFC 5545): every appointment an event, in its
// zone, with its repeat rule written so that other calendars show the diary's
// own days (a series on the 31st on each month's last day, and date by date
// where no one rule says what the diary does).
#pragma once

#include <string>
#include <vector>

#include "diary/records.h"
#include "diary/zones.h"

namespace quilmo::diary {

struct IcsOptions {
    bool include_notes = true;
    bool include_meeting_links = true;
    bool include_attachment_paths = true;
    std::string timezone = "Europe/London";
};

/// Backslash, semicolon and comma escaped; every line break (CR LF, LF or a lone CR) as \n.
std::string escape_ics_text(std::string_view text);
std::string calendar_timezone_name(const std::string& setting);
/// The RRULE (or RDATE) and EXDATE lines of a series; none for one that does not
/// repeat. `today` sets the horizon of a series given date by date.
std::vector<std::string> ics_recurrence_lines(const Appointment& appointment,
                                              const std::string& zone, const Date& today);
/// The whole text, every line ended by CR LF; `now_utc` stamps every event.
std::string ics_export_content(const std::vector<Appointment>& appointments,
                               const IcsOptions& options, UtcSeconds now_utc);

}  // namespace quilmo::diary
