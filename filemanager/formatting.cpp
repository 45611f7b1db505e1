/*
 * Each function turns one raw number or property value into display text, and an input with
 * nothing to show becomes an empty string, which a caller can test to leave the row out. They
 * share no state beyond constant tables. Only format_bitrate builds on another function here: it
 * hands values that are not integers to clean_shell_property_value, which trims text and joins
 * lists.
 */
#include "filemanager/formatting.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "base/text.h"

namespace quilmo::filemanager {

namespace {

const char* const MONTHS[] = {"January",   "February", "March",    "April",
                              "May",       "June",     "July",     "August",
                              "September", "October",  "November", "December"};

bool is_none_word(const std::string& text) {
    const std::string folded = base::casefold(text);
    return folded == "none" || folded == "null";
}

}  // namespace

std::string format_size(std::optional<std::uint64_t> size) {
    if (!size) return "";
    if (*size < 1024) return std::to_string(*size) + " bytes";
    static const char* const UNITS[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(*size) / 1024.0;
    int unit = 0;
    // Stops at the last entry of UNITS, so larger sizes keep growing in TB: 1536 bytes give "1.5
    // KB", 2048 TB stay "2048.0 TB".
    while (value >= 1024.0 && unit < 3) {
        value /= 1024.0;
        ++unit;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f %s", value, UNITS[unit]);
    return buf;
}

std::string format_time(double timestamp) {
    if (!std::isfinite(timestamp)) return "";
    // Rounds down, not towards zero, so -0.5 falls in the second before the epoch instead of the
    // one after it.
    const std::time_t t = static_cast<std::time_t>(std::floor(timestamp));
    std::tm tm{};
    if (!::localtime_r(&t, &tm)) return "";
    char buf[80];
    std::snprintf(buf, sizeof buf, "%02d %s %04d, %02d:%02d", tm.tm_mday, MONTHS[tm.tm_mon],
                  tm.tm_year + 1900, tm.tm_hour, tm.tm_min);
    return buf;
}

std::string format_duration_100ns(double duration) {
    if (!std::isfinite(duration) || duration <= 0) return "";
    // Drops the fraction: 36,610,000,000 units are 3661 seconds, shown as "1:01:01", and half a
    // second shows as "0:00".
    const long long seconds = static_cast<long long>(duration / 10'000'000.0);
    char buf[64];
    if (seconds >= 3600)
        std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                      seconds % 60);
    else
        std::snprintf(buf, sizeof buf, "%lld:%02lld", seconds / 60, seconds % 60);
    return buf;
}

std::string clean_shell_property_value(const PropertyValue& value) {
    switch (value.kind) {
        case PropertyValue::Kind::Nothing:
            return "";
        // Blank entries vanish, so "A", " ", "B" become "A, B". The test for "none" and "null"
        // applies to Text alone.
        case PropertyValue::Kind::List: {
            std::vector<std::string> parts;
            for (const auto& part : value.list) {
                std::string t = base::python_strip(part);
                if (!t.empty()) parts.push_back(std::move(t));
            }
            return base::join(parts, ", ");
        }
        case PropertyValue::Kind::Integer:
            return std::to_string(value.integer);
        case PropertyValue::Kind::Text:
            break;
    }
    std::string t = base::python_strip(value.text);
    return is_none_word(t) ? std::string() : t;
}

std::string format_bitrate(const PropertyValue& value) {
    if (value.kind != PropertyValue::Kind::Integer) return clean_shell_property_value(value);
    if (value.integer <= 0) return "";
    // In the default rounding mode 127,500 and 128,500 both give 128.
    const double kbps = std::nearbyint(static_cast<double>(value.integer) / 1000.0);
    return std::to_string(static_cast<long long>(kbps)) + " kbps";
}

std::string item_count_text(long long count) {
    return count == 1 ? "1 item" : std::to_string(count) + " items";
}

}  // namespace quilmo::filemanager
