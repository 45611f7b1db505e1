/*
 * Fixes how parse_markdown cuts a text into blocks, and how the row splitter, separator test and
 * link repair behave on their own. The describe helper flattens a block list to one string, so the
 * main table can pair a source text with its whole expected result. Those rows also show the link
 * repair at work inside parse_markdown, before lines are joined into paragraphs. The last test
 * guards the running time on long runs of opening marks.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "word/format_shifter/markdown_blocks.h"

namespace quilmo::format_shifter {
namespace {

std::string join(const std::vector<std::string>& parts) {
    std::string out = "[";
    // The separator goes before every part but the first: a and b give "[a|b]", and no parts give
    // "[]".
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? "|" : "") + parts[i];
    return out + "]";
}

// A compact picture of a block list, one entry per block, so cases read as tables.
std::string describe(const std::vector<MarkdownBlock>& blocks) {
    std::string out;
    for (const auto& b : blocks) {
        if (!out.empty()) out += " / ";
        // There is no default, so compilers that check enum switches can point out a new block
        // type that lacks a picture here.
        switch (b.type) {
            case BlockType::heading:
                out += "h" + std::to_string(b.level) + " " + b.text;
                break;
            case BlockType::paragraph:
                out += "p " + b.text;
                break;
            case BlockType::blockquote:
                // Quote lines stay separate, whereas a paragraph's lines are already joined in its
                // text.
                out += "quote " + join(b.lines);
                break;
            case BlockType::list:
                out += (b.ordered ? "ol " : "ul ") + join(b.items);
                break;
            case BlockType::blank:
                out += "blank";
                break;
            case BlockType::table:
                out += "table " + join(b.headers);
                // Rows are printed as stored, so one with more or fewer cells than the header
                // shows up as such.
                for (const auto& row : b.rows) out += " " + join(row);
                break;
        }
    }
    return out;
}

struct BlockCase {
    const char* name;
    const char* markdown;
    // The expected blocks in the notation of describe, with " / " between them.
    const char* blocks;
};

class ParseMarkdown : public testing::TestWithParam<BlockCase> {};

TEST_P(ParseMarkdown, GivesTheBlocks) {
    EXPECT_EQ(describe(parse_markdown(GetParam().markdown)), GetParam().blocks);
}

// Blank lines are blocks of their own between other blocks but are dropped at both ends. Inside a
// list they vanish if an item of the same kind follows; otherwise each one is kept. Headings,
// items and tables end a paragraph, while quote lines, dashes and fences join it. Nested items are
// flattened, so "1. a" followed by an indented "- b" gives two lists. The bytes D9 A3 are an
// Arabic-Indic digit three, which numbers an item just as an ASCII digit does.
INSTANTIATE_TEST_SUITE_P(
    Blocks, ParseMarkdown,
    testing::Values(
        BlockCase{"empty", "", ""}, BlockCase{"blank_lines_only", "\n  \n\t\n", ""},
        BlockCase{"heading_blank_paragraph", "# Title\n\nText", "h1 Title / blank / p Text"},
        BlockCase{"three_blanks", "# Title\n\n\n\nText",
                  "h1 Title / blank / blank / blank / p Text"},
        BlockCase{"no_blank_at_ends", "\n\nText\n\n\n", "p Text"},
        BlockCase{"crlf_and_cr", "# A\r\n\r\nB\rC", "h1 A / blank / p B C"},
        BlockCase{"paragraph_joins_trimmed_lines", "  one \n\ttwo\nthree  ", "p one two three"},
        BlockCase{"quote_line_joins_paragraph", "Text\n> quoted", "p Text > quoted"},
        BlockCase{"dashes_and_fence_join_paragraph", "Text\n---\n```", "p Text --- ```"},
        BlockCase{"paragraph_ends_at_heading", "Text\n## Next", "p Text / h2 Next"},
        BlockCase{"paragraph_ends_at_item", "Text\n- a\n1. b", "p Text / ul [a] / ol [b]"},
        BlockCase{"paragraph_ends_at_table", "Text\na | b\n---|---\n1 | 2",
                  "p Text / table [a|b] [1|2]"},
        BlockCase{"seven_hashes", "####### x", "p ####### x"},
        BlockCase{"hash_without_space", "#x", "p #x"},
        BlockCase{"closing_hashes_kept", "## Title ##", "h2 Title ##"},
        BlockCase{"level_six_indented", "   ###### Deep   ", "h6 Deep"},
        BlockCase{"bare_hash", "#", "p #"},
        BlockCase{"quote_group", "> one\n>\n>   two\n>> nested\nafter",
                  "quote [one|two|> nested] / p after"},
        BlockCase{"quotes_split_by_blank", "> a\n\n> b", "quote [a] / blank / quote [b]"},
        BlockCase{"empty_quote", ">\n>", "quote []"},
        BlockCase{"list_across_blank", "- a\n\n- b", "ul [a|b]"},
        BlockCase{"list_kind_change_after_blank", "- a\n\n1. b", "ul [a] / blank / ol [b]"},
        BlockCase{"nested_item_other_kind", "1. a\n   - b", "ol [a] / ul [b]"},
        BlockCase{"nested_item_same_kind", "- a\n  * b\n+ c", "ul [a|b|c]"},
        BlockCase{"numbers_lost", "3. c\n4) d", "ol [c|d]"},
        BlockCase{"star_rule_is_item", "* * *", "ul [* *]"},
        BlockCase{"dash_rule_is_paragraph", "---", "p ---"},
        BlockCase{"marker_without_space", "-a\n1.b", "p -a 1.b"},
        BlockCase{"unicode_digits_number_items", "\xd9\xa3. arabic", "ol [arabic]"},
        BlockCase{"list_then_continuation", "- a\ncontinued", "ul [a] / p continued"},
        BlockCase{"list_blank_then_paragraph", "- a\n\n\ntext", "ul [a] / blank / blank / p text"},
        BlockCase{"table_without_rows", "a | b\n---", "table [a|b]"},
        BlockCase{"table_uneven_rows", "| a | b |\n|:---|---:|\n| 1 |", "table [a|b] [1]"},
        BlockCase{"two_dash_separator", "| a | b |\n|:--|--:|\n| 1 |",
                  "p | a | b | |:--|--:| | 1 |"},
        BlockCase{"table_ends_at_line_without_pipe", "a|b\n-----|:---:\n1|2|3\nplain",
                  "table [a|b] [1|2|3] / p plain"},
        BlockCase{"table_ends_at_blank", "a|b\n---|---\n1|2\n\n3|4",
                  "table [a|b] [1|2] / blank / p 3|4"},
        BlockCase{"wrapped_link_rejoined", "See [the guide](https://example.com/\nlong/path) now",
                  "p See [the guide](https://example.com/long/path) now"},
        BlockCase{"wrapped_link_crlf", "[ a ](\r\n  HTTP://x.org/a\r\n b )",
                  "p [a](HTTP://x.org/ab)"},
        BlockCase{"relative_link_not_rejoined", "[a](docs/\nb)", "p [a](docs/ b)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SplitTableRow, TrimsCellsAndDropsOneOuterPipe) {
    using Cells = std::vector<std::string>;
    EXPECT_EQ(split_table_row("  | a |  b | "), (Cells{"a", "b"}));
    // One pipe is removed from either end, leaving "|a|", which splits into an empty cell, a and
    // another empty cell.
    EXPECT_EQ(split_table_row("||a||"), (Cells{"", "a", ""}));
    EXPECT_EQ(split_table_row("no pipes"), (Cells{"no pipes"}));
    // A lone pipe gives one empty cell, not an empty row.
    EXPECT_EQ(split_table_row("|"), (Cells{""}));
}

TEST(IsTableSeparator, NeedsThreeDashesInEveryCell) {
    EXPECT_TRUE(is_table_separator("---"));
    EXPECT_TRUE(is_table_separator("| :---: | ---: |"));
    EXPECT_TRUE(is_table_separator(":----"));
    EXPECT_FALSE(is_table_separator("|--|---|"));
    // The empty middle cell has no dashes, so the whole line fails.
    EXPECT_FALSE(is_table_separator("|---||---|"));
    // At most one colon may stand on either side of the dashes.
    EXPECT_FALSE(is_table_separator("::---"));
    EXPECT_FALSE(is_table_separator(""));
    // Dashes must be adjacent; spaces are trimmed around a cell, not inside it.
    EXPECT_FALSE(is_table_separator("- - -"));
}

TEST(NormalizeWrappedLinks, RemovesWhiteSpaceInWebTargetsOnly) {
    // A mailto address is repaired like an http one.
    EXPECT_EQ(normalize_wrapped_markdown_links("[x](mailto:\n a@b.c)"), "[x](mailto:a@b.c)");
    // Without a known scheme the target stays as it is, even though it holds a space.
    EXPECT_EQ(normalize_wrapped_markdown_links("[x](a b)"), "[x](a b)");
    // An unclosed target is left alone, and so is everything after it.
    EXPECT_EQ(normalize_wrapped_markdown_links("[x](http://a\nb [y](http://c"),
              "[x](http://a\nb [y](http://c");
    // The outer bracket has no partner and must not hide the link inside it. A space is removed
    // from the address even where no line was broken.
    EXPECT_EQ(normalize_wrapped_markdown_links("[[a](http://x y) [b]"), "[[a](http://xy) [b]");
    // The repair keeps to its paragraph: a ')' after a blank line is not its end.
    EXPECT_EQ(normalize_wrapped_markdown_links("[x](http://a\n\nNext (b)"),
              "[x](http://a\n\nNext (b)");
    // A line holding only spaces, a tab and a carriage return counts as blank too.
    EXPECT_EQ(normalize_wrapped_markdown_links("[x](http://a\n \t\r\nNext (b)"),
              "[x](http://a\n \t\r\nNext (b)");
    // The blank line ends the search even when it comes before the address.
    EXPECT_EQ(normalize_wrapped_markdown_links("[x](\n\nhttp://a)"), "[x](\n\nhttp://a)");
    // Giving up on the first link must not stop the scan: the link in the next paragraph is still
    // repaired.
    EXPECT_EQ(normalize_wrapped_markdown_links("[x](http://a\n\n[y](http://b\nc)"),
              "[x](http://a\n\n[y](http://bc)");
    // An indented next line is not a blank line, so the break and its indent are both removed.
    EXPECT_EQ(normalize_wrapped_markdown_links("[x](http://a\n  b)"), "[x](http://ab)");
}

// No clock is read here, so a slow scan shows up as a test that hangs and not as a failed check.
TEST(ParseMarkdown, StaysLinearOnPathologicalLines) {
    // Many openers without closers: a quadratic scan would take minutes here.
    std::string text(400000, '[');
    text += "\n";
    text += std::string(400000, '*');
    text += std::string(400000, '`');
    const auto blocks = parse_markdown(text);
    // Both lines belong to one paragraph. The assertion stops the test before blocks[0] is read
    // from an empty list.
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].type, BlockType::paragraph);
}

}  // namespace
}  // namespace quilmo::format_shifter
