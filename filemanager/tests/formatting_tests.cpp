/*
 * Checks the text that the formatting functions give for sizes, durations, counts, property
 * values, bit rates and times. The cases compare a call's result with a literal string and need no
 * fixture. The time test alone changes the process, by fixing its time zone before it asks for
 * local time.
 */
#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

#include "filemanager/formatting.h"

using namespace quilmo::filemanager;

namespace {

TEST(Formatting, SizesDurationsAndCounts) {
    const std::uint64_t KB = 1024;
    struct S {
        std::optional<std::uint64_t> size;
        const char* text;
    } sizes[] = {{std::nullopt, ""},  {0, "0 bytes"},
                 {1, "1 bytes"},      {1023, "1023 bytes"},
                 {1024, "1.0 KB"},    {1536, "1.5 KB"},
                 {KB * KB, "1.0 MB"}, {KB * KB * KB * KB * KB, "1024.0 TB"}};
    // An unknown size gives empty text, while a known size of zero gives "0 bytes", so callers can
    // tell the two apart. Units go no higher than TB here: 1024 to the fifth power shows as 1024.0
    // TB.
    for (const auto& s : sizes) EXPECT_EQ(format_size(s.size), s.text);

    EXPECT_EQ(format_duration_100ns(36'000'000'000.0), "1:00:00");
    // 900,000,000 units of 100 ns are 90 seconds, hence 1:30; the 9 units more in the next case
    // are under a second and drop out.
    EXPECT_EQ(format_duration_100ns(900'000'000.0), "1:30");
    EXPECT_EQ(format_duration_100ns(900'000'009.0), "1:30");
    EXPECT_EQ(format_duration_100ns(0), "");
    EXPECT_EQ(format_duration_100ns(-5), "");

    EXPECT_EQ(item_count_text(1), "1 item");
    EXPECT_EQ(item_count_text(0), "0 items");
    EXPECT_EQ(item_count_text(12), "12 items");
}

TEST(Formatting, PropertyValuesAndBitRates) {
    using K = PropertyValue::Kind;
    EXPECT_EQ(clean_shell_property_value({K::List, "", {" Ann ", "", "Bob"}, 0}), "Ann, Bob");
    EXPECT_EQ(clean_shell_property_value({K::Text, " NULL ", {}, 0}), "");
    EXPECT_EQ(clean_shell_property_value({K::Text, " Jazz ", {}, 0}), "Jazz");
    EXPECT_EQ(clean_shell_property_value({}), "");
    EXPECT_EQ(format_bitrate({K::Integer, "", {}, 128000}), "128 kbps");
    EXPECT_EQ(format_bitrate({K::Integer, "", {}, 128500}), "128 kbps");  // half to even
    EXPECT_EQ(format_bitrate({K::Integer, "", {}, 129500}), "130 kbps");
    EXPECT_EQ(format_bitrate({K::Integer, "", {}, 0}), "");
    EXPECT_EQ(format_bitrate({K::Text, "variable", {}, 0}), "variable");
}

// The expected hours hold only in UTC, so TZ is set and tzset makes the C library read it before
// the first call. The fraction .7 of a second does not move the minute, and a NaN gives empty
// text.
TEST(Formatting, TimesUseEnglishMonthsInLocalTime) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    EXPECT_EQ(format_time(1709820300.7), "07 March 2024, 14:05");
    EXPECT_EQ(format_time(0), "01 January 1970, 00:00");
    EXPECT_EQ(format_time(std::numeric_limits<double>::quiet_NaN()), "");
}

}  // namespace
