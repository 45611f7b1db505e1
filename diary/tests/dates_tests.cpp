// Calendar arithmetic at month ends, the four parsers with their messages, the
// time forms, the fixed text forms and the locale's date format.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "diary/dates.h"
#include "diary/tests/diary_test_support.h"

using namespace quilmo::diary;
using namespace quilmo::diary::testing;

// The day of the month is kept where the target month has it and otherwise becomes that month's
// last day, so 31 January plus one month is 28 February in 2026 but 29 February in 2028.
TEST(DiaryDates, MonthAndYearArithmeticClampsToTheMonthsEnd) {
    EXPECT_EQ(add_months(day("2026-01-31"), 1), day("2026-02-28"));
    EXPECT_EQ(add_months(day("2028-01-31"), 1), day("2028-02-29"));
    EXPECT_EQ(add_months(day("2026-03-31"), 1), day("2026-04-30"));
    EXPECT_EQ(add_months(day("2026-01-15"), -1), day("2025-12-15"));
    // 25 months back from January 2026 is two years to January 2024 and one more month to December
    // 2023.
    EXPECT_EQ(add_months(day("2026-01-15"), -25), day("2023-12-15"));
    EXPECT_EQ(add_years(day("2028-02-29"), 1), day("2029-02-28"));
    EXPECT_EQ(add_years(day("2028-02-29"), 4), day("2032-02-29"));
    // A result in the year 10000 is refused with an exception, not clamped.
    EXPECT_THROW(add_years(day("9999-01-01"), 1), std::out_of_range);
}

TEST(DiaryDates, ParsersReadWhatTheyShouldAndNameTheFieldOtherwise) {
    const DateFormat& gb = day_first_date_format();
    const DateFormat& us = us_date_format();
    const Date anchor = day("2026-05-06");
    // Only the Natural and GoTo parsers take the anchor, and GoTo takes no field name, which is
    // why its message speaks of "Date".
    enum Kind { Input, Natural, GoTo };
    struct Case {
        Kind kind;
        const char* text;
        const DateFormat* format;
        const char* field;
        const char* expected;  // ISO date, or the message
    };
    // A date without a year takes the next such day from the anchor on: 5 May has passed and
    // becomes 2027, 6 May is the anchor itself and stays in 2026. For GoTo, eight digits are a
    // date while "0" and "2026" are numbers of days. 2026 days ahead is 1826 days to 6 May 2031,
    // and the 200 left end on 22 November.
    const std::vector<Case> cases = {
        {Input, "", &gb, "start date", "Enter start date in the form DD/MM/YYYY."},
        {Input, "31/02/2026", &gb, "start date", "Start date must be in the form DD/MM/YYYY."},
        {Input, "x", &us, "DATE", "Date must be in the form MM/DD/YYYY."},
        {Input, "06052026", &gb, "date", "2026-05-06"},
        {Input, "06052026", &us, "date", "2026-06-05"},
        {Input, "6052026", &gb, "date", "Date must be in the form DD/MM/YYYY."},
        {Input, " 6/5/2026 ", &gb, "date", "2026-05-06"},
        {Input, "6 May 2026", &gb, "date", "Date must be in the form DD/MM/YYYY."},
        {Natural, "5 May", &gb, "date", "2027-05-05"},
        {Natural, "6 May", &gb, "date", "2026-05-06"},
        {Natural, "5th May, 2026", &gb, "date", "2026-05-05"},
        {Natural, "May 22nd", &gb, "date", "2026-05-22"},
        {Natural, "6-May-2026", &gb, "date", "2026-05-06"},
        {Natural, "Sep 3", &gb, "date", "2026-09-03"},
        {Natural, "3 sep", &gb, "date", "2026-09-03"},
        {Natural, "Sept 3", &gb, "date", "Date must be in the form DD/MM/YYYY."},
        {Natural, "May 2026", &gb, "date", "Date must be in the form DD/MM/YYYY."},
        {Natural, "Wednesday 06 May 2026", &gb, "date", "Date must be in the form DD/MM/YYYY."},
        {Natural, "29 February", &gb, "date", "Date must be in the form DD/MM/YYYY."},
        {Natural, "29 February 2027", &gb, "date", "Date must be in the form DD/MM/YYYY."},
        {Natural, "tomorrow", &gb, "end date", "2026-05-07"},
        {Natural, "in twelve days", &gb, "date", "2026-05-18"},
        {Natural, "in thirteen days", &gb, "date", "Date must be in the form DD/MM/YYYY."},
        {Natural, "in -3 days", &gb, "date", "Date must be in the form DD/MM/YYYY."},
        {Natural, "in 3 day", &gb, "date", "2026-05-09"},
        {Natural, "one weeks", &gb, "date", "2026-05-13"},
        {Natural, "2 months from now", &gb, "date", "2026-07-06"},
        {Natural, "in one year from today", &gb, "date", "2027-05-06"},
        {Natural, "in 99999 years", &gb, "reminder date",
         "Reminder date must be in the form DD/MM/YYYY."},
        {GoTo, "+1", &gb, "", "Date must be in the form DD/MM/YYYY."},
        {GoTo, "-1", &gb, "", "2026-05-05"},
        {GoTo, "0", &gb, "", "2026-05-06"},
        {GoTo, "2026", &gb, "", "2031-11-22"},
        {GoTo, "31122026", &gb, "", "2026-12-31"},
        {GoTo, "4 weeks from now", &gb, "", "2026-06-03"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string got;
        // Only ValidationError is caught. In the 99999 years case the parser must therefore answer
        // with its own message; a std::out_of_range such as add_years throws would escape and fail
        // the test.
        try {
            Date d = c.kind == Input ? parse_input_date(c.text, *c.format, c.field)
                     : c.kind == Natural
                         ? parse_natural_input_date(c.text, *c.format, c.field, anchor)
                         : parse_go_to_input(c.text, *c.format, anchor);
            got = iso_date(d);
        } catch (const ValidationError& e) {
            got = e.what();
        }
        EXPECT_EQ(got, c.expected);
    }
    // Without a year, 29 February needs the year the rule picks to have it.
    EXPECT_EQ(parse_natural_input_date("29 February", gb, "date", day("2027-05-06")),
              day("2028-02-29"));
    // From 10 January 2026 the rule picks 2026, which has no 29 February. The parser refuses and
    // does not search on to 2028.
    EXPECT_THROW(parse_natural_input_date("29 February", gb, "date", day("2026-01-10")),
                 ValidationError);
    EXPECT_EQ(parse_natural_input_date("29 Feb", gb, "date", day("2028-01-10")), day("2028-02-29"));
}

TEST(DiaryDates, TimesAndTimeRanges) {
    // An empty second text marks one that must be refused. With AM or PM the hour runs from 1 to
    // 12, so 12AM is 00:00 while "13:00 PM" and "0:15 AM" fail; four digits without a colon fail
    // too.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"12:00 PM", "12:00"}, {"9:5", "09:05"},  {"5:00PM", "17:00"}, {"5:00 pm", "17:00"},
        {"5PM", "17:00"},      {"5 am", "05:00"}, {"12AM", "00:00"},   {" 23:59 ", "23:59"},
        {"24:00", ""},         {"0930", ""},      {"13:00 PM", ""},    {"0:15 AM", ""},
    };
    const std::string bad =
        "Time must be in 24-hour format such as 09:00 or 17:45, or 12-hour format such as 5:00PM.";
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        try {
            EXPECT_EQ(normalize_time(text), expected);
        } catch (const ValidationError& e) {
            EXPECT_STREQ(expected, "");
            EXPECT_EQ(e.what(), bad);
        }
    }
    try {
        normalize_time("  ");
        // Without this the test would pass if nothing were thrown.
        ADD_FAILURE();
    } catch (const ValidationError& e) {
        EXPECT_STREQ(e.what(), "Enter a time such as 14:30 or 5:00PM.");
    }
    // The end must be later than the start unless the third argument is true; then equal times
    // pass, and so does 23:00 to 01:00, which runs past midnight. The end text is normalised on
    // the way, as "1am" shows.
    EXPECT_THROW(validate_time_range("10:00", "10:00"), ValidationError);
    EXPECT_EQ(validate_time_range("10:00", "10:00", true).second, "10:00");
    EXPECT_EQ(validate_time_range("23:00", "1am", true).second, "01:00");
    try {
        // Both times are unreadable and the message is the one about the form, so the texts are
        // read before their order is compared.
        validate_time_range("bad", "worse");
        ADD_FAILURE();
    } catch (const ValidationError& e) {
        EXPECT_EQ(e.what(), bad);
    }
}

TEST(DiaryDates, TextForms) {
    const DateFormat& gb = day_first_date_format();
    const DateFormat& us = us_date_format();
    EXPECT_EQ(friendly_date(day("2026-05-06")), "Wednesday 06 May 2026");
    EXPECT_EQ(date_range_description(day("2026-04-30"), day("2026-05-01")),
              "Thursday 30 April 2026 to Friday 01 May 2026");
    EXPECT_EQ(format_input_date(day("2026-05-06"), gb), "06/05/2026");
    EXPECT_EQ(format_input_date(day("2026-05-06"), us), "05/06/2026");
    EXPECT_EQ(format_written_date(day("2026-05-06"), us), "May 6 2026");
    EXPECT_EQ(format_written_date(day("2026-05-06"), gb, false), "06 May");
    EXPECT_EQ(compact_date_pattern(us), "%m%d%Y");
    EXPECT_EQ(format_time_for_display("17:05", "12"), "5:05 PM");
    EXPECT_EQ(format_time_for_display("00:15", "12"), "12:15 AM");
    EXPECT_EQ(format_time_for_display("12:30", "12"), "12:30 PM");
    EXPECT_EQ(time_description("specific", "09:00", "17:30", "12"), "9:00 AM to 5:30 PM");
    // An unknown time mode is described as all day rather than refused.
    EXPECT_EQ(time_description("bogus", "", ""), "All day");

    ReminderSettings r;
    EXPECT_EQ(reminder_description(r), "No reminder");
    // A message of blanks counts as none and gives the standard words. The path is cut at a
    // backslash, which std::filesystem does not treat as a separator on Linux.
    r = {true, 1, "speech_sound", "  ", "C:\\Sounds\\ding.wav"};
    EXPECT_EQ(reminder_description(r),
              "Reminder 1 minute before, speak Appointment reminder and play ding.wav");
    r = {true, 30, "sound", "", ""};
    EXPECT_EQ(reminder_description(r), "Reminder 30 minutes before, play selected sound");
    TaskReminderSettings t;
    // Switched on with no date, time or message yet; the description has words for each gap.
    t.enabled = true;
    EXPECT_EQ(task_reminder_description(t, gb),
              "Reminder on No date at No time, speak Task reminder");
    t = {true, "2026-03-09", "17:30", "speech", "Bins", ""};
    EXPECT_EQ(task_reminder_description(t, us, "12"),
              "Reminder on March 9 2026 at 5:30 PM, speak Bins");
}

TEST(DiaryDates, DateFormatFromTheLocale) {
    for (const char* name : {"en_US", "en_US.UTF-8", "English_United States"})
        EXPECT_EQ(date_format_for_locale(name).example, "MM/DD/YYYY") << name;
    // Names that do not point to the United States, the empty one included, get day first.
    for (const char* name : {"en_GB", "English_United Kingdom", "de_DE", ""})
        EXPECT_EQ(date_format_for_locale(name).example, "DD/MM/YYYY") << name;
    ::setenv("LC_ALL", "", 1);
    ::setenv("LC_TIME", "en_US.UTF-8", 1);
    // LC_ALL outranks LC_TIME, so it is set to empty above to let LC_TIME decide; an empty value
    // counts as not set.
    EXPECT_EQ(detect_date_format(), us_date_format());
    ::unsetenv("LC_TIME");
}
