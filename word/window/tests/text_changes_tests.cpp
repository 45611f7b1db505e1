// Case changes, Sort Lines with its orders, ranges and messages, and the spoken
// indentation.
#include <gtest/gtest.h>

#include "word/window/text_changes.h"

namespace {

using namespace quilmo::word;
using Lines = std::vector<std::string>;

TEST(WordCase, UpperLowerAndTitle) {
    // Case changes may alter the length: ß becomes two letters, and the dotted capital İ below
    // becomes i with a combining dot. Positions in the old text can't be reused for the new one.
    EXPECT_EQ(change_text_case("straße", CaseMode::upper), "STRASSE");
    EXPECT_EQ(change_text_case("ÉCOLE İ", CaseMode::lower), "école i̇");
    // An apostrophe inside a word and a digit before a letter do not begin a new word, so the s
    // and the r stay small.
    EXPECT_EQ(change_text_case("o'neil's 3rd book", CaseMode::title), "O'neil's 3rd Book");
    EXPECT_EQ(change_text_case("DON’T stop-GO (x)y", CaseMode::title), "Don’t Stop-Go (X)Y");
    // An apostrophe at the front does not use up the capital. The single character ǆ has a title
    // form, ǅ, distinct from its upper form Ǆ, and a Latin letter after Chinese characters is
    // capitalised, unlike one after a digit.
    EXPECT_EQ(change_text_case("'quoted' ǆemal 漢字x", CaseMode::title), "'Quoted' ǅemal 漢字X");
    EXPECT_EQ(case_applied_message(CaseMode::title, true), "Title case applied to selection");
    EXPECT_EQ(case_applied_message(CaseMode::upper, false), "Upper case applied to document");
}

TEST(WordSort, TheOrdersOfEachMode) {
    EXPECT_EQ(sorted_lines({"b", "B", "a"}, false), (Lines{"a", "b", "B"}));
    // Lines that differ only in case are equal and keep their given order in both directions.
    // Reversing the ascending result would give B before b.
    EXPECT_EQ(sorted_lines({"b", "B", "a"}, true), (Lines{"b", "B", "a"}));
    // ß compares as ss, so these two lines are equal and stay as given. The empty line sorts
    // first.
    EXPECT_EQ(sorted_lines({"", "Straße", "strasse", "b"}, false),
              (Lines{"", "b", "Straße", "strasse"}));

    EXPECT_EQ(sorted_lines_by_number({"Item 10", "Item 9", "no number", "Item 9.5"}, false),
              (Lines{"Item 9", "Item 10", "Item 9.5", "no number"}));
    // Lines without a whole number go last in both directions and are put in A to Z order among
    // themselves, so descending affects only the numbered lines.
    EXPECT_EQ(sorted_lines_by_number({"Item 10", "Item 9", "no number", "Item 9.5"}, true),
              (Lines{"Item 10", "Item 9", "Item 9.5", "no number"}));
    // A4, 12th and 3.5 give no number; item-5 is 5; -7 counts; long numbers keep their order.
    EXPECT_EQ(sorted_lines_by_number({"A4 x 12th", "item-5", "-7 below", "3.5", "size 3.",
                                      "99999999999999999999 big", "007 bond"},
                                     false),
              (Lines{"-7 below", "size 3.", "item-5", "007 bond", "99999999999999999999 big", "3.5",
                     "A4 x 12th"}));
    // With no number in any line there is no result at all, which differs from a list left in its
    // order.
    EXPECT_FALSE(sorted_lines_by_number({"a", "b 3.5"}, false));

    // 25 in first place reads every line day first; 25 in second place month first.
    EXPECT_EQ(sorted_lines_by_date({"03/04/2024", "25/01/2024"}, false),
              (Lines{"25/01/2024", "03/04/2024"}));
    EXPECT_EQ(sorted_lines_by_date({"03/04/2024", "01/25/2024"}, false),
              (Lines{"01/25/2024", "03/04/2024"}));
    // 31 February is not a real date, so that line joins the undated ones at the end.
    EXPECT_EQ(sorted_lines_by_date({"31/02/2024", "due 2024-01-05", "x", "3 March 2024"}, false),
              (Lines{"due 2024-01-05", "3 March 2024", "31/02/2024", "x"}));
    // Two-digit years fall in two centuries: 68 is 2068 and 99 is 1999, so descending order starts
    // with 10-02-68.
    EXPECT_EQ(sorted_lines_by_date({"Jan 5, 99", "Feb 1 2000", "10-02-68"}, true),
              (Lines{"10-02-68", "Feb 1 2000", "Jan 5, 99"}));
    // A year of three digits is not read, so neither line has a date.
    EXPECT_FALSE(sorted_lines_by_date({"no date", "12/31/123"}, false));
}

TEST(WordSort, LineDates) {
    struct Case {
        const char* line;
        bool month_first;
        // Year, month and day packed into one number, year * 10000 + month * 100 + day, so
        // comparing numbers compares dates. 29 February 2024 is 20240229.
        std::optional<int> date;
    };
    const Case cases[] = {
        {"  2024-2-29 leap ", false, 20240229},
        {"2023-2-29", false, std::nullopt},
        {"on 03/04/2024", false, 20240403},
        {"on 03/04/2024", true, 20240304},
        {"13/04/24", true, 20240413},  // month first fails, day first reads it
        {"1-2-70", false, 19700201},
        {"03/04-2024", false, std::nullopt},  // separators differ
        {"5 sEPTEMBER 2001", false, 20010905},
        {"5 Sept 2001", false, std::nullopt},
        {"December 25, 2023", false, 20231225},
        {"dec 25 23", false, 20231225},
        {"x2024-01-01", false, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parsed_line_date(c.line, c.month_first), c.date) << c.line;
    // Month first needs evidence, a second number above 12 as in 01/25. If another line can only
    // be day first, as 13/01, or if no line decides, the answer is day first.
    EXPECT_TRUE(numeric_dates_month_first({"01/25/2024", "x", "03/04/2024"}));
    EXPECT_FALSE(numeric_dates_month_first({"01/25/2024", "13/01/2024"}));
    EXPECT_FALSE(numeric_dates_month_first({"01/02/2024"}));
}

TEST(WordSort, RangesScopesAndMessages) {
    const std::u32string text = U"zero\nline d\nline b\nline c\nline a\n";
    // The middle of line 2 to the middle of line 4 sorts lines 2 to 4 whole.
    SortResult r = sort_lines(text, 7, 22, SortMode::alphabetical, false);
    // An assertion, because start, end and block have meaning only after a sort that took place.
    ASSERT_TRUE(r.sorted);
    // "zero\n" fills 0 to 4, so the block starts at 5. Three lines of 7 characters with their LF
    // end it at 5 + 21 = 26.
    EXPECT_EQ(r.start, 5u);
    EXPECT_EQ(r.end, 26u);
    EXPECT_EQ(r.block, U"line b\nline c\nline d\n");
    EXPECT_EQ(r.message, "Lines sorted A to Z in selection");
    // A selection ending just after an LF stops there.
    EXPECT_EQ(line_range_for_sort(text, 6, 12), (std::pair<size_t, size_t>{5, 12}));
    // The last line has no LF, so the range ends with the text.
    EXPECT_EQ(line_range_for_sort(U"a\nb", 0, 3), (std::pair<size_t, size_t>{0, 3}));

    // Equal start and end mean no selection, and the whole document is sorted. The block is joined
    // with LF whatever breaks the text had, and gains no final break since the text had none.
    r = sort_lines(U"b\r\na\r\nc", 0, 0, SortMode::alphabetical, true);
    EXPECT_EQ(r.block, U"c\nb\na");
    EXPECT_EQ(r.message, "Lines sorted Z to A in document");
    // The numbers already descend from 2 to 1, so the order is unchanged but still counts as
    // sorted.
    r = sort_lines(U"é 2\nü 1\n", 0, 0, SortMode::whole_number, true);
    EXPECT_EQ(r.block, U"é 2\nü 1\n");
    EXPECT_EQ(r.message, "Lines sorted by number descending in document");
    EXPECT_EQ(sort_lines(U"2024-01-02\n2024-01-01", 0, 0, SortMode::date, false).message,
              "Lines sorted by date ascending in document");

    struct Refusal {
        std::u32string text;
        SortMode mode;
        const char* message;
    };
    // A final LF does not begin another line, so "one line\n" holds one. The number and date modes
    // also refuse when no line has a key to sort by.
    const Refusal refusals[] = {
        {U"", SortMode::alphabetical, "There is no text to sort"},
        {U"one line\n", SortMode::alphabetical, "There are not enough lines to sort"},
        {U"a\nb", SortMode::whole_number, "No whole numbers found"},
        {U"a\nb", SortMode::date, "No dates found"},
    };
    for (const auto& c : refusals) {
        r = sort_lines(c.text, 0, 0, c.mode, false);
        EXPECT_FALSE(r.sorted);
        EXPECT_EQ(r.message, c.message);
    }
    EXPECT_EQ(sort_mode_from_name("whole_number"), SortMode::whole_number);
    // Names are matched exactly, with no folding of case.
    EXPECT_EQ(sort_mode_from_name("Date"), std::nullopt);
}

TEST(WordIndentation, LevelsAndCodeWords) {
    // One level is 720 twips, so 2160 gives 3. Exact halves go to the even level: 360 is 0.5 and
    // gives 0, 1080 is 1.5 and gives 2. Negative indents count as level 0.
    EXPECT_EQ(indent_level_from_twips(0), 0);
    EXPECT_EQ(indent_level_from_twips(2160), 3);
    EXPECT_EQ(indent_level_from_twips(360), 0);   // half to even
    EXPECT_EQ(indent_level_from_twips(1080), 2);  // half to even
    EXPECT_EQ(indent_level_from_twips(1000), 1);
    EXPECT_EQ(indent_level_from_twips(-1440), 0);
    EXPECT_EQ(indent_level_message(2), "Indent level 2");
    EXPECT_EQ(code_indentation_message(U"\t  x"), "1 tab, 2 spaces");
    EXPECT_EQ(code_indentation_message(U"    x"), "4 spaces");
    // Tabs and spaces are named in the order they occur, and counting stops at the first other
    // character, so trailing spaces don't count.
    EXPECT_EQ(code_indentation_message(U" \t\tx"), "1 space, 2 tabs");
    EXPECT_EQ(code_indentation_message(U"x  "), "No code indentation");
    EXPECT_EQ(code_indentation_message(U""), "No code indentation");
}

}  // namespace
