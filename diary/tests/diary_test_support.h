// Shared by the diary tests: dates from ISO text, appointments and tasks from
// a few fields, a fixed clock, and python3 as the reference.
#pragma once

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "diary/clock.h"
#include "diary/dates.h"
#include "diary/records.h"
#include "shell/tests/shell_test_env.h"

namespace quilmo::diary::testing {

// Throws on text that parse_iso_date rejects, so a mistyped date fails the test at once instead of
// letting it run on with some other day.
inline Date day(const std::string& iso) {
    const auto d = parse_iso_date(iso);
    if (!d) throw std::invalid_argument(iso);
    return *d;
}

inline LocalDateTime at(const std::string& iso_day, int hour = 9, int minute = 0, int second = 0) {
    return LocalDateTime{day(iso_day), hour, minute, second};
}

inline Appointment appointment(const std::string& id, const std::string& start,
                               const std::string& subject, const std::string& time_mode = "all_day",
                               const std::string& start_time = "", const std::string& end_time = "",
                               const std::string& end = "") {
    Appointment a;
    a.appointment_id = id;
    a.start_date = start;
    // An empty end means a one-day appointment: with start "2026-05-06" and no end given, both
    // dates become 2026-05-06.
    a.end_date = end.empty() ? start : end;
    a.subject = subject;
    a.time_mode = time_mode;
    a.start_time = start_time;
    a.end_time = end_time;
    // Both stamps are the same fixed text, so records built here do not differ from run to run.
    a.created_at = a.updated_at = "2026-01-01T00:00:00";
    return a;
}

inline RecurrenceRule rule(const std::string& pattern, int interval = 1,
                           const std::string& end_mode = "never", int count = 1,
                           const std::string& until = "",
                           const std::string& monthly_mode = "same_date", int weekday = -1,
                           int position = 0) {
    // The values are matched to the fields by position alone. Several neighbours share a type, so
    // a changed field order in RecurrenceRule could still compile and quietly fill the wrong
    // fields.
    return RecurrenceRule{pattern, interval,     end_mode, count,
                          until,   monthly_mode, weekday,  position};
}

/// Runs a python3 script that reads JSON on stdin and prints JSON.
inline nlohmann::json run_python(const std::string& script, const nlohmann::json& input) {
    // Each call gets its own folder, so the script, input and output of one call never mix with
    // those of another.
    shell::testing::TempDir dir;
    shell::testing::write_bytes(dir / "script.py", script);
    shell::testing::write_bytes(dir / "input.json", input.dump());
    const std::string command = "/usr/bin/python3 " + (dir / "script.py").string() + " < " +
                                (dir / "input.json").string() + " > " + (dir / "out").string();
    // EXPECT is used because ASSERT needs a function returning void. After a failed script the
    // code therefore goes on, and output that is not JSON makes parse throw.
    EXPECT_EQ(std::system(command.c_str()), 0) << script;
    return nlohmann::json::parse(shell::testing::read_bytes(dir / "out"));
}

}  // namespace quilmo::diary::testing
