/*
 * Turns millisecond counts into clock, clipboard, spoken and precise texts, and parses typed times
 * back into milliseconds. The formatters reduce the value to whole seconds or tenths, each with
 * its own rounding, and then share split_seconds for the fields. Parsing splits at colons, checks
 * each field and rejects bad input with nullopt instead of throwing. Nothing is kept between
 * calls.
 */
#include "mediacentre/engine/time_texts.h"

#include "base/text.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace quilmo::media {
namespace {

struct Clock {
    long long hours, minutes, seconds;
};

// Hours have no upper limit: 3725 gives 1, 2, 5. A negative total would give negative fields, so
// callers filter those out first.
Clock split_seconds(long long total) { return {total / 3600, total / 60 % 60, total % 60}; }

std::string two_digits(long long v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02lld", v);
    return buf;
}

std::string plural(long long n, const char* unit) {
    return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
}

std::optional<long long> parse_whole(std::string_view s) {
    // Fifteen digits keep the value below 10^15, so even multiplied by 3600 for hours it fits in a
    // long long.
    if (s.empty() || s.size() > 15) return std::nullopt;
    long long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

// Digits with an optional fraction: "5", "5.25", ".5", "5.".
std::optional<double> parse_seconds(std::string_view s) {
    auto dot = s.find('.');
    std::string_view whole = s.substr(0, dot);
    std::string_view frac = dot == std::string_view::npos ? std::string_view{} : s.substr(dot + 1);
    // Rejects a lone "." as well as empty text. The digit check below also keeps out signs,
    // exponents and words such as "inf", which stod would accept.
    if (whole.empty() && frac.empty()) return std::nullopt;
    for (std::string_view part : {whole, frac})
        for (char c : part)
            if (c < '0' || c > '9') return std::nullopt;
    if (s.size() > 30) return std::nullopt;
    return std::stod(std::string(s));
}

}  // namespace

std::string format_milliseconds(std::optional<long long> ms) {
    if (!ms || *ms < 0) return "unknown";
    // Division drops the remainder, so 59999 ms shows as 0:59.
    Clock c = split_seconds(*ms / 1000);
    if (c.hours)
        return std::to_string(c.hours) + ":" + two_digits(c.minutes) + ":" + two_digits(c.seconds);
    return std::to_string(c.minutes) + ":" + two_digits(c.seconds);
}

std::optional<std::string> format_clipboard_time(std::optional<long long> ms) {
    if (!ms || *ms < 0) return std::nullopt;
    Clock c = split_seconds(*ms / 1000);
    // Unlike format_milliseconds, the first field is padded too: 65000 ms gives 01:05.
    if (c.hours)
        return two_digits(c.hours) + ":" + two_digits(c.minutes) + ":" + two_digits(c.seconds);
    return two_digits(c.minutes) + ":" + two_digits(c.seconds);
}

std::string format_spoken_milliseconds(std::optional<long long> ms) {
    if (!ms || *ms < 0) return "unknown";
    long long total = *ms / 1000, rest = *ms % 1000;
    // Rounds to the nearest second, an exact half going to the even one: 1500 and 2500 ms both
    // give 2. This precedes the split so that a carry reaches the minutes: 59600 ms becomes "1
    // minute".
    if (rest > 500 || (rest == 500 && total % 2 == 1)) ++total;
    Clock c = split_seconds(total);
    std::vector<std::string> parts;
    if (c.hours) parts.push_back(plural(c.hours, "hour"));
    if (c.minutes) parts.push_back(plural(c.minutes, "minute"));
    // Zero fields are left out, but an empty list still gets "0 seconds".
    if (c.seconds || parts.empty()) parts.push_back(plural(c.seconds, "second"));
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : " ") + p;
    return out;
}

std::string format_precise_milliseconds(std::optional<long long> value) {
    // A missing or negative value is treated as zero.
    long long ms = value && *value > 0 ? *value : 0;
    if (ms == 0) return "0:00";
    bool whole = ms % 1000 == 0;
    // Tenths of a second, an exact half going to the even tenth (250 ms is 0.2);
    // a whole number of seconds stays exact.
    long long tenths = ms / 100;
    if (!whole && (ms % 100 > 50 || (ms % 100 == 50 && tenths % 2 == 1))) ++tenths;
    // Below a minute there is no colon and a zero tenth is dropped: 5000 ms gives "5" and 5250 ms
    // gives "5.2".
    if (ms < 60000) {
        std::string s = std::to_string(tenths / 10);
        if (tenths % 10) s += "." + std::to_string(tenths % 10);
        return s;
    }
    long long secs = tenths / 10;
    Clock c = split_seconds(secs);
    std::string field = two_digits(c.seconds);
    // Here the tenth is shown even when it rounds to zero: 61020 ms gives 1:01.0, while exactly
    // 61000 ms gives 1:01.
    if (!whole) field += "." + std::to_string(tenths % 10);
    if (c.hours) return std::to_string(c.hours) + ":" + two_digits(c.minutes) + ":" + field;
    return std::to_string(c.minutes) + ":" + field;
}

std::optional<long long> parse_precise_time_text(std::string_view text) {
    text = base::trim_view(text);
    if (text.empty()) return std::nullopt;
    std::vector<std::string_view> parts;
    // Spaces around each field are allowed. A trailing colon, as in "1:", adds an empty last
    // field, which is rejected below.
    for (;;) {
        auto colon = text.find(':');
        parts.push_back(base::trim_view(text.substr(0, colon)));
        if (colon == std::string_view::npos) break;
        text.remove_prefix(colon + 1);
    }
    if (parts.size() > 3) return std::nullopt;
    for (auto p : parts)
        if (p.empty()) return std::nullopt;

    auto seconds = parse_seconds(parts.back());
    if (!seconds) return std::nullopt;
    double total = *seconds;
    if (parts.size() >= 2) {
        // The leading field is unbounded and those after it must stay below 60: "90" and "90:00"
        // are valid, "1:90" is not.
        if (*seconds >= 60) return std::nullopt;
        auto minutes = parse_whole(parts[parts.size() - 2]);
        if (!minutes) return std::nullopt;
        if (parts.size() == 3) {
            if (*minutes >= 60) return std::nullopt;
            auto hours = parse_whole(parts[0]);
            if (!hours) return std::nullopt;
            // For "1:02:03.5" this is 3720 + 3.5 = 3723.5, giving 3723500 ms.
            total = static_cast<double>(*hours * 3600 + *minutes * 60) + *seconds;
        } else {
            total = static_cast<double>(*minutes * 60) + *seconds;
        }
    }
    double ms = std::nearbyint(total * 1000.0);  // nearest, half to even
    // The limit lies just under 2^53, up to which a double holds each whole number exactly, so the
    // cast below loses nothing.
    if (!std::isfinite(ms) || ms > 9.0e15) return std::nullopt;
    return static_cast<long long>(ms);
}

}  // namespace quilmo::media
