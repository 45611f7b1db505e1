// The texts in which the media centre shows, speaks, copies and edits times.
// A missing or negative value is never a time; hours are not limited to 24.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quilmo::media {

/// Player status and list time: "1:02:03", "12:34", "0:59"; "unknown" without a value.
std::string format_milliseconds(std::optional<long long> ms);

/// Copied elapsed time, zero-padded: "01:02:03", "00:05"; no value without a time.
std::optional<std::string> format_clipboard_time(std::optional<long long> ms);

/// Spoken duration: "1 hour 1 minute", "0 seconds"; seconds rounded half to even.
std::string format_spoken_milliseconds(std::optional<long long> ms);

/// Editable time with tenths, read back by parse_precise_time_text: "12.5", "1:01.5", "2:00".
std::string format_precise_milliseconds(std::optional<long long> ms);

/// "s", "m:s" or "h:m:s" (seconds may have a fraction) to whole milliseconds.
std::optional<long long> parse_precise_time_text(std::string_view text);

}  // namespace quilmo::media
