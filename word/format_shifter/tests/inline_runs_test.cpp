/*
 * Pins down how parse_inline_runs cuts a text into a flat list of styled runs. The describe helper
 * turns the list into one string, so a table row can state the whole expected result and a
 * mismatch prints readably. Runs do not nest: marks inside code or a link label stay as plain
 * characters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "word/format_shifter/markdown_blocks.h"

namespace quilmo::format_shifter {
namespace {

// Runs as "style:text" (links as "link:text>url"), joined by " | ".
std::string describe(const std::vector<InlineRun>& runs) {
    // Indexed by the numeric value of InlineStyle, so the names must stay in the order of its
    // enumerators.
    static const char* NAMES[] = {"normal", "link", "code", "bold", "italic"};
    std::string out;
    for (const auto& run : runs) {
        if (!out.empty()) out += " | ";
        out += std::string(NAMES[static_cast<int>(run.style)]) + ":" + run.text;
        if (run.style == InlineStyle::link) out += ">" + run.url;
    }
    return out;
}

struct RunCase {
    const char* name;
    const char* text;
    const char* runs;
};

class ParseInlineRuns : public testing::TestWithParam<RunCase> {};

TEST_P(ParseInlineRuns, GivesTheRuns) {
    EXPECT_EQ(describe(parse_inline_runs(GetParam().text)), GetParam().runs);
}

// Empty text still gives one normal run. In "**a***b*" the bold span ends after its second pair of
// stars; the next star touches that pair, so it opens no italic and "*b*" stays normal. Fragment
// links are text here, although inline_html makes anchors of them. A double space before a
// separator in the expected text is the run's own trailing space.
INSTANTIATE_TEST_SUITE_P(
    Runs, ParseInlineRuns,
    testing::Values(
        RunCase{"empty", "", "normal:"}, RunCase{"plain", "just text", "normal:just text"},
        RunCase{"all_four", "a [b](https://x.org) `c` **d** *e* f",
                "normal:a  | link:b>https://x.org | normal:  | code:c | normal:  | bold:d | "
                "normal:  | italic:e | normal: f"},
        RunCase{"triple_star", "***word***", "normal:* | bold:word | normal:*"},
        RunCase{"code_keeps_marks", "`**x**`", "code:**x**"},
        RunCase{"label_keeps_marks", "[**x** ](mailto:a@b.c)", "link:**x**>mailto:a@b.c"},
        RunCase{"title_dropped", "[a]( HTTP://x.org/p \"Title\" )", "link:a>HTTP://x.org/p"},
        RunCase{"fragment_is_text", "[Guide](#setup)", "normal:[Guide](#setup)"},
        RunCase{"relative_is_text", "[Guide](setup.md)", "normal:[Guide](setup.md)"},
        RunCase{"bare_scheme_is_text", "[a](http://)", "normal:[a](http://)"},
        RunCase{"image_is_bang_and_link", "![alt](http://x/i.png)",
                "normal:! | link:alt>http://x/i.png"},
        RunCase{"underscores_plain", "_a_ __b__", "normal:_a_ __b__"},
        RunCase{"unclosed_marks", "a ` b ** c * d [e](", "normal:a ` b ** c * d [e]("},
        RunCase{"empty_spans_stay", "`` **** x", "normal:`` **** x"},
        RunCase{"italic_not_touching_star", "**a***b*", "bold:a | normal:*b*"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quilmo::format_shifter
