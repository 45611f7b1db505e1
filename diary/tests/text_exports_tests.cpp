// The text exports against python3's own writing of the same records: the
// layouts, the occurrence order of a period, dates in words, the 12-hour times,
// the tasks' words for what is missing, and CR LF with one final line end.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "diary/tests/diary_test_support.h"
#include "diary/text_exports.h"

using namespace quilmo::diary;
using namespace quilmo::diary::testing;

namespace {

// python3 writes the texts it expects from the same fixture, by its own rules:
// dates through strftime in English, times in 12-hour form by its own arithmetic.
const char* const EXPORT_GOLDEN = R"PY(
import datetime, json, sys
D = datetime.date
def friendly(d): return d.strftime('%A %d %B %Y')
def range_text(a, b): return friendly(a) if a == b else friendly(a) + ' to ' + friendly(b)
def twelve(t):
    h, m = map(int, t.split(':'))
    return '%d:%02d %s' % (h % 12 or 12, m, 'AM' if h < 12 else 'PM')
def finish(lines): return ('\n'.join(lines).rstrip() + '\n').replace('\n', '\r\n')
out = {'empty': finish(['QuilmoDiary export', 'Appointments: 0', ''])}
# May 2026: a two-day conference, a weekly choir on Mondays, a morning walk and a
# timed dentist on the 6th, in the diary's day order.
entries = [
    ('Conference', D(2026, 4, 30), D(2026, 5, 1), 'All day', 'Does not repeat', []),
    ('Choir', None, None, twelve('19:00') + ' to ' + twelve('20:30'), 'Repeats weekly', []),
    ('Walk', D(2026, 5, 6), D(2026, 5, 6), 'Morning', 'Does not repeat', []),
    ('Dentist', D(2026, 5, 6), D(2026, 5, 6), twelve('14:30') + ' to ' + twelve('15:30'),
     'Does not repeat', ['Bring the card', 'Ask about the filling']),
]
rows = [(D(2026, 5, 1), entries[0], D(2026, 4, 30), D(2026, 5, 1))]
for day in (4, 11, 18, 25):
    rows.append((D(2026, 5, day), entries[1], D(2026, 5, day), D(2026, 5, day)))
rows += [(D(2026, 5, 6), entries[2], entries[2][1], entries[2][2]),
         (D(2026, 5, 6), entries[3], entries[3][1], entries[3][2])]
order = {'All day': 0}
rows.sort(key=lambda r: (r[0], order.get(r[1][3], 1), r[1][3] != 'Morning', r[1][0].lower()))
lines = ['QuilmoDiary month export', 'Range: May 2026', 'Appointments: %d' % len(rows), '']
for n, (day, e, first, last) in enumerate(rows, 1):
    lines += ['%d. %s' % (n, e[0]), 'Date: ' + range_text(first, last), 'Time: ' + e[3],
              'Recurrence: ' + e[4], 'Reminder: No reminder']
    if e[5]: lines += ['Notes:'] + e[5]
    lines.append('')
out['month'] = finish(lines)
lines = ['QuilmoDiary tasks export', 'Tasks: 2', '',
         '1. Tax return', 'Status: Past due', 'Possible completion date: 05 May 2026',
         'Repeats: Repeats monthly', 'Category: Home', 'Priority: High',
         'Percentage complete: 100 percent', 'Attachment: /home/me/tax.pdf',
         'Reminder: No reminder', '',
         '2. Bare', 'Status: Not started', 'Possible completion date: No date set',
         'Repeats: Does not repeat', 'Category: None', 'Priority: Medium',
         'Percentage complete: 0 percent', 'Attachment: None', 'Reminder: No reminder', '']
out['tasks'] = finish(lines)
print(json.dumps(out))
)PY";

}  // namespace

// Python's script returns one JSON object holding the expected texts under "empty", "month" and
// "tasks". Each is compared byte for byte with the C++ text after its LF line ends have become CR
// LF, so a stray blank, a different order or a missing last line end fails the test.
TEST(DiaryTextExports, TheTextsEqualPythonsGoldens) {
    const auto golden = run_python(EXPORT_GOLDEN, nlohmann::json::object());
    // Today is fixed at 6 May 2026, so the task due on 5 May counts as past due whatever day the
    // test runs. "12" selects the 12-hour times, such as 2:30 PM for 14:30.
    TextExportOptions options{"12", day_first_date_format(), day("2026-05-06")};
    // With no appointments the header's closing empty line is the last one, and it must be cut:
    // the text ends right after "Appointments: 0" and one line end.
    EXPECT_EQ(text_export_file_bytes(text_export_content({}, options)),
              golden["empty"].get<std::string>());

    // The records stand out of diary order on purpose, with the dentist before the walk of the
    // same day, so the export has to sort them. The conference begins before May: it gets one row,
    // on 1 May, but its Date line still runs from 30 April. The lines below reach the dentist as
    // index 0 and the choir as index 3, so keep those places.
    std::vector<Appointment> diary = {
        appointment("dentist", "2026-05-06", "Dentist", "specific", "14:30", "15:30"),
        appointment("walk", "2026-05-06", "Walk", "morning"),
        appointment("conference", "2026-04-30", "Conference", "all_day", "", "", "2026-05-01"),
        appointment("choir", "2026-05-04", "Choir", "specific", "19:00", "20:30"),
    };
    // The outer spaces and blank lines must go and the inner CR LF must split the notes into two
    // lines; a CR left in would show up as a doubled one in the file bytes.
    diary[0].notes = "  Bring the card\r\nAsk about the filling\n\n";
    // Weekly from Monday 4 May gives the 4th, 11th, 18th and 25th; with the conference, the walk
    // and the dentist that makes the expected 7 rows.
    diary[3].recurrence = rule("weekly");
    const auto [first, last] = std::pair(day("2026-05-01"), day("2026-05-31"));
    EXPECT_EQ(text_export_file_bytes(period_text_export_content(
                  "QuilmoDiary month export", "May 2026", diary, first, last, options)),
              golden["month"].get<std::string>());

    TaskItem tax;
    tax.subject = "Tax return";
    tax.due_date = "2026-05-05";
    // The stored status is in progress, but the expected text says "Past due", because the due
    // date lies one day before the options' today.
    tax.status = "in_progress";
    tax.category = "Home";
    tax.priority = "high";
    // Out of range on purpose: 140 has to be written as 100 percent.
    tax.percent_complete = 140;
    // The quotes around the path are part of the value here and must not reach the export.
    tax.attachment_path = "\"/home/me/tax.pdf\"";
    tax.recurrence.pattern = "monthly";
    TaskItem bare;
    bare.subject = "Bare";
    // Not a known priority, so the text falls back to "Medium"; the fields left unset cover the
    // words for a missing date, category and attachment.
    bare.priority = "urgent";
    EXPECT_EQ(text_export_file_bytes(tasks_text_export_content({tax, bare}, options)),
              golden["tasks"].get<std::string>());
}

TEST(DiaryTextExports, TheWholeDiaryListsEachSeriesOnceWithItsDays) {
    Appointment choir = appointment("choir", "2026-05-04", "Choir", "specific", "19:00", "20:30");
    // Three weekly occurrences still make one entry and a count of 1, dated by the first day,
    // since this export lists stored appointments without expanding them.
    choir.recurrence = rule("weekly", 1, "count", 3);
    choir.meeting_link = " https://meet.example/choir ";
    const TextExportOptions options{"24", day_first_date_format(), day("2026-05-06")};
    // The expected text has plain LF line ends because the content is compared before the step
    // that makes the file's bytes. The spaces around the link are gone, and there is no Notes line
    // for empty notes.
    EXPECT_EQ(text_export_content({choir}, options),
              "QuilmoDiary export\nAppointments: 1\n\n1. Choir\n"
              "Start date: Monday 04 May 2026\nEnd date: Monday 04 May 2026\n"
              "Time: 19:00 to 20:30\nMeeting link: https://meet.example/choir\n"
              "Recurrence: Repeats weekly, 3 occurrences\nReminder: No reminder\n");
}
