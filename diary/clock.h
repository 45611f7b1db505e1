// The diary's calendar day type and where "now" comes from. Dates carry no
// zone: a change stamp is the local wall-clock time, and today is read from the
// clock at each call, so a program left running past midnight sees the new day.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <date/date.h>

namespace quilmo::diary {

using Date = date::year_month_day;

/// A local wall-clock moment to the second.
struct LocalDateTime {
    Date date{date::year{2000}, date::month{1}, date::day{1}};
    int hour = 0;
    int minute = 0;
    int second = 0;
    /// YYYY-MM-DDTHH:MM:SS
    std::string iso() const;
    friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

/// Where the present moment comes from; tests hand in their own.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual LocalDateTime now() const = 0;
    /// The present instant in seconds since 1970 UTC, where the clock has one: a
    /// local time read back through the zone is two instants in the hour the
    /// clocks go back.
    virtual std::optional<long long> instant() const { return std::nullopt; }
    Date today() const { return now().date; }
    std::string stamp() const { return now().iso(); }
};

/// The machine's clock: its instant, and that instant's local time.
const Clock& system_clock();

/// A clock the caller sets and moves.
class FixedClock : public Clock {
  public:
    explicit FixedClock(LocalDateTime at) : at_(at) {}
    LocalDateTime now() const override { return at_; }
    void set(LocalDateTime at) { at_ = at; }

  private:
    LocalDateTime at_;
};

}  // namespace quilmo::diary
