// Recording schedules: moving on, row texts, a clock change, and the check loop
// over a fake recorder and a hand-driven clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "mediacentre/mainwindow/record_manual.h"
#include "mediacentre/mainwindow/schedule_rules.h"
#include "shell/tests/heard_log.h"

using quilmo::shell::testing::last_said;

using namespace quilmo::media;
namespace fs = std::filesystem;

namespace {

// The result is dereferenced unchecked, so pass only text that parse_local_date_time accepts.
// Malformed times reach the code under test as plain strings through schedule() instead.
LocalDateTime at(const char* text) { return *parse_local_date_time(text); }

// Start and repeat stay raw text, so a test can pass values that do not parse, such as "tomorrow".
// The id defaults to "1"; records that must count as separate schedules need their own id.
UserData schedule(const char* start, int minutes, const char* repeat, const char* id = "1") {
    return UserData{{"id", id},
                    {"station_name", "Jazz FM"},
                    {"station_category", "Favourites"},
                    {"stream_url", "http://127.0.0.1:9/jazz"},
                    {"source", "Quilmo"},
                    {"start_time", start},
                    {"duration_minutes", minutes},
                    {"repeat", repeat},
                    {"completed", false},
                    {"suspended", false}};
}

}  // namespace

// The next start must lie strictly after now. In the first weekly row now equals an occurrence, 14
// March 18:05, so the result is a week later. In the second, 2020-01-01 is a Wednesday, and the
// first Wednesday 06:00 after Friday 7 March 2025 is 12 March.
TEST(ScheduleAdvance, MovesToTheFirstStartAfterNow) {
    struct Case {
        const char* start;
        const char* repeat;
        const char* now;
        const char* next;  // empty: completed instead
    } cases[] = {
        // Missed 09:00 yesterday, found at 10:10 today: tomorrow 09:00.
        {"2025-03-06T09:00", "Daily", "2025-03-07T10:10", "2025-03-08T09:00"},
        // Today's 10:00-11:00 window is open at 10:30 and still skipped.
        {"2025-03-06T10:00", "Daily", "2025-03-07T10:30", "2025-03-08T10:00"},
        {"2025-03-07T18:05", " weekly ", "2025-03-14T18:05", "2025-03-21T18:05"},
        {"2020-01-01T06:00", "Weekly", "2025-03-07T10:00", "2025-03-12T06:00"},
        {"2024-02-28T23:30", "DAILY", "2024-02-29T23:45", "2024-03-01T23:30"},
        {"2025-03-07T18:05", "Once", "2025-03-07T19:10", ""},
        {"2025-03-07T18:05", "Hourly", "2025-03-07T19:10", ""},
        {"not a time", "Daily", "2025-03-07T19:10", ""},
    };
    for (const auto& c : cases) {
        UserData s = schedule(c.start, 60, c.repeat);
        advance_recurring_schedule(s, at(c.now));
        // An empty next stands for the three ways to end up completed: a one-off, a repeat word
        // that is not known ("Hourly") and a start that cannot be read.
        if (*c.next) {
            EXPECT_EQ(s["start_time"], c.next) << c.start << " " << c.repeat;
            EXPECT_FALSE(s["completed"].get<bool>());
        } else {
            EXPECT_TRUE(s["completed"].get<bool>()) << c.start << " " << c.repeat;
        }
    }
}

TEST(ScheduleAdvance, KeepsTheWallClockTimeAcrossTheClockChange) {
    const char* old_tz = std::getenv("TZ");
    // The text is copied before setenv, which may invalidate what getenv returned. Afterwards
    // old_tz serves only to tell whether TZ was set at all.
    const std::string saved = old_tz ? old_tz : "";
    setenv("TZ", "Europe/London", 1);
    // The C library keeps its own copy of the zone, so tzset has to follow each change of TZ.
    tzset();
    // 2025-03-30 12:00 UTC is 13:00 summer time in London.
    const auto instant =
        std::chrono::sys_days{std::chrono::year{2025} / 3 / 30} + std::chrono::hours{12};
    const LocalDateTime now = local_date_time(instant);
    // The checks in this test are EXPECT and not ASSERT, because an ASSERT would return before TZ
    // is put back and leave London time to the tests that follow.
    EXPECT_EQ(format_start_time(now), "2025-03-30T13:00");
    UserData daily = schedule("2025-03-29T18:00", 30, "Daily");
    advance_recurring_schedule(daily, now);
    // Only 23 hours lie between these two 18:00 starts, as the night lost an hour. Adding 24 hours
    // to the instant would give 19:00, so the step has to be made on the calendar date.
    EXPECT_EQ(daily["start_time"], "2025-03-30T18:00");
    // Back in October: a week on from before the change is still 07:15.
    UserData weekly = schedule("2025-10-20T07:15", 30, "Weekly");
    // The clocks have gone back by 09:00 UTC on 26 October, so now is 09:00 local time. The week
    // is an hour longer than 168 hours; counted in elapsed time the start would slip to 06:15.
    advance_recurring_schedule(
        weekly, local_date_time(std::chrono::sys_days{std::chrono::year{2025} / 10 / 26} +
                                std::chrono::hours{9}));
    EXPECT_EQ(weekly["start_time"], "2025-10-27T07:15");
    if (old_tz)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(ScheduleRecord, ReadingRulesAndRowTexts) {
    UserData s = schedule("2025-03-07T18:05", 60, "Weekly");
    s["suspended"] = true;
    EXPECT_EQ(schedule_display_name(s),
              "Jazz FM, March 7, 2025, 6:05 PM, 60 minutes, Weekly, Suspended");
    // Covers the fallbacks and edges of a row text: a blank name becomes "Unknown station", the
    // hour 00 is written as 12 AM, and "once" is shown capitalised.
    UserData once = schedule("2025-11-10T00:09", 5, "once");
    once["completed"] = true;
    once["station_name"] = "  ";
    EXPECT_EQ(schedule_display_name(once),
              "Unknown station, November 10, 2025, 12:09 AM, 5 minutes, Once, Completed");
    // A start that cannot be parsed is shown as it stands. This Daily record ends in "Scheduled"
    // although its completed flag is set.
    UserData raw = schedule("tomorrow", 5, "Daily");
    raw["completed"] = true;
    EXPECT_EQ(schedule_display_name(raw), "Jazz FM, tomorrow, 5 minutes, Daily, Scheduled");
    raw["start_time"] = "";
    // "Jazz FM, No time" is 16 characters long, so the rest of the row is left out of the
    // comparison.
    EXPECT_EQ(schedule_display_name(raw).substr(0, 16), "Jazz FM, No time");

    // Only the address is given, so category and source must come from defaults, and the blanks
    // around the address must be trimmed.
    UserData bare{{"stream_url", " http://x/ "}};
    const Station st = schedule_station_from_item(bare);
    EXPECT_EQ(st.category, "Favourites");
    EXPECT_EQ(st.source, "Quilmo");
    EXPECT_EQ(st.stream_url, "http://x/");
    // A day the month does not have is refused and not rolled over into March.
    EXPECT_FALSE(parse_local_date_time("2025-02-30T10:00"));
    // The id is the date and time down to the microsecond, with every field zero-padded: 14 digits
    // for the second, then 000042.
    EXPECT_EQ(schedule_id_text(at("2025-03-07T18:05:09.000042")), "20250307180509000042");
    // Twenty minutes carry through hour, day, month and year in one step.
    EXPECT_EQ(format_start_time(add_minutes(at("2025-12-31T23:50"), 20)), "2026-01-01T00:10");

    setenv("QUILMO_SCHEDULE_TEST_DIR", "/srv/rec", 1);
    // Blanks and both layers of quotes have to come off before the variable is expanded and the
    // path is usable.
    EXPECT_EQ(normalise_recording_folder("  \"'$QUILMO_SCHEDULE_TEST_DIR/x'\" "), "/srv/rec/x");
    // Folders compare equal despite differences in letter case, slash direction and a trailing
    // slash.
    EXPECT_TRUE(same_recording_folder("/srv/Rec/x/", "\\srv\\rec\\x"));
    EXPECT_FALSE(same_recording_folder("/srv/rec/x", "/srv/rec/y"));
}

namespace {

// A recorder that writes nothing by itself; the test grows its file.
struct FakeRecorder : RecorderProcess {
    // Points at a flag owned by the fixture's alive list, not by the recorder. A test can
    // therefore end the process by clearing the flag, and the flag outlives the recorder when the
    // loop drops it.
    bool* alive;
    explicit FakeRecorder(bool* a) : alive(a) {}
    bool running() override { return *alive; }
    void stop() override { *alive = false; }
};

// Wires a RecordingScheduleLoop to callbacks that only note what they are given, with time taken
// from elapsed_ms. Nothing happens between steps: a test moves the clock with tick() or
// run_later_for() and then looks at the lists.
class ScheduleLoopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder =
            fs::temp_directory_path() /
            ("schedule_loop_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Leftovers of an earlier run would spoil the tests that look at which files exist.
        fs::remove_all(folder);
        fs::create_directories(folder);
        settings = UserData{{"recording_folder", folder.string()},
                            {"recording_format", "MP3 128K"},
                            {"recording_schedules", UserData::array()}};
        ScheduleLoopHost host;
        host.start_recorder = [this](const Station& station, const fs::path& path,
                                     const std::string& profile) {
            if (real_recorder) return start_stream_recorder(station, path, profile);
            // The path is noted before a start can be refused, so started counts attempts and not
            // successes. The retry test relies on this.
            started.push_back(path);
            if (refuse_starts) throw std::runtime_error("no recorder");
            if (opens_at_once) std::ofstream(path).flush();
            // Each flag has its own allocation, so the pointer held by a FakeRecorder stays valid
            // when the list grows.
            alive.push_back(std::make_unique<bool>(true));
            return std::unique_ptr<RecorderProcess>(
                std::make_unique<FakeRecorder>(alive.back().get()));
        };
        host.finalise = [this](const std::vector<fs::path>& paths, const std::string&) {
            for (const auto& p : paths) finalised.push_back(p);
        };
        host.now = [this] { return seconds_to_time(); };
        host.status = [this](const std::string& s) { statuses.push_back(s); };
        host.speak = [this](const std::string& s) { spoken.push_back(s); };
        host.error = [this](const std::string& s) { errors.push_back(s); };
        host.save = [this] { ++saves; };
        // The due time is absolute, counted from the clock at the moment of the call. Calls due at
        // the same time keep the order in which they were added.
        host.call_later = [this](std::chrono::milliseconds d, std::function<void()> fn) {
            later.emplace(elapsed_ms + d.count(), std::move(fn));
        };
        // Tests go on adding records to settings after this point and expect the loop to see them.
        loop = std::make_unique<RecordingScheduleLoop>(settings, host);
    }
    // The loop goes first, while the folder and the lists its callbacks write to still exist.
    void TearDown() override {
        loop.reset();
        fs::remove_all(folder);
    }
    // Whole minutes are added to base and the seconds are then set from the remainder: 90000 ms
    // gives 10:11:30. This works because base has no seconds of its own.
    LocalDateTime seconds_to_time() const {
        LocalDateTime t = add_minutes(base, elapsed_ms / 60000);
        t.second = static_cast<int>(elapsed_ms / 1000 % 60);
        return t;
    }
    // The clock moves on by `ms`, running the one-shot calls that fall due.
    void run_later_for(long long ms) {
        const long long until = elapsed_ms + ms;
        while (!later.empty() && later.begin()->first <= until) {
            // The clock stands at the due time while the call runs, so a poll that books itself
            // again is spaced from there and can run several times within one span.
            elapsed_ms = later.begin()->first;
            auto fn = std::move(later.begin()->second);
            // The entry is taken out before it runs. The call may add entries of its own, and
            // begin() could then be a different one.
            later.erase(later.begin());
            fn();
        }
        elapsed_ms = until;
    }
    // One 15 s timer step: due one-shot checks first, then the loop.
    void tick() {
        // The clock jumps the whole step at once, so due calls see the end of the step and not
        // their own due time, unlike in run_later_for().
        elapsed_ms += SCHEDULE_CHECK_INTERVAL_MS;
        while (!later.empty() && later.begin()->first <= elapsed_ms) {
            auto fn = std::move(later.begin()->second);
            later.erase(later.begin());
            fn();
        }
        loop->check_recording_schedules();
    }
    // Appending makes the file larger, which is how a recording that receives audio looks to the
    // loop.
    void grow(const fs::path& p) { std::ofstream(p, std::ios::app) << "audio"; }

    fs::path folder;
    UserData settings;
    LocalDateTime base = at("2025-03-07T10:10");
    long long elapsed_ms = 0;
    std::multimap<long long, std::function<void()>> later;
    // One flag for each fake recorder that started, the newest at the back. Refused starts add
    // none.
    std::vector<std::unique_ptr<bool>> alive;
    std::vector<fs::path> started, finalised;
    std::vector<std::string> statuses, spoken, errors;
    int saves = 0;
    // While set, each fake start throws after its path has been noted.
    bool refuse_starts = false;
    bool opens_at_once = true;  // the fake makes its file as it starts
    bool real_recorder = false;
    std::unique_ptr<RecordingScheduleLoop> loop;
};

TEST_F(ScheduleLoopTest, MissedStartRecordsUntilTheEndIntoAFileOfTheScheduledTime) {
    settings["recording_schedules"].push_back(schedule("2025-03-07T10:00", 30, "Once"));
    // A second record under the same id must not start a second recorder.
    settings["recording_schedules"].push_back(schedule("2025-03-07T10:00", 30, "Once"));
    loop->check_recording_schedules();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], folder / "Jazz FM 2025-03-07 10-00-00.mp3");
    EXPECT_EQ(last_said(spoken), "Recording Jazz FM.");
    // The hour's limit only keeps a recording that never ends from hanging the test. The expected
    // run is 20 minutes from 10:10, which is 80 ticks.
    while (loop->active_scheduled_recordings.size() == 1 && elapsed_ms < 3600000) {
        // The file must grow before each check, or the recorder would count as silent and be
        // restarted into a new part.
        grow(started[0]);
        tick();
    }
    // Ends at the first check at or after 10:30.
    EXPECT_EQ(format_start_time(seconds_to_time()), "2025-03-07T10:30");
    EXPECT_EQ(started.size(), 1u);
    EXPECT_EQ(statuses.back(), "Scheduled recording saved to " + started[0].string() + ".");
    EXPECT_EQ(last_said(spoken), "Scheduled recording finished.");
    EXPECT_TRUE(settings["recording_schedules"][0]["completed"].get<bool>());
    EXPECT_TRUE(errors.empty());
    EXPECT_GT(saves, 0);
}

TEST_F(ScheduleLoopTest, SilentRecorderRestartsUpToPartSixAndRunsToTheEnd) {
    settings["recording_schedules"].push_back(schedule("2025-03-07T10:10", 30, "Daily"));
    loop->check_recording_schedules();
    tick();  // the first-file check at 15 s restarts into part 2
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[1], folder / "Jazz FM 2025-03-07 10-10-00 part 2.mp3");
    // The first part is finalised at the restart and does not wait for the end of the schedule.
    EXPECT_EQ(finalised, std::vector<fs::path>{started[0]});
    while (loop->active_scheduled_recordings.size() == 1 && elapsed_ms < 3600000) tick();
    // Six is the limit on parts. The sixth stays silent too, yet it is kept until the end and the
    // whole is reported as saved, without an error.
    ASSERT_EQ(started.size(), 6u);
    EXPECT_EQ(started[5].filename(), "Jazz FM 2025-03-07 10-10-00 part 6.mp3");
    EXPECT_EQ(statuses.back(),
              "Scheduled recording saved in 6 parts. First file: " + started[0].string() + ".");
    EXPECT_EQ(last_said(spoken), "Scheduled recording finished.");
    EXPECT_EQ(settings["recording_schedules"][0]["start_time"], "2025-03-08T10:10");
    EXPECT_TRUE(errors.empty());
}

TEST_F(ScheduleLoopTest, EndsThatCannotRestartAreReportedAndFinaliseEveryPart) {
    // An empty first file and a recorder that cannot start again.
    settings["recording_schedules"].push_back(schedule("2025-03-07T10:10", 30, "Once", "a"));
    loop->check_recording_schedules();
    refuse_starts = true;
    // The check at 15 s finds the first file empty, and the restart is refused. The recording is
    // given up with one error, and the one-off is completed although its end at 10:40 is still far
    // off.
    tick();
    EXPECT_TRUE(loop->active_scheduled_recordings.empty());
    EXPECT_EQ(errors,
              std::vector<std::string>{"Scheduled recording for Jazz FM did not receive audio."});
    EXPECT_TRUE(settings["recording_schedules"][0]["completed"].get<bool>());
    EXPECT_TRUE(fs::exists(started[0]));

    // A recorder that dies while the restart cannot start.
    refuse_starts = false;
    errors.clear();
    finalised.clear();
    settings["recording_schedules"].push_back(schedule("2025-03-07T10:10", 30, "Once", "b"));
    // Now 10:10:30: record "a" is completed and stays idle, so the one active recording is that of
    // "b".
    tick();
    ASSERT_EQ(loop->active_scheduled_recordings.size(), 1u);
    // Copied, because the entry is gone from the list by the time the path is looked up among the
    // finalised ones.
    const fs::path first = loop->active_scheduled_recordings[0].path;
    // With audio in the file the next tick passes the first-file check, so the failure that
    // follows is a recorder that died and not one that stayed silent.
    grow(first);
    tick();
    *alive.back() = false;
    refuse_starts = true;
    tick();
    EXPECT_TRUE(loop->active_scheduled_recordings.empty());
    EXPECT_EQ(errors,
              std::vector<std::string>{"Scheduled recording for Jazz FM stopped unexpectedly."});
    EXPECT_NE(std::find(finalised.begin(), finalised.end(), first), finalised.end());
}

TEST_F(ScheduleLoopTest, FailedStartIsRetriedUntilTheEndAndSkippedRecordsStayPut) {
    refuse_starts = true;
    // One minute from 10:10:00 allows checks at 0, 15, 30, 45 and 60 s, hence the five attempts
    // counted below.
    settings["recording_schedules"].push_back(schedule("2025-03-07T10:10", 1, "Once", "a"));
    // Its window is open during the whole test, so only the suspended flag keeps it from starting.
    UserData suspended = schedule("2025-03-07T10:00", 60, "Once", "b");
    suspended["suspended"] = true;
    settings["recording_schedules"].push_back(suspended);
    settings["recording_schedules"].push_back(schedule("later", 60, "Once", "c"));
    loop->check_recording_schedules();
    tick();
    // Each failed attempt reports its own error, with the text of the exception at the end.
    EXPECT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Could not start scheduled recording for Jazz FM. no recorder");
    tick();
    tick();
    tick();  // 10:11:00, the end itself: still tried
    EXPECT_EQ(started.size(), 5u);
    tick();  // 10:11:00 passed: the one-off is completed without recording
    EXPECT_EQ(started.size(), 5u);
    EXPECT_TRUE(settings["recording_schedules"][0]["completed"].get<bool>());
    EXPECT_FALSE(settings["recording_schedules"][1]["completed"].get<bool>());
    EXPECT_EQ(settings["recording_schedules"][2]["start_time"], "later");
}

// The digit search extends the typed buffer and returns a list index, or -1. When the longer text
// finds nothing it tries the new digit alone, and the buffer keeps that digit even if it fails as
// well: "1" then "8" leaves "8".
TEST(ScheduleEditorRules, DigitSearchAndFieldReading) {
    const std::vector<std::string> minutes = {"00", "01", "02", "03", "07", "10", "30", "59"};
    struct Case {
        const char* buffer;
        char digit;
        int match;
        const char* after;
    } cases[] = {
        {"", '7', 4, "7"},                         // "7" finds "07" by value
        {"3", '0', 6, "30"},                       // typed on: "30"
        {"5", '9', 7, "59"}, {"59", '1', 1, "1"},  // longer than any entry: the digit alone
        {"7", '7', 4, "7"},                        // no "77": retried with "7"
        {"", '8', -1, "8"},  {"1", '8', -1, "8"},
    };
    for (const auto& c : cases) {
        std::string buffer = c.buffer;
        EXPECT_EQ(schedule_list_digit_match(minutes, buffer, c.digit), c.match)
            << c.buffer << c.digit;
        EXPECT_EQ(buffer, c.after);
    }
    const std::vector<std::string> years = {"2026", "2027", "2028", "2029", "2030"};
    // The buffer carries over from call to call, so the order matters: "2" and "20" both stop at
    // 2026, and "203" leads to 2030.
    std::string buffer;
    EXPECT_EQ(schedule_list_digit_match(years, buffer, '2'), 0);  // begins with "2"
    EXPECT_EQ(schedule_list_digit_match(years, buffer, '0'), 0);
    EXPECT_EQ(schedule_list_digit_match(years, buffer, '3'), 4);

    // The hour is on a 12-hour clock and the flag after the minute means afternoon: 12 without it
    // is 00:00, 12 with it stays 12, 6 with it is 18. Durations are held within 1 to 1440 minutes,
    // while text that is no number is refused.
    struct Input {
        ScheduleEditorInput in;
        const char* start;  // empty: refused
        int duration;
    } inputs[] = {
        {{2026, 2, 30, 10, 0, false, "60"}, "", 0},
        {{2026, 4, 31, 10, 0, false, "60"}, "", 0},
        {{2026, 4, 30, 10, 0, false, "sixty"}, "", 0},
        {{2026, 4, 30, 10, 0, false, "0"}, "2026-04-30T10:00", 1},
        {{2026, 4, 30, 12, 0, false, "5000"}, "2026-04-30T00:00", 1440},
        {{2026, 4, 30, 12, 5, true, " 45 "}, "2026-04-30T12:05", 45},
        {{2028, 2, 29, 6, 30, true, "30"}, "2028-02-29T18:30", 30},
    };
    for (const auto& c : inputs) {
        const auto read = read_schedule_editor_input(c.in);
        if (!*c.start) {
            EXPECT_FALSE(read) << c.in.day;
            continue;
        }
        // An ASSERT, since the lines after it dereference the result.
        ASSERT_TRUE(read);
        EXPECT_EQ(format_start_time(read->first), c.start);
        EXPECT_EQ(read->second, c.duration);
    }
}

TEST_F(ScheduleLoopTest, TheStartIsSaidOnceTheRecorderHasOpenedTheStream) {
    opens_at_once = false;
    settings["recording_schedules"].push_back(schedule("2025-03-07T10:10", 30, "Once"));
    loop->check_recording_schedules();
    ASSERT_EQ(started.size(), 1u);
    // The recorder runs but its file is missing, so the polls in this second must find nothing and
    // stay quiet.
    run_later_for(1000);
    EXPECT_TRUE(spoken.empty());
    // ffmpeg makes its output file once it has opened the stream.
    std::ofstream(started[0]).flush();
    run_later_for(SCHEDULE_OPEN_POLL_MS);
    EXPECT_EQ(spoken, std::vector<std::string>{"Recording Jazz FM."});
    EXPECT_EQ(statuses.back(), "Scheduled recording started for Jazz FM.");
    // Once the start has been said the polling must not say it again.
    run_later_for(5000);
    EXPECT_EQ(spoken.size(), 1u);
}

TEST_F(ScheduleLoopTest, AnAddressThatIsNoWebStreamIsRefusedAndNeverRecorded) {
    // Uses the real start function, as the rule under test lives there and the fake would accept
    // any address.
    real_recorder = true;
    for (const char* address : {"-f lavfi -i sine=f=440", "file:///etc/passwd",
                                "concat:/etc/passwd|/etc/hosts", "/etc/passwd"}) {
        SCOPED_TRACE(address);
        errors.clear();
        UserData entry = schedule("2025-03-07T10:10", 30, "Once");
        entry["stream_url"] = address;
        // The whole list is replaced, so each address is tried by a fresh record and the previous
        // one cannot add a second error.
        settings["recording_schedules"] = UserData::array({entry});
        loop->check_recording_schedules();
        EXPECT_TRUE(loop->active_scheduled_recordings.empty());
        EXPECT_EQ(errors, std::vector<std::string>{"Could not start scheduled recording for Jazz "
                                                   "FM. The stream URL must begin with http or "
                                                   "https."});
        EXPECT_TRUE(spoken.empty());
        // The refusal must come before a file is made.
        EXPECT_TRUE(fs::is_empty(folder));
    }
}

}  // namespace
