// The older diary's INI file, read into new appointments: a "Calendar This Year"
// section gives the year, two-digit sections its months, and each entry
// "DD. <time>. <subject>" lives in a line's key. The file is only read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diary/clock.h"
#include "diary/records.h"

namespace quilmo::diary {

/// Where the older diary kept its file.
inline constexpr const char* LEGACY_CALENDAR_PATH = "C:\\quilmodata\\JAWSFiles\\calendar.ini";

struct LegacyImport {
    std::vector<Appointment> appointments;
    std::vector<std::string> warnings;
};

std::string normalize_legacy_subject(std::string_view text);

/// Nothing for text not in the entry form or without a subject; throws
/// ValidationError for a date or time that does not exist.
std::optional<Appointment> parse_legacy_calendar_entry(std::string_view text, int year, int month,
                                                       const std::string& now_stamp);

/// Far more than the older diary ever wrote: a larger file is not its diary.
inline constexpr std::uintmax_t MAX_LEGACY_CALENDAR_BYTES = 64u << 20;

/// The file's text; throws std::runtime_error when it cannot be read or is too large.
std::string read_legacy_calendar(const std::filesystem::path& path);

/// Reads the text of the file; throws std::runtime_error when it cannot be read.
LegacyImport import_legacy_calendar(const std::filesystem::path& path, const Clock& clock);
LegacyImport import_legacy_calendar_text(std::string_view text, const Clock& clock);
/// `progress` hears the share of the lines read, in tens of percent, as it grows.
LegacyImport import_legacy_calendar_text(std::string_view text, const std::string& now_stamp,
                                         const std::function<void(int percent)>& progress = {});

/// Start and end dates, time mode, start time and the trimmed lower-case subject:
/// what makes two appointments the same one for the import.
std::string appointment_signature(const Appointment& appointment);

}  // namespace quilmo::diary
