/*
 * Provides the real clock behind the Clock interface, reading the system time afresh on each call,
 * and turns a local moment into its text.
 */
#include "diary/clock.h"

#include <cstdio>
#include <ctime>

namespace quilmo::diary {

std::string LocalDateTime::iso() const {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), hour, minute, second);
    return buffer;
}

namespace {

class SystemClock : public Clock {
  public:
    LocalDateTime now() const override {
        const std::time_t t = std::time(nullptr);
        std::tm local{};
        localtime_r(&t, &local);
        LocalDateTime at;
        // tm counts years from 1900 and months from 0: tm_year 126 with tm_mon 4 becomes May 2026.
        at.date = Date{date::year{local.tm_year + 1900}, date::month(unsigned(local.tm_mon + 1)),
                       date::day(unsigned(local.tm_mday))};
        at.hour = local.tm_hour;
        at.minute = local.tm_min;
        at.second = local.tm_sec;
        return at;
    }
    std::optional<long long> instant() const override { return std::time(nullptr); }
};

}  // namespace

const Clock& system_clock() {
    // Built once, on the first call, and kept until exit, so the reference stays valid.
    static const SystemClock clock;
    return clock;
}

}  // namespace quilmo::diary
