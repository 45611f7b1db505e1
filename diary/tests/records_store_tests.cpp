// The data file: our bytes against python3's json module, the reading rules of
// older and odd files, files that must not be taken (and are never written
// over), and the store's orders, task mirrors and next tasks.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "diary/data_store.h"
#include "diary/task_rules.h"
#include "diary/tests/diary_test_support.h"

namespace fs = std::filesystem;
using namespace quilmo::diary;
using namespace quilmo::diary::testing;
using quilmo::shell::testing::read_bytes;
using quilmo::shell::testing::TempDir;
using quilmo::shell::testing::write_bytes;
using Json = nlohmann::ordered_json;

namespace {

// Writes the older file on disk and, on stdout, what python3's json module
// makes of the records the store should hold after loading it.
const char* GOLDEN_SCRIPT = R"PY(
import json, sys
older = {
  "appointments": [
    {"appointment_id": "a1", "start_date": "2026-05-06", "time_mode": "specific",
     "time_value": "09:30", "end_time": "10:00", "subject": "  Caf\u00e9 meeting ",
     "notes": "Line one\nline two \u2603", "excluded_dates": [3, "2026-05-13"],
     "recurrence": {"pattern": "weekly"}, "reminder": {"enabled": True, "method": "both"},
     "created_at": "2026-01-02T03:04:05", "updated_at": "2026-01-02T03:04:05"},
    {"appointment_id": "m1", "start_date": "2026-03-01", "end_date": "2026-03-01",
     "time_mode": "all_day", "start_time": "", "end_time": "", "subject": "edited by hand",
     "linked_task_id": "t1", "linked_task_kind": "due", "created_at": "2025-12-01T00:00:00",
     "updated_at": "2025-12-01T00:00:00"}
  ],
  "tasks": [
    {"task_id": "t1", "subject": "Pay rent", "due_date": "2026-03-10", "status": "in_progress",
     "percent_complete": "40", "reminder": {}, "recurrence": {"pattern": "fortnightly", "interval": 0},
     "created_at": "2025-12-01T00:00:00", "updated_at": "2025-12-01T00:00:00"}
  ],
  "settings": {},
  "saved_at": "2020-01-01T00:00:00"
}
open(sys.argv[1], "w").write(json.dumps(older))
now = "2026-05-06T12:00:00"
rule = {"pattern": "weekly", "interval": 1, "end_mode": "never", "count": 1, "until": "",
        "monthly_mode": "same_date", "monthly_weekday": -1, "monthly_weekday_position": 0}
none_rule = dict(rule, pattern="none")
def reminder(**kw):
    r = {"enabled": False, "minutes_before": 15, "method": "speech", "message": "", "sound_path": ""}
    r.update(kw)
    return r
def appointment(**kw):
    a = {"appointment_id": "", "start_date": "", "end_date": "", "time_mode": "", "start_time": "",
         "end_time": "", "subject": "", "linked_task_id": "", "linked_task_kind": "",
         "suppress_conflict_warnings": False, "meeting_link": "", "attachment_path": "", "notes": "",
         "excluded_dates": [], "recurrence": none_rule, "reminder": reminder(),
         "created_at": now, "updated_at": now}
    a.update(kw)
    return a
expected = {
  "appointments": [
    appointment(appointment_id="m1", start_date="2026-03-10", end_date="2026-03-10",
                time_mode="all_day", subject="Task due: Pay rent", linked_task_id="t1",
                linked_task_kind="due", suppress_conflict_warnings=True,
                created_at="2025-12-01T00:00:00"),
    appointment(appointment_id="a1", start_date="2026-05-06", end_date="2026-05-06",
                time_mode="specific", start_time="09:30", end_time="10:00",
                subject="Caf\u00e9 meeting", notes="Line one\nline two \u2603",
                excluded_dates=["2026-05-13"], recurrence=rule,
                reminder=reminder(enabled=True, method="speech_sound"),
                created_at="2026-01-02T03:04:05", updated_at="2026-01-02T03:04:05"),
  ],
  "tasks": [
    {"task_id": "t1", "subject": "Pay rent", "due_date": "2026-03-10", "status": "in_progress",
     "category": "", "priority": "medium", "percent_complete": 40, "attachment_path": "",
     "reminder": {"enabled": False, "reminder_date": "", "reminder_time": "", "method": "speech",
                  "message": "", "sound_path": ""},
     "recurrence": {"pattern": "none", "interval": 1}, "generated_next_task_id": "", "notes": "",
     "created_at": "2025-12-01T00:00:00", "updated_at": "2025-12-01T00:00:00"}
  ],
  "settings": {"minimize_to_tray": False, "view_mode": "day", "time_display": "24",
    "week_start": "monday", "task_status_filter": "All statuses",
    "default_reminder_method": "speech", "default_reminder_sound": "",
    "phone_calendar_enabled": False, "phone_calendar_path": "",
    "phone_calendar_include_notes": False, "phone_calendar_include_meeting_links": False,
    "phone_calendar_include_attachment_paths": False, "phone_calendar_last_published_at": "",
    "phone_calendar_subscription_url": "", "calendar_timezone": "Europe/London",
    "last_holiday_country": "GB"},
  "saved_at": now
}
sys.stdout.write(json.dumps(expected, indent=2, ensure_ascii=True).replace("\n", "\r\n"))
)PY";

// Has a side effect besides its result: the script writes the older data file to older_file, and
// the expected bytes come back from its output. It must therefore run before a store opens that
// file. The script turns line ends into CRLF after dumping, which leaves line breaks inside texts
// alone, as json has already escaped them.
std::string python_golden(const fs::path& older_file) {
    TempDir dir;
    write_bytes(dir / "golden.py", GOLDEN_SCRIPT);
    const std::string command = "/usr/bin/python3 " + (dir / "golden.py").string() + " " +
                                older_file.string() + " > " + (dir / "out").string();
    // A failure here is reported but does not stop the test, so a later mismatch of the bytes may
    // be only the consequence of a script that did not run.
    EXPECT_EQ(std::system(command.c_str()), 0);
    return read_bytes(dir / "out");
}

// A task with fixed timestamps and default values for whatever is not passed in; an empty due date
// means a task without one.
TaskItem task(const std::string& id, const std::string& subject, const std::string& due) {
    TaskItem t;
    t.task_id = id;
    t.subject = subject;
    t.due_date = due;
    t.created_at = t.updated_at = "2026-01-01T00:00:00";
    return t;
}

}  // namespace

// Loading alone repairs and rewrites the file. The hand-edited mirror m1 gets its subject and date
// back from task t1 ("Task due: Pay rent", 10 March) and so sorts before a1. In a1 the method
// "both" becomes "speech_sound" and the 3 among the excluded dates is dropped. In the task, "40"
// becomes 40, and the pattern "fortnightly" with interval 0 becomes "none" with 1.
TEST(DiaryDataFile, LoadedOlderFileIsWrittenBackAsPythonWritesIt) {
    TempDir dir;
    const fs::path file = dir / DATA_FILE_NAME;
    // Must come before the store is made, since this call also puts the older file in place.
    const std::string golden = python_golden(file);
    // Noon on 6 May is the script's own "now"; another time would change saved_at and the repaired
    // mirror's updated_at.
    FixedClock clock(at("2026-05-06", 12));
    DataStore store(file, clock);
    // No save is asked for: the constructor has already written the file when it returns.
    const std::string written = read_bytes(file);
    // Comparing bytes also fixes the order of the keys, the indentation, the CRLF line ends and
    // the escapes, which a comparison of parsed values would not notice.
    EXPECT_EQ(written, golden);
    EXPECT_EQ(written.find('\xC3'), std::string::npos);
    EXPECT_NE(written.find("Caf\\u00e9"), std::string::npos);
    // Python keeps an empty list on one line even when it indents, and it adds no line end after
    // the last brace.
    EXPECT_NE(written.find("\"excluded_dates\": [],\r\n"), std::string::npos);
    EXPECT_NE(written.back(), '\n');
}

// Looking at the diary must not create files; the first change does.
TEST(DiaryDataFile, MissingFileGivesDefaultsAndWritesNothingUntilAChange) {
    TempDir dir;
    // The folder "sub" does not exist yet either, so the first save has to make it as well.
    const fs::path file = dir / "sub" / DATA_FILE_NAME;
    FixedClock clock(at("2026-05-06"));
    DataStore store(file, clock);
    EXPECT_TRUE(store.appointments().empty());
    EXPECT_EQ(store.settings(), AppSettings{});
    EXPECT_FALSE(fs::exists(file));
    store.add(appointment("x", "2026-05-06", "Lunch"));
    EXPECT_TRUE(fs::exists(file));
}

// Odd values in a task are mostly mended and not refused. These cases fix what each one becomes,
// and the end of the test does the same for appointments and for a setting of another type.
TEST(DiaryDataFile, ReadingRulesForOddAndOlderValues) {
    struct Case {
        const char* task_json;
        int percent;
        const char* pattern;
        int interval;
        const char* status;
        const char* priority;
        const char* method;
    };
    // Percentages are held within 0 to 100 (150 gives 100, -5 gives 0), cut and not rounded (62.8
    // gives 62), read from text where possible (" 40 ") and 0 otherwise ("abc"). An interval below
    // 1 becomes 1, and "2" is read as 2. A blank status becomes "not_started", while the priority
    // "urgent" is kept as it stands. "Message And Sound" is an older name of "speech_sound"; the
    // unknown method "shout" falls back to "speech".
    const std::vector<Case> cases = {
        {R"({"subject": "a", "percent_complete": "abc"})", 0, "none", 1, "not_started", "medium",
         "speech"},
        {R"({"subject": "a", "percent_complete": 150, "recurrence": {"pattern": "weekly", "interval": -3}})",
         100, "weekly", 1, "not_started", "medium", "speech"},
        {R"({"subject": "a", "percent_complete": -5, "status": " ", "priority": "urgent"})", 0,
         "none", 1, "not_started", "urgent", "speech"},
        {R"({"subject": "a", "percent_complete": 62.8, "reminder": {"method": "Message And Sound"}})",
         62, "none", 1, "not_started", "medium", "speech_sound"},
        {R"({"subject": "a", "percent_complete": " 40 ", "recurrence": {"interval": "2"},
             "reminder": {"method": "shout"}})",
         40, "none", 2, "not_started", "medium", "speech"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.task_json);
        // The time and the id maker are passed in, so the result is the same on every run. Both
        // are used here because none of the records has an id or a creation time.
        const TaskItem t = task_from_dict(Json::parse(c.task_json), "now", [] { return "new"; });
        EXPECT_EQ(t.percent_complete, c.percent);
        EXPECT_EQ(t.recurrence.pattern, c.pattern);
        EXPECT_EQ(t.recurrence.interval, c.interval);
        EXPECT_EQ(t.status, c.status);
        EXPECT_EQ(t.priority, c.priority);
        EXPECT_EQ(t.reminder.method, c.method);
        EXPECT_EQ(t.task_id, "new");
        EXPECT_EQ(t.created_at, "now");
    }
    // The id and the start date are enough for an appointment: the end date is taken from the
    // start date, and without a time mode it lasts all day.
    const Appointment a = appointment_from_dict(
        Json::parse(R"({"appointment_id": "x", "start_date": "2026-05-06"})"), "now");
    EXPECT_EQ(a.end_date, "2026-05-06");
    EXPECT_EQ(a.time_mode, "all_day");

    // A setting of another type is kept as it was stored, and counts as 24-hour.
    AppSettings s = settings_from_dict(Json::parse(R"({"time_display": 36})"));
    // The number comes back as a number. Turning it into the text "36" on the way would already
    // change the user's file.
    EXPECT_EQ(to_dict(s)["time_display"], 36);
    EXPECT_EQ(format_time_for_display("17:05", s.time_display), "17:05");
    // Setting a value replaces the stored one whatever its type was, so the number 36 gives way to
    // the text "12".
    set_setting(s, "time_display", "12");
    EXPECT_EQ(to_dict(s)["time_display"], "12");
}

// The limits of the reading rules: broken JSON, an appointment without its id or start date, a
// number as subject, a name that is not known in the settings, a recurrence or a reminder, and an
// interval that is no number. One such record refuses the whole file.
TEST(DiaryDataFile, FilesThatCannotBeTakenWhole) {
    // An interval of "often" refuses the file, whereas a percentage of "abc" is merely read as 0;
    // the two fields do not share a rule.
    const std::vector<std::string> files = {
        "{\"appointments\": [",
        R"({"appointments": [{"start_date": "2026-05-06"}]})",
        R"({"appointments": [{"appointment_id": "x"}]})",
        R"({"appointments": [{"appointment_id": "x", "start_date": "2026-05-06", "subject": 5}]})",
        R"({"appointments": [{"appointment_id": "x", "start_date": "2026-05-06",
            "recurrence": {"pattern": "daily", "every": 2}}]})",
        R"({"tasks": [{"subject": "t", "recurrence": {"interval": "often"}}]})",
        R"({"tasks": [{"subject": "t", "reminder": {"snooze": true}}]})",
        R"({"settings": {"theme": "dark"}})",
    };
    for (const auto& bytes : files) {
        SCOPED_TRACE(bytes);
        TempDir dir;
        write_bytes(dir / DATA_FILE_NAME, bytes);
        FixedClock clock(at("2026-05-06"));
        // The constructor itself throws, so there is no half-loaded store that could save over the
        // file, and the bytes on disk must be unchanged afterwards.
        EXPECT_THROW(DataStore(dir / DATA_FILE_NAME, clock), DataFileError);
        EXPECT_EQ(read_bytes(dir / DATA_FILE_NAME), bytes);
    }
}

// Two situations: a store that could not be made or loaded must refuse every change without
// touching the file, and a store in good order must survive a failed reload.
TEST(DiaryDataFile, UnreadableFileStaysByteIdenticalAfterEveryOperation) {
    TempDir dir;
    const fs::path file = dir / DATA_FILE_NAME;
    // The JSON is well formed; the unknown setting "colour" is what gets it refused. The CRLF line
    // ends help to show any rewriting.
    const std::string bytes =
        "{\r\n  \"appointments\": [],\r\n  \"tasks\": [],\r\n  \"settings\": {\"colour\": 1}\r\n}";
    write_bytes(file, bytes);
    FixedClock clock(at("2026-05-06"));
    // The optional lets the test see the outcome: when the constructor throws inside emplace(), it
    // stays empty.
    std::optional<DataStore> holder;
    try {
        holder.emplace(file, clock);
    } catch (const DataFileError&) {
    }
    ASSERT_FALSE(holder);
    // The store as the program keeps it after the failed start.
    write_bytes(dir / "other.json", "{}");
    // A store object is needed for the operations below, so it is made from a readable "{}" first.
    // The file is then replaced beneath it, and load() fails on an existing object, leaving
    // loaded() false.
    DataStore store(dir / "other.json", clock);
    write_bytes(dir / "other.json", bytes);
    EXPECT_THROW(store.load(), DataFileError);
    EXPECT_FALSE(store.loaded());
    TaskItem t = task("t", "Call", "2026-05-07");
    t.reminder = {true, "2026-05-07", "09:00", "speech", "", ""};
    // The operations run in this order on one store. Some name records it does not hold, such as
    // remove("a"), and they must still report that saving is impossible instead of quietly finding
    // nothing to do.
    const std::vector<std::function<void()>> operations = {
        [&] { store.save(); },
        [&] { store.add(appointment("a", "2026-05-06", "A")); },
        [&] { store.update(appointment("a", "2026-05-06", "B")); },
        [&] { store.remove("a"); },
        [&] {
            store.update_settings({{"view_mode", "week"}});
        },
        [&] { store.add_task(t); },
        [&] {
            t.status = "completed";
            store.update_task(t);
        },
        [&] { store.clear_task_reminder("t"); },
        [&] { store.delete_task("t"); },
        [&] { store.add_all({appointment("b", "2026-05-06", "B")}).run(); },
    };
    for (const auto& op : operations) {
        EXPECT_THROW(op(), DataSaveError);
        // Checked after each operation and not once at the end, so that a failure points at the
        // operation that wrote.
        EXPECT_EQ(read_bytes(dir / "other.json"), bytes);
    }
    // A reload that fails keeps the file and content the store had.
    write_bytes(dir / "good.json", "{}");
    DataStore good(dir / "good.json", clock);
    // Gives the store content that a failed reload could lose.
    good.add(appointment("kept", "2026-05-06", "Kept"));
    EXPECT_THROW(good.reload_from(dir / "other.json"), DataFileError);
    // The path must stay too: had it moved to other.json, the next save would write over the file
    // that could not be read.
    EXPECT_EQ(good.file_path(), dir / "good.json");
    ASSERT_EQ(good.appointments().size(), 1u);
    EXPECT_EQ(read_bytes(dir / "other.json"), bytes);
}

// Records are added in a different order from the expected one, so the order in the lists can only
// come from sorting.
TEST(DiaryStore, KeepsAppointmentsAndTasksInTheirOrders) {
    TempDir dir;
    FixedClock clock(at("2026-05-06"));
    DataStore store(dir / DATA_FILE_NAME, clock);
    store.add(appointment("s", "2026-05-06", "Zed", "specific", "08:00", "09:00"));
    store.add(appointment("m", "2026-05-06", "Walk", "morning"));
    store.add(appointment("d", "2026-05-06", "holiday", "all_day"));
    store.add(appointment("p", "2026-05-06", "Tea", "afternoon"));
    store.add(appointment("e", "2026-05-05", "Earlier", "specific", "23:00", "23:30"));
    std::vector<std::string> ids;
    for (const auto& a : store.appointments()) ids.push_back(a.appointment_id);
    // The date comes first, which puts 5 May in front. Within 6 May the expected order is that of
    // the time mode names as text: afternoon, all_day, morning, specific. It is not the order of
    // the day, as the afternoon comes before the morning.
    EXPECT_EQ(ids, (std::vector<std::string>{"e", "p", "d", "m", "s"}));

    store.add_task(task("1", "b", ""));
    store.add_task(task("2", "A", "2026-06-01"));
    store.add_task(task("3", "a", ""));
    std::vector<std::string> order;
    for (const auto& t : store.tasks()) order.push_back(t.task_id);
    // Tasks with a date come before those without one; the undated ones follow by subject, "a"
    // before "b", although "b" was added first.
    EXPECT_EQ(order, (std::vector<std::string>{"2", "3", "1"}));
}

// add_all() changes the memory at once and hands back the write to be run later. Other saves can
// happen in between, and the late write must not undo them.
TEST(DiaryStore, ABatchIsSortedInAndItsLateWriteNeverReplacesANewerSave) {
    TempDir dir;
    const fs::path file = dir / DATA_FILE_NAME;
    FixedClock clock(at("2026-05-06"));
    DataStore store(file, clock);
    store.add(appointment("m", "2026-05-06", "Middle"));
    const std::string before = read_bytes(file);
    PendingWrite first = store.add_all(
        {appointment("z", "2026-05-09", "Last"), appointment("a", "2026-05-01", "First")});
    std::vector<std::string> ids;
    for (const auto& a : store.appointments()) ids.push_back(a.appointment_id);
    // The batch is merged around the appointment that was already there and not appended after it.
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "m", "z"}));
    EXPECT_EQ(read_bytes(file), before);  // written only by the pending write
    first.run();
    // A second store opened on the same file shows what reached the disk.
    EXPECT_EQ(DataStore(file, clock).appointments().size(), 3u);

    // A save made after a batch was taken wins, whichever reaches the disk first.
    PendingWrite late = store.add_all({appointment("b", "2026-05-02", "Second")});
    // remove() saves at once, and this save already holds "b", because the batch is in memory. The
    // late write was taken while "m" still existed, so letting it through would bring "m" back.
    store.remove("m");
    late.run();
    DataStore reread(file, clock);
    ids.clear();
    for (const auto& a : reread.appointments()) ids.push_back(a.appointment_id);
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "z"}));
}

// The whole life of a weekly task: its mirrors in the calendar, the next task made when it is
// completed, and no further one when it is reopened and completed again.
TEST(DiaryStore, CompletingARepeatingTaskMakesItsNextTaskOnce) {
    TempDir dir;
    const fs::path file = dir / DATA_FILE_NAME;
    FixedClock clock(at("2026-03-01"));
    DataStore store(file, clock);
    TaskItem t = task("t1", "Bins", "2026-03-10");
    t.recurrence = {"weekly", 1};
    // The reminder is one day before the due date, and the next task has to keep that distance.
    t.reminder = {true, "2026-03-09", "17:30", "speech", "Put the bins out", ""};
    store.add_task(t);
    ASSERT_TRUE(store.find_task_due_appointment("t1"));
    const auto reminder_mirror = store.find_task_reminder_appointment("t1");
    ASSERT_TRUE(reminder_mirror);
    EXPECT_EQ(reminder_mirror->start_time, "17:30");
    // A reminder's mirror lasts one minute, and its own reminder is set to 0 minutes before, so
    // that it fires at the task's time and not earlier.
    EXPECT_EQ(reminder_mirror->end_time, "17:31");
    EXPECT_EQ(reminder_mirror->reminder.minutes_before, 0);

    t.status = "completed";
    store.update_task(t);
    ASSERT_EQ(store.tasks().size(), 2u);
    // Copies and not references, because the updates and the deletion further down change the
    // store's list. The completed task is first, as its date is the earlier one.
    const TaskItem done = store.tasks()[0];
    const TaskItem next = store.tasks()[1];
    EXPECT_EQ(done.generated_next_task_id, next.task_id);
    // One week is added to both dates: the due date goes from 10 to 17 March and the reminder from
    // 9 to 16 March, while its time stays at 17:30.
    EXPECT_EQ(next.due_date, "2026-03-17");
    EXPECT_EQ(next.status, "not_started");
    EXPECT_EQ(next.percent_complete, 0);
    EXPECT_EQ(next.reminder.reminder_date, "2026-03-16");
    EXPECT_EQ(next.reminder.reminder_time, "17:30");
    // A completed task loses both of its mirrors, so the two appointments counted below belong to
    // the next task.
    EXPECT_FALSE(store.find_task_due_appointment("t1"));
    EXPECT_FALSE(store.find_task_reminder_appointment("t1"));
    EXPECT_EQ(store.find_task_due_appointment(next.task_id)->start_date, "2026-03-17");
    EXPECT_EQ(store.find_task_reminder_appointment(next.task_id)->start_date, "2026-03-16");
    EXPECT_EQ(store.appointments().size(), 2u);

    // Reopened and completed again, also after the next task is gone: nothing new.
    TaskItem reopened = store.tasks()[0];
    reopened.status = "in_progress";
    // The link to the next task is cleared in the caller's copy. The store must still know that
    // one was made, or completing the task again would make another.
    reopened.generated_next_task_id.clear();
    store.update_task(reopened);
    // Deleting the next task takes its two mirrors with it, and its absence must not be read as a
    // reason to make it anew.
    store.delete_task(next.task_id);
    reopened.status = "completed";
    store.update_task(reopened);
    EXPECT_EQ(store.tasks().size(), 1u);
    EXPECT_TRUE(store.appointments().empty());

    // The file holds what the store holds.
    DataStore again(file, clock);
    EXPECT_EQ(again.tasks(), store.tasks());
}

// Follows one task through changes of its dates and times: a mirror is updated in place while
// there is something to show, and removed when there is not.
TEST(DiaryStore, MirrorsFollowTheTask) {
    TempDir dir;
    FixedClock clock(at("2026-03-01"));
    DataStore store(dir / DATA_FILE_NAME, clock);
    TaskItem t = task("t", "Late call", "2026-03-10");
    // The last minute of the day: one minute after 23:59 is 00:00, so the mirror has to end on the
    // next date, 10 March.
    t.reminder = {true, "2026-03-09", "23:59", "sound", "", "/tmp/a.wav"};
    store.add_task(t);
    const auto late = store.find_task_reminder_appointment("t");
    ASSERT_TRUE(late);
    EXPECT_EQ(late->end_time, "00:00");
    EXPECT_EQ(late->end_date, "2026-03-10");
    EXPECT_EQ(late->subject, "Task reminder: Late call");
    EXPECT_EQ(store.find_task_due_appointment("t")->subject, "Task due: Late call");

    const std::string id = late->appointment_id;
    // Moving the clock makes a difference visible: a mirror deleted and made again would carry 2
    // March as its creation time.
    clock.set(at("2026-03-02"));
    t.reminder.reminder_time = "08:00";
    store.update_task(t);
    EXPECT_EQ(store.find_task_reminder_appointment("t")->appointment_id, id);
    EXPECT_EQ(store.find_task_reminder_appointment("t")->created_at, late->created_at);

    // The reminder is still enabled and has its date, but without a time there is no moment to put
    // in the calendar, so the mirror goes.
    t.reminder.reminder_time.clear();
    store.update_task(t);
    EXPECT_FALSE(store.find_task_reminder_appointment("t"));
    // The due mirror depends on the due date alone and had stayed while the reminder's mirror was
    // removed.
    t.due_date.clear();
    store.update_task(t);
    EXPECT_FALSE(store.find_task_due_appointment("t"));
}

TEST(DiaryStore, OperationsThatChangeNothingWriteNothing) {
    TempDir dir;
    const fs::path file = dir / DATA_FILE_NAME;
    FixedClock clock(at("2026-03-01"));
    DataStore store(file, clock);
    store.add_task(task("t", "Plain", ""));
    const std::string before = read_bytes(file);
    clock.set(at("2026-03-02"));  // any write would renew saved_at
    // The task has no reminder, so the call returns false, which tells the caller that nothing was
    // changed.
    EXPECT_FALSE(store.clear_task_reminder("t"));
    // An update does not add: a task whose id the store does not hold is ignored.
    store.update_task(task("unknown", "X", ""));
    EXPECT_EQ(read_bytes(file), before);
    // A settings update is written even when its name is not a known setting, so saved_at is
    // renewed and the bytes differ.
    store.update_settings({{"no_such_setting", 1}});
    EXPECT_NE(read_bytes(file), before);
}

// Clearing returns true when there was a reminder, and it takes away the task's settings and the
// mirror together.
TEST(DiaryStore, ClearingAFiredTaskReminder) {
    TempDir dir;
    FixedClock clock(at("2026-03-01"));
    DataStore store(dir / DATA_FILE_NAME, clock);
    TaskItem t = task("t", "Call", "");
    t.reminder = {true, "2026-03-09", "14:00", "speech", "Ring", ""};
    store.add_task(t);
    EXPECT_TRUE(store.clear_task_reminder("t"));
    // The whole block must equal the defaults: the date, time and message go as well, not just the
    // enabled mark.
    EXPECT_EQ(store.tasks()[0].reminder, TaskReminderSettings{});
    EXPECT_EQ(task_reminder_description(store.tasks()[0].reminder, day_first_date_format()),
              "No reminder");
    EXPECT_FALSE(store.find_task_reminder_appointment("t"));
}
