// The older diary's INI file: the entry form and what each time part gives,
// the year that must come first, and the entries that warn or are passed over.
#include <gtest/gtest.h>

#include "diary/legacy_import.h"
#include "diary/tests/diary_test_support.h"

using namespace quilmo::diary;
using namespace quilmo::diary::testing;

// Feeds the importer at three levels: single entries, whole INI texts and files on disk. An entry
// has three possible outcomes: an appointment, an empty result when the line is not of the entry
// form, or a ValidationError when it is but its date or time does not exist. The text import turns
// that error into a warning and reads on, so one bad line does not cost the rest. A fixed clock
// keeps the imports repeatable.
TEST(DiaryLegacyImport, EachEntryFormGivesItsAppointment) {
    struct Case {
        const char* entry;
        int month;
        const char* start;
        const char* end;
        const char* mode;
        const char* from;
        const char* to;
        const char* subject;
    };
    // An entry carries only the day; month and year come from the caller. The year is 2024 for
    // each row, a leap year, so 29 February is a real date here.
    const Case cases[] = {
        {"05. 10:00. Dentist", 5, "2024-05-05", "2024-05-05", "specific", "10:00", "11:00",
         "Dentist"},
        {"12. All Day. . Holiday", 5, "2024-05-12", "2024-05-12", "all_day", "", "", "Holiday"},
        {"12. all-day. Fair", 5, "2024-05-12", "2024-05-12", "all_day", "", "", "Fair"},
        {"03. EVENING. Concert", 2, "2024-02-03", "2024-02-03", "evening", "", "", "Concert"},
        {"07. 5pm. Choir", 5, "2024-05-07", "2024-05-07", "specific", "17:00", "18:00", "Choir"},
        // An hour from 23:30 ends on the next day.
        {"07. 23:30. Late call", 5, "2024-05-07", "2024-05-08", "specific", "23:30", "00:30",
         "Late call"},
        {"29. 09:00. Leap", 2, "2024-02-29", "2024-02-29", "specific", "09:00", "10:00", "Leap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const auto a = parse_legacy_calendar_entry(c.entry, 2024, c.month, "2026-05-06T09:00:00");
        // The result is dereferenced below, so an empty one has to stop the test here.
        ASSERT_TRUE(a);
        EXPECT_EQ(a->start_date, c.start);
        EXPECT_EQ(a->end_date, c.end);
        EXPECT_EQ(a->time_mode, c.mode);
        EXPECT_EQ(a->start_time, c.from);
        EXPECT_EQ(a->end_time, c.to);
        EXPECT_EQ(a->subject, c.subject);
        EXPECT_EQ(a->notes, "Imported from previous QuilmoDiary");
        EXPECT_EQ(a->recurrence.pattern, "none");
        EXPECT_FALSE(a->reminder.enabled);
        EXPECT_EQ(a->appointment_id.size(), 36u);
        EXPECT_EQ(a->created_at, "2026-05-06T09:00:00");
    }
    // Not the entry form, or no subject: nothing, and no warning either.
    for (const char* other :
         {"07. 10.30. Dentist", "7. 10:00. Short day", "05. 10:00. . ", "Dentist at ten",
          "05.10:00. Dentist", "05. . No time", "05. 10:00.Dentist", "0a. 10:00. Dentist",
          "05. 10:00.", "05. 10:00. Two\rlines"})
        EXPECT_FALSE(parse_legacy_calendar_entry(other, 2024, 5, "")) << other;
    // White space of any kind around the time; a blank time is a time that does not exist.
    const auto tabbed = parse_legacy_calendar_entry("05.\t10:00.\t\tDentist", 2024, 5, "");
    ASSERT_TRUE(tabbed);
    EXPECT_EQ(tabbed->start_time, "10:00");
    EXPECT_EQ(tabbed->subject, "Dentist");
    // Two spaces leave one to serve as the time, so the form matches and the time is bad. With a
    // single space, as in "05. . No time" above, nothing is left for the time and the line is
    // passed over instead.
    EXPECT_THROW(parse_legacy_calendar_entry("05.  . Blank", 2024, 5, ""), ValidationError);
    // June has 30 days. The line is well formed, so it throws rather than giving an empty result,
    // as do month 13 and hour 25 below.
    EXPECT_THROW(parse_legacy_calendar_entry("31. 10:00. Meeting", 2024, 6, ""), ValidationError);
    EXPECT_THROW(parse_legacy_calendar_entry("01. 10:00. Meeting", 2024, 13, ""), ValidationError);
    EXPECT_THROW(parse_legacy_calendar_entry("01. 25:00. Meeting", 2024, 1, ""), ValidationError);
}

TEST(DiaryLegacyImport, TheYearMustComeFirstAndBeAWholeNumber) {
    const FixedClock clock(at("2026-05-06"));
    // Both entries under the first [05] come before the year and cannot be dated. After the year,
    // 31 June fails, 1 June is imported, and the entry under [Other] is dropped without a warning
    // because that section is no month.
    const auto early = import_legacy_calendar_text(
        "[05]\r\n05. 10:00. Dentist=1\r\n06. 10:00. Vet\r\n[Calendar This Year]\r\nyear=2024\r\n"
        "; a comment\r\n[06]\r\n31. 10:00. Meeting=x\r\n01. 08:00. Run=\r\n[Other]\r\n"
        "02. 10:00. Ignored\r\n",
        clock);
    ASSERT_EQ(early.appointments.size(), 1u);
    EXPECT_EQ(early.appointments[0].start_date, "2024-06-01");
    // The comparison is exact and in file order: one warning for each undated entry, not one for
    // the file, and the "=x" after the key is not part of the entry quoted.
    const std::vector<std::string> warnings = {
        "Calendar This Year was not found; imported dates may be incomplete.",
        "Calendar This Year was not found; imported dates may be incomplete.",
        "Could not import entry: 31. 10:00. Meeting"};
    EXPECT_EQ(early.warnings, warnings);

    // A year that is not a number counts as no year at all. The year line itself raises no
    // warning; the entry that needed it does.
    const auto odd = import_legacy_calendar_text(
        "[Calendar This Year]\nyear=twenty\n[05]\n05. 10:00. Dentist\n", clock);
    EXPECT_TRUE(odd.appointments.empty());
    EXPECT_EQ(odd.warnings, std::vector<std::string>{warnings[0]});

    // A later year line wins; undecodable bytes do not stop the reading.
    const auto later = import_legacy_calendar_text(
        "[Calendar This Year]\nx=2023\nx=2025\n[05]\n05. 10:00. Caf\xe9\n", clock);
    ASSERT_EQ(later.appointments.size(), 1u);
    // The key is "x", not "year", in both lines, so the value is taken whatever its key is called.
    EXPECT_EQ(later.appointments[0].start_date, "2025-05-05");
    // A lone E9 byte is not valid UTF-8. It comes back as U+FFFD, the replacement character, whose
    // UTF-8 bytes are EF BF BD.
    EXPECT_EQ(later.appointments[0].subject, "Caf\xef\xbf\xbd");
}

// Starts from two equal appointments and changes one field after another. A new id, end time and
// subject spelling leave the signature alone; moving the start from 10:00 to 10:30 changes it.
TEST(DiaryLegacyImport, TheSignatureIgnoresCaseAndSpaceOfTheSubjectOnly) {
    const Appointment a = appointment("a", "2024-05-05", "Dentist", "specific", "10:00", "11:00");
    Appointment b = a;
    b.appointment_id = "b";
    b.subject = "  DENTIST ";
    b.end_time = "12:00";
    EXPECT_EQ(appointment_signature(a), appointment_signature(b));
    b.start_time = "10:30";
    EXPECT_NE(appointment_signature(a), appointment_signature(b));
}

TEST(DiaryLegacyImport, LinesOfSixtyKilobytesAreReadWhole) {
    quilmo::shell::testing::TempDir dir;
    const std::string subject(60000, 'x');
    // Each long line strains a different part of the entry form: the subject, white space, the
    // time and the dots. The short entry for the 9th comes last to show that reading goes on after
    // them.
    quilmo::shell::testing::write_bytes(
        dir / "calendar.ini", "[Calendar This Year]\r\nyear=2024\r\n[05]\r\n05. 10:00. " + subject +
                                  "=1\r\n06. " + std::string(60000, ' ') + "\r\n07. " +
                                  std::string(60000, '9') + ". Too long a time\r\n08. " +
                                  std::string(60000, '.') + "\r\n09. 11:00. Short=1\r\n");
    const FixedClock clock(at("2026-05-06"));
    const auto imported = import_legacy_calendar(dir / "calendar.ini", clock);
    ASSERT_EQ(imported.appointments.size(), 2u);
    EXPECT_EQ(imported.appointments[0].subject, subject);
    EXPECT_EQ(imported.appointments[1].subject, "Short");
    // Only the 7th has the full entry form with a bad time, so it alone warns; the 6th and the 8th
    // are passed over silently.
    ASSERT_EQ(imported.warnings.size(), 1u);
    EXPECT_EQ(imported.warnings[0].rfind("Could not import entry: 07. 999", 0), 0u);
}

TEST(DiaryLegacyImport, AFileLargerThanAnyDiaryIsRefusedUnread) {
    quilmo::shell::testing::TempDir dir;
    const auto file = dir / "calendar.ini";
    quilmo::shell::testing::write_bytes(file, "[Calendar This Year]\r\nyear=2024\r\n");
    // One byte over the limit is the smallest size that must be refused.
    std::filesystem::resize_file(file, MAX_LEGACY_CALENDAR_BYTES + 1);  // sparse
    try {
        read_legacy_calendar(file);
        ADD_FAILURE() << "read";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "The file is larger than 64 MB, too large to be a diary.");
    }
    // The text written above is 33 bytes, so the 40 kept here end in seven zero bytes, and these
    // must be returned too.
    std::filesystem::resize_file(file, 40);
    EXPECT_EQ(read_legacy_calendar(file).size(), 40u);

    // A file with no size to ask for beforehand: an endless device behind a link.
    std::filesystem::remove(file);
    // Reading /dev/zero never reaches an end, so the limit has to hold during the read as well; a
    // reader waiting for the end of the file would hang here.
    std::filesystem::create_symlink("/dev/zero", file);
    EXPECT_THROW(read_legacy_calendar(file), std::runtime_error);
}
