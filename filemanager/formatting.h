// The texts in which the file manager shows and speaks sizes, times, durations,
// bit rates and counts. None fails: a bad value gives empty text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quilmo::filemanager {

/// "1023 bytes", "1.5 KB" ... "1024.0 TB"; empty for nothing.
std::string format_size(std::optional<std::uint64_t> size);
/// "07 March 2024, 14:05" in local time, English month names; empty when it cannot be.
std::string format_time(double timestamp);
/// A duration in 100 ns units as "H:MM:SS" or "M:SS"; empty unless positive.
std::string format_duration_100ns(double duration);

/// A property value as the shell gives it: nothing, a text or a list of texts.
struct PropertyValue {
    enum class Kind { Nothing, Text, List, Integer } kind = Kind::Nothing;
    std::string text;
    std::vector<std::string> list;
    long long integer = 0;
};
std::string clean_shell_property_value(const PropertyValue& value);
/// Whole bits per second as "128 kbps" (halves to even); other values cleaned.
std::string format_bitrate(const PropertyValue& value);
/// "1 item", otherwise "<n> items".
std::string item_count_text(long long count);

}  // namespace quilmo::filemanager
