// Date wording: the regional order and month names of the user's locale, and
// relative and scheduled times on the manual clock.
#include <gtest/gtest.h>

#include "social/core/date_wording.h"
#include "social/tests/social_test_env.h"

using namespace quilmo::social;
using namespace quilmo::social::testing;
using std::chrono::seconds;

namespace {

// The locales compiled from the C library's sources for this run, as a
// system with them installed has them.
class SocialDatesLocales : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = new TempDir;
        // Side by side: each takes seconds of a core.
        const std::string failed = (folder_->path / "failed").string();
        // Each localedef runs in the background and, on failure, appends its locale's name to the
        // failed file. A plain shell wait returns 0 whatever its jobs returned, so the check of
        // the exit status covers only the shell itself and the failed file tells whether a locale
        // is missing.
        std::string compile;
        for (const char* name : {"en_US", "en_GB", "en_CA", "de_DE"})
            compile += std::string("localedef -i ") + name + " -f UTF-8 " +
                       quoted((folder_->path / (std::string(name) + ".UTF-8")).string()) +
                       " 2>/dev/null || echo " + name + " >>" + quoted(failed) + " &\n";
        ASSERT_EQ(run_shell(compile + "wait"), 0);
        ASSERT_FALSE(std::filesystem::exists(failed))
            << "localedef failed for " << read_all(failed);
    }
    static void TearDownTestSuite() { delete folder_; }
    // LOCPATH sends the C library to the compiled folder. It is set for each test, while the
    // folder is built once for the suite and deleted after its last test.
    void SetUp() override { locpath_.emplace("LOCPATH", folder_->path.c_str()); }
    void TearDown() override { locpath_.reset(); }
    static TempDir* folder_;
    std::optional<ScopedVariable> locpath_;
};
TempDir* SocialDatesLocales::folder_ = nullptr;

TEST_F(SocialDatesLocales, TheLocaleGivesTheOrderMonthNamesAndMarker) {
    // Single digits show the padding: the day prints as 5, the 24-hour time as 09:07 and the
    // 12-hour time as 9:07 AM.
    const TimePoint march_5 = local_time_point(2026, 3, 5, 9, 7, 3);
    const struct {
        const char* lang;
        const char* date;
    } cases[] = {
        {"en_US.UTF-8", "March 5 2026"},
        {"en_GB.UTF-8", "5 March 2026"},
        {"en_CA.UTF-8", "2026 March 5"},
        {"de_DE.UTF-8", "5 M\xC3\xA4rz 2026"},
        {"C", "5 March 2026"},
        {"en_AU.UTF-8", "5 March 2026"},  // not installed here: ICU's short date
    };
    for (const auto& c : cases) {
        ScopedVariable lang("LANG", c.lang);
        EXPECT_EQ(format_regional_date(march_5), c.date) << c.lang;
    }
    ScopedVariable lang("LANG", "en_US.UTF-8");
    EXPECT_EQ(format_regional_datetime(march_5, false), "March 5 2026 09:07");
    EXPECT_EQ(format_regional_datetime(march_5, true), "March 5 2026 9:07 AM");
    // Hour 12 and hour 0 both print as 12 on the 12-hour clock, so only the marker tells 12:30 PM
    // from 12:05 AM.
    EXPECT_EQ(format_regional_datetime(local_time_point(2026, 3, 5, 12, 30, 0), true),
              "March 5 2026 12:30 PM");
    EXPECT_EQ(format_regional_datetime(local_time_point(2026, 3, 5, 0, 5, 0), true),
              "March 5 2026 12:05 AM");
}

TEST(SocialDates, PatternOrders) {
    // The first of d, M or y found in the pattern decides the order. A pattern with none of them,
    // such as the empty one or "G", falls back to day first.
    const std::pair<const char*, const char*> cases[] = {
        {"M/d/yyyy", "M"}, {"dd.MM.yyyy", "d"}, {"yyyy-MM-dd", "y"}, {"", "d"}, {"G", "d"}};
    for (const auto& [pattern, order] : cases) EXPECT_EQ(date_order_of_pattern(pattern), order);
}

TEST(SocialDates, RelativeTimesOnTheManualClock) {
    ManualClock clock;
    const TimePoint now = clock.now();
    // Seconds before now, negative for the future. Under 30 either way is "just now"; beyond that
    // the largest unit that fits is used and the rest is cut: 3599 / 60 gives 59 minutes, 90 days
    // give 3 months of 30 days, and 400 days give 1 year.
    const std::pair<long long, const char*> cases[] = {
        {29, "just now"},
        {-29, "just now"},
        {30, "30 seconds ago"},
        {61, "1 minute ago"},
        {3599, "59 minutes ago"},
        {3600, "1 hour ago"},
        {3 * 86400, "3 days ago"},
        {90 * 86400, "3 months ago"},
        {400 * 86400, "1 year ago"},
        {-14 * 86400, "in 2 weeks"},
        {-61, "in 1 minute"},
    };
    for (const auto& [ago, text] : cases)
        EXPECT_EQ(format_relative_datetime(now - seconds(ago), clock), text) << ago;
    // Fractions are cut towards zero.
    EXPECT_EQ(format_relative_datetime(now - std::chrono::milliseconds(30999), clock),
              "30 seconds ago");
}

TEST(SocialDates, ScheduleDefaultsAndChoices) {
    // The default drops the seconds, adds an hour and goes up to the next multiple of five
    // minutes: 10:57:40 becomes 11:57, then 12:00. A time already on a multiple stays, so 10:05:30
    // gives 11:05, and 23:58 on the last day of the year carries into the next.
    ManualClock clock(local_time_point(2026, 3, 5, 10, 57, 40));
    EXPECT_EQ(next_schedule_default(clock), local_time_point(2026, 3, 5, 12, 0, 0));
    clock.set(local_time_point(2026, 3, 5, 10, 5, 30));
    EXPECT_EQ(next_schedule_default(clock), local_time_point(2026, 3, 5, 11, 5, 0));
    clock.set(local_time_point(2026, 12, 31, 23, 58, 0));
    EXPECT_EQ(next_schedule_default(clock), local_time_point(2027, 1, 1, 1, 0, 0));

    ScopedVariable lang("LANG", "en_GB.UTF-8");
    // The clock still stands at 31 December, so the 90 choices cross the year's end. The first is
    // today itself, which puts the last 89 days on: 31 in January, 28 in February and 30 in March.
    const auto choices = schedule_date_choices(clock);
    ASSERT_EQ(choices.size(), 90u);
    EXPECT_EQ(choices[0],
              (std::pair<std::string, std::string>{"Today, 31 December 2026", "2026-12-31"}));
    EXPECT_EQ(choices[1],
              (std::pair<std::string, std::string>{"Tomorrow, 1 January 2027", "2027-01-01"}));
    EXPECT_EQ(choices[2].first, "2 January 2027");
    EXPECT_EQ(choices[89].second, "2027-03-30");
}

TEST(SocialDates, ScheduledAtCarriesTheLocalOffset) {
    {
        // The zone has to be set before local_time_point runs, since both the instant and the
        // offset written come from it. London shows +01:00 in July and, before the clocks change,
        // +00:00 rather than a Z in March.
        ScopedVariable zone("TZ", "Europe/London");
        EXPECT_EQ(mastodon_scheduled_at(local_time_point(2026, 7, 5, 11, 5, 0)),
                  "2026-07-05T11:05:00+01:00");
        EXPECT_EQ(mastodon_scheduled_at(local_time_point(2026, 3, 5, 11, 5, 0)),
                  "2026-03-05T11:05:00+00:00");
    }
    ScopedVariable zone("TZ", "America/St_Johns");
    // A negative offset with a half hour: 210 minutes behind is written -03:30, with one sign for
    // hours and minutes together.
    EXPECT_EQ(mastodon_scheduled_at(local_time_point(2026, 1, 5, 8, 0, 0)),
              "2026-01-05T08:00:00-03:30");
}

}  // namespace
