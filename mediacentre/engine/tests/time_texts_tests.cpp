/*
 * Checks the texts made from millisecond counts, the parser that reads such texts back, and the
 * two helpers that classify key codes. The time tests are tables run through a loop, with the case
 * named in the failure trace. The display and clipboard forms cut off part seconds, the spoken
 * form rounds to whole seconds and the precise form rounds to tenths, so one value can read
 * differently in each.
 */
#include <gtest/gtest.h>
#include <wx/defs.h>

#include "mediacentre/engine/key_tests.h"
#include "mediacentre/engine/time_texts.h"

namespace quilmo::media {
namespace {

using Ms = std::optional<long long>;

TEST(TimeTexts, DisplayClipboardAndSpokenForms) {
    struct Case {
        Ms ms;
        const char* display;
        const char* clipboard;  // nullptr: no value
        const char* spoken;
    };
    // Spoken seconds round to the nearest, with halves going to the even second: 500 gives 0, 1500
    // and 2500 both give 2, and 3500 gives 4. Thus 59999 shows as 0:59 but is spoken as 1 minute.
    // Missing and negative values are unknown, and have no clipboard text.
    const Case cases[] = {
        {std::nullopt, "unknown", nullptr, "unknown"},
        {-1, "unknown", nullptr, "unknown"},
        {0, "0:00", "00:00", "0 seconds"},
        {499, "0:00", "00:00", "0 seconds"},
        {500, "0:00", "00:00", "0 seconds"},
        {1500, "0:01", "00:01", "2 seconds"},
        {2500, "0:02", "00:02", "2 seconds"},
        {3500, "0:03", "00:03", "4 seconds"},
        {5000, "0:05", "00:05", "5 seconds"},
        {59999, "0:59", "00:59", "1 minute"},
        {61000, "1:01", "01:01", "1 minute 1 second"},
        {754000, "12:34", "12:34", "12 minutes 34 seconds"},
        {3600000, "1:00:00", "01:00:00", "1 hour"},
        {3660000, "1:01:00", "01:01:00", "1 hour 1 minute"},
        {3723000, "1:02:03", "01:02:03", "1 hour 2 minutes 3 seconds"},
        {7322000, "2:02:02", "02:02:02", "2 hours 2 minutes 2 seconds"},
        {100LL * 3600000, "100:00:00", "100:00:00", "100 hours"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms ? std::to_string(*c.ms) : "none");
        EXPECT_EQ(format_milliseconds(c.ms), c.display);
        auto clip = format_clipboard_time(c.ms);
        // The null pointer has to be tested before a string is built from it.
        if (c.clipboard)
            EXPECT_EQ(clip, std::optional<std::string>(c.clipboard));
        else
            EXPECT_FALSE(clip.has_value());
        EXPECT_EQ(format_spoken_milliseconds(c.ms), c.spoken);
    }
}

TEST(TimeTexts, PreciseFormRoundTripsThroughTheParser) {
    struct Case {
        Ms ms;
        const char* text;
        // Differs from ms where rounding to tenths changed the value: 999 is written as 1 and read
        // back as 1000.
        long long read_back;
    };
    // Below a minute the text is bare seconds, and that form is chosen before rounding, so 59960
    // becomes 60 and not 1:00. Above a minute the rounding carries over: 119960 becomes 2:00.0,
    // which keeps its zero, while an exact 120000 is 2:00. Hours run on past 24.
    const Case cases[] = {
        {std::nullopt, "0:00", 0},
        {-5, "0:00", 0},
        {0, "0:00", 0},
        {100, "0.1", 100},
        {999, "1", 1000},
        {12000, "12", 12000},
        {12500, "12.5", 12500},
        {59960, "60", 60000},
        {61500, "1:01.5", 61500},
        {65000, "1:05", 65000},
        {65200, "1:05.2", 65200},
        {120000, "2:00", 120000},
        {119960, "2:00.0", 120000},
        {119999, "2:00.0", 120000},
        {3600500, "1:00:00.5", 3600500},
        {3661000, "1:01:01", 3661000},
        {90000000, "25:00:00", 90000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(format_precise_milliseconds(c.ms), c.text);
        EXPECT_EQ(parse_precise_time_text(c.text), c.read_back);
    }
}

TEST(TimeTexts, ParserAcceptsBlanksAndRejectsWhatIsNotATime) {
    EXPECT_EQ(parse_precise_time_text("  2 : 05  "), 125000);
    // One hour, two minutes and 3.25 seconds make 3723.25 seconds, so hundredths are read although
    // the precise form writes only tenths.
    EXPECT_EQ(parse_precise_time_text("1:02:03.25"), 3723250);
    EXPECT_EQ(parse_precise_time_text("90"), 90000);  // seconds alone have no limit
    EXPECT_EQ(parse_precise_time_text(".5"), 500);
    EXPECT_EQ(parse_precise_time_text("0.0005"), 0);
    // After a colon a part must stay below 60, and only the last part may have a fraction. Signs,
    // exponents, inf and nan are refused, though common number parsers take them.
    for (const char* bad : {"", "   ", "1:60", "1:60:00", "1:2:3:4", "1::2", ":5", "5:", "abc",
                            "1:5x", "-5", "1:-5", "1.5:00", "1e3", "inf", "nan", "5 5"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parse_precise_time_text(bad).has_value());
    }
}

TEST(KeyTests, EnterAndDigitKeys) {
    EXPECT_TRUE(is_enter_key(WXK_RETURN));
    EXPECT_TRUE(is_enter_key(WXK_NUMPAD_ENTER));
    EXPECT_FALSE(is_enter_key(WXK_SPACE));
    // The result is the character, not its value, and the number pad's own key codes map to the
    // same characters as the main row.
    EXPECT_EQ(key_event_digit('0'), '0');
    EXPECT_EQ(key_event_digit('9'), '9');
    EXPECT_EQ(key_event_digit(WXK_NUMPAD7), '7');
    EXPECT_EQ(key_event_digit(WXK_NUMPAD0), '0');
    EXPECT_FALSE(key_event_digit('A').has_value());
    EXPECT_FALSE(key_event_digit(WXK_F1).has_value());
    EXPECT_FALSE(key_event_digit(WXK_NUMPAD_ENTER).has_value());
}

}  // namespace
}  // namespace quilmo::media
