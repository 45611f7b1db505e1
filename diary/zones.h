// Wall-clock times in an IANA time zone as instants, and what a calendar file
// needs to describe a zone's standard and summer time.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "diary/clock.h"

namespace quilmo::diary {

/// Seconds since 1970-01-01 00:00 UTC.
using UtcSeconds = long long;

/// The system's zone name ("Europe/London"); from TZ when it is set.
std::string system_zone_name();
bool zone_known(const std::string& zone);

/// The instant of a local wall-clock moment: a time the clocks skip moves on by
/// the gap, a time they pass twice is the first. Nothing for an unknown zone.
std::optional<UtcSeconds> local_to_utc(const std::string& zone, const Date& day,
                                       int seconds_of_day);
/// The local wall-clock moment of an instant; nothing for an unknown zone.
std::optional<LocalDateTime> utc_to_local(const std::string& zone, UtcSeconds instant);

/// The VTIMEZONE lines of a known zone with its STANDARD and, where it has summer
/// time, DAYLIGHT parts, each with its yearly rule as the zone has it in `year`.
std::vector<std::string> vtimezone_lines(const std::string& zone, int year);

/// A clock on an instant, read in the system zone; tests move it.
class InstantClock : public Clock {
  public:
    explicit InstantClock(UtcSeconds at) : at_(at) {}
    LocalDateTime now() const override;
    std::optional<long long> instant() const override { return at_; }
    void set(UtcSeconds at) { at_ = at; }
    void advance(long long seconds) { at_ += seconds; }

  private:
    UtcSeconds at_;
};

/// The present instant of any clock: its own where it has one (the system's, an
/// InstantClock's), else its local time read in the system zone.
UtcSeconds clock_now_utc(const Clock& clock);

}  // namespace quilmo::diary
