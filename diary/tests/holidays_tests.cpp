// The holiday service's answers as the import reads them: countries and their
// aliases, the date forms, the kinds a type text gives, doubles dropped, error
// answers, the appointment a holiday becomes and the closing words.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "diary/holidays.h"
#include "diary/tests/diary_test_support.h"

using namespace quilmo::diary;
using namespace quilmo::diary::testing;
using HolidayJson = nlohmann::json;

// The service's text and what a person types go through the same lookups, so the cases mix case,
// stray spaces, quotes and aliases.
TEST(DiaryHolidays, CountriesAreFoundByNameCodeOrAlias) {
    // The size and the two ends pin the table: an entry added, lost or put out of order at either
    // end fails here before a lookup does.
    EXPECT_EQ(holiday_countries().size(), 143u);
    EXPECT_EQ(holiday_countries().front().first, "Afghanistan");
    EXPECT_EQ(holiday_countries().back().first, "Zimbabwe");
    // Surrounding spaces and quotes are dropped before the alias is looked up, so "\"england\""
    // still gives GB. Empty input gives an empty code, not an error.
    const std::pair<const char*, const char*> codes[] = {
        {" uk ", "GB"}, {"\"england\"", "GB"}, {"usa", "US"}, {"de", "DE"}, {"", ""}};
    for (const auto& [typed, code] : codes) EXPECT_EQ(normalize_holiday_country_code(typed), code);
    EXPECT_EQ(holiday_country_name_from_code("uk"), "United Kingdom");
    EXPECT_EQ(holiday_country_name_from_code("hk"), "Hong Kong");
    // A code that is not in the table comes back in capitals as its own name, so the caller still
    // has something to show.
    EXPECT_EQ(holiday_country_name_from_code("xx"), "XX");
    EXPECT_EQ(holiday_country_code_from_name("south korea"), "KR");
    EXPECT_EQ(holiday_country_code_from_name("Great Britain"), "GB");
    EXPECT_EQ(holiday_country_code_from_name("North Macedonia"), "MK");
}

TEST(DiaryHolidays, DatesKindsAndDoublesOfAnAnswer) {
    // The three separate parts may be numbers or text, with or without a leading zero. With
    // slashes the month is tried first, so 05/04/2026 is 4 May; 25/12/2026 has no month 25 and
    // falls back to day first.
    const std::pair<HolidayJson, const char*> dates[] = {
        {{{"date_year", 2026}, {"date_month", 5}, {"date_day", 4}}, "2026-05-04"},
        {{{"date_year", "2026"}, {"date_month", "05"}, {"date_day", "4"}}, "2026-05-04"},
        {{{"date", "05/04/2026"}}, "2026-05-04"},  // month first is tried first
        {{{"date", "25/12/2026"}}, "2026-12-25"},
        {{{"date", " 2026-12-25 "}}, "2026-12-25"},
        {{{"date", "2026-5-4"}}, "2026-05-04"},
        {{{"date", "5/13/2026"}}, "2026-05-13"},
    };
    for (const auto& [item, iso] : dates) EXPECT_EQ(parse_holiday_api_date(item), iso) << item;
    // None of these may yield a date. 31/31/2026 fits neither order, a year of five digits or a
    // time after the date is refused, and the 100,000 digits must end in the same exception. In
    // the last case a null month is not rescued by the valid date beside it.
    for (const HolidayJson& bad :
         {HolidayJson{{"date", "31/31/2026"}}, HolidayJson{{"date", "soon"}}, HolidayJson::object(),
          HolidayJson{{"date", "123/4/2026"}}, HolidayJson{{"date", "4/5/20266"}},
          HolidayJson{{"date", "2026-05-04T00:00"}}, HolidayJson{{"date", "2026/05/04"}},
          HolidayJson{{"date", "5//2026"}}, HolidayJson{{"date", std::string(100000, '1')}},
          HolidayJson{{"date_year", 2026},
                      {"date_month", nullptr},
                      {"date_day", 1},
                      {"date", "2026-01-01"}}})
        EXPECT_THROW(parse_holiday_api_date(bad), std::invalid_argument) << bad;

    // No types at all counts as non_public, so an unlabelled day is not taken for a public
    // holiday.
    EXPECT_EQ(holiday_kind_from_types({}), "non_public");
    EXPECT_EQ(holiday_kind_from_types({"National holiday"}), "public");
    EXPECT_EQ(holiday_kind_from_types({"Christian"}), "religious");
    // This text contains the words "public holiday", so the negative form has to win over the
    // plain match, with a hyphen or a space.
    EXPECT_EQ(holiday_kind_from_types({"Non-public holiday"}), "non_public");
    EXPECT_EQ(holiday_kind_from_types({"Non public holiday"}), "non_public");
    EXPECT_EQ(holiday_kind_from_types({"Observance"}), "non_public");

    // Eight entries, of which four remain: the blank name, the missing date and the bare 7 are
    // passed over without failing the answer, and the second Easter Monday is a double despite its
    // case and its other type. A type may be one string or a list.
    const std::string body = R"([
        {"name": "Easter Monday", "date": "2026-04-06", "type": ["National holiday"]},
        {"name": "easter monday", "date": "2026-04-06", "type": "Bank holiday"},
        {"name": "Saint Patrick's Day", "date": "2026-03-17", "type": "Christian"},
        {"name": "Mother's Day", "date": "2026-03-15", "type": "Non-public holiday"},
        {"name": "  ", "date": "2026-01-01"}, {"name": "No date"}, 7,
        {"name": "New Year's Day", "date_year": 2026, "date_month": 1, "date_day": 1,
         "type": ["", "National holiday"]}])";
    // With the first flag alone set, just the public kind passes. The results come in date order,
    // so New Year's Day leads although it is last in the body.
    const auto publics = parse_holiday_answer(body, "GB", {true, false, false});
    ASSERT_EQ(publics.size(), 2u);
    EXPECT_EQ(publics[0].name, "New Year's Day");
    // The empty string in the type list is dropped.
    EXPECT_EQ(publics[0].raw_types, std::vector<std::string>{"National holiday"});
    EXPECT_EQ(publics[1].name, "Easter Monday");
    EXPECT_EQ(publics[1].country_code, "GB");
    const auto all = parse_holiday_answer(body, "GB", {true, true, true});
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[1].display_label(), "Mother's Day, Sunday 15 March 2026, Non-public holiday");
    EXPECT_EQ(all[2].kind, "religious");

    // An empty error gives way to message, and an object with neither gets the general sentence. A
    // bare JSON string, text that is not JSON and a byte that is not valid UTF-8 share the format
    // sentence.
    const std::pair<const char*, const char*> errors[] = {
        {R"({"error": "Invalid API key"})", "Invalid API key"},
        {R"({"error": "", "message": "Try later"})", "Try later"},
        {R"({"status": 1})", "The holidays could not be retrieved."},
        {R"("holidays")", "The holidays response was not in the expected format."},
        {"<html>", "The holidays response was not in the expected format."},
        {"[\"\xff\"]", "The holidays response was not in the expected format."},
    };
    for (const auto& [answer, said] : errors) {
        try {
            parse_holiday_answer(answer, "GB", {});
            // Without this, an answer that raised nothing would pass unnoticed.
            ADD_FAILURE() << answer;
        } catch (const HolidayAnswerError& error) {
            EXPECT_STREQ(error.what(), said);
        }
    }
}

// An error value 100,000 levels deep, or a long one, is a short sentence; the
// reader used to turn the value back into text level by level until it crashed.
TEST(DiaryHolidays, AnErrorValueOfAnySizeOrDepthIsAShortSentence) {
    // The brackets balance, so the text is well-formed JSON and its depth alone is what must be
    // refused.
    const std::string deep =
        R"({"error": )" + std::string(100000, '[') + std::string(100000, ']') + "}";
    // The message is cut to 300 characters and three dots are added. An error that is an object,
    // as in the last case, is shown as compact JSON.
    const std::string long_text = R"({"error": ")" + std::string(200000, 'e') + R"("})";
    const std::pair<std::string, std::string> errors[] = {
        {deep, "The holidays response was not in the expected format."},
        {long_text, std::string(300, 'e') + "..."},
        {R"({"error": {"code": 401, "text": "Bad key"}})", R"({"code":401,"text":"Bad key"})"},
    };
    for (const auto& [answer, said] : errors) {
        try {
            parse_holiday_answer(answer, "GB", {});
            // The answer is cut so that a failure does not print 200,000 characters.
            ADD_FAILURE() << answer.substr(0, 80);
        } catch (const HolidayAnswerError& error) {
            EXPECT_EQ(error.what(), said);
        }
    }
}

TEST(DiaryHolidays, AHolidayBecomesAnAllDayAppointmentThatNeverClashes) {
    const HolidayImportCandidate c{
        "Christmas Day", "2026-12-25", "public", "GB", {"National holiday", "Christian"}};
    const Appointment a = create_holiday_appointment(c, "2026-05-06T09:00:00");
    EXPECT_EQ(a.subject, "Holiday: Christmas Day");
    EXPECT_EQ(a.start_date, "2026-12-25");
    EXPECT_EQ(a.end_date, "2026-12-25");
    EXPECT_EQ(a.time_mode, "all_day");
    EXPECT_TRUE(a.suppress_conflict_warnings);
    EXPECT_FALSE(a.reminder.enabled);
    EXPECT_EQ(a.notes,
              "Imported holiday.\nCountry: GB\nHoliday type: Public holiday\n"
              "Source types: National holiday, Christian");
    // 36 characters is the length of a UUID in text: 32 hex digits and four hyphens.
    EXPECT_EQ(a.appointment_id.size(), 36u);
    // The subject is compared without regard to case or outer spaces, so a holiday retyped by hand
    // still counts as present.
    Appointment stored = appointment("x", "2026-12-25", "  holiday: CHRISTMAS day ");
    EXPECT_TRUE(holiday_appointment_exists({stored}, c));
    // The date must match as well; otherwise one year's Christmas would block the next year's
    // import.
    stored.start_date = "2026-12-26";
    EXPECT_FALSE(holiday_appointment_exists({stored}, c));

    // The first number is what was imported, the second what was skipped. The skipped count
    // chooses between "was" and "were", while "holidays" stays plural even for 1.
    EXPECT_EQ(holiday_import_message(1, 2),
              "1 holidays imported. 2 were already in the diary and were skipped.");
    EXPECT_EQ(holiday_import_message(3, 1),
              "3 holidays imported. 1 was already in the diary and was skipped.");
    EXPECT_EQ(holiday_import_message(1, 0), "1 holidays imported.");
    // With nothing imported, the sentence leaves out "and was skipped".
    EXPECT_EQ(holiday_import_message(0, 1),
              "No holidays were imported. 1 was already in the diary.");
    EXPECT_EQ(holiday_import_message(0, 2),
              "No holidays were imported. 2 were already in the diary.");
    EXPECT_EQ(holiday_import_message(0, 0), "No holidays were imported.");
}
