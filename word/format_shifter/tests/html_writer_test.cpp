/*
 * Checks the HTML side of the converter at three levels: inline_html on short fragments,
 * html_heading_anchor on one growing set of used ids, and blocks_to_html on pages built from
 * parse_markdown output. The fragment cases form a table run through one parameterised test, so a
 * new inline rule needs only a new row. WritesTheWholePage compares the complete text, so a change
 * to markup, style sheet or line breaks must be repeated there. One further test measures elapsed
 * time on large hostile input.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

#include "word/format_shifter/html_writer.h"
#include "word/format_shifter/markdown_blocks.h"

namespace quilmo::format_shifter {
namespace {

// The name becomes part of the test's name, so it must be unique in the table and use only
// letters, digits and underscores.
struct HtmlCase {
    const char* name;
    const char* text;
    const char* html;
};

class InlineHtml : public testing::TestWithParam<HtmlCase> {};

TEST_P(InlineHtml, ConvertsTheText) { EXPECT_EQ(inline_html(GetParam().text), GetParam().html); }

// Fragment and web links become anchors, while relative and ftp links stay visible as escaped
// source. For "***w***" the double stars pair up around w first, and the single star left on
// either side then becomes the em outside the strong. Emphasis is also converted inside code,
// unlike in parse_inline_runs.
INSTANTIATE_TEST_SUITE_P(
    Fragments, InlineHtml,
    testing::Values(
        HtmlCase{"escapes", "Fish & chips <b> \"q\" 'a'",
                 "Fish &amp; chips &lt;b&gt; &quot;q&quot; &#x27;a&#x27;"},
        HtmlCase{"fragment_link", "[Guide](#setup)", "<a href=\"#setup\">Guide</a>"},
        HtmlCase{"relative_link_visible", "[Guide](setup.md)", "[Guide](setup.md)"},
        HtmlCase{"web_link_title_dropped", "[ Site ](https://x.org?a=1&b=2 \"T\")",
                 "<a href=\"https://x.org?a=1&amp;b=2\">Site</a>"},
        HtmlCase{"escaped_source_of_other_link", "[<x>](ftp://h)", "[&lt;x&gt;](ftp://h)"},
        HtmlCase{"code_strong_em", "`c` **s** *e*", "<code>c</code> <strong>s</strong> <em>e</em>"},
        HtmlCase{"em_inside_code", "`*x*`", "<code><em>x</em></code>"},
        HtmlCase{"strong_inside_label", "[**x**](#a)", "<a href=\"#a\"><strong>x</strong></a>"},
        HtmlCase{"triple_star", "***w***", "<em><strong>w</strong></em>"},
        HtmlCase{"image", "![alt](http://x/i.png)", "!<a href=\"http://x/i.png\">alt</a>"},
        HtmlCase{"underscores_plain", "_a_ __b__", "_a_ __b__"},
        HtmlCase{"empty_spans_stay", "`` ****", "`` ****"},
        // Marks inside an address must not turn into tags inside the attribute.
        HtmlCase{"address_marks_kept", "[a](http://x/*p*`q`) *e*",
                 "<a href=\"http://x/&#42;p&#42;&#96;q&#96;\">a</a> <em>e</em>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HtmlHeadingAnchor, FoldsStripsAndNumbersRepeats) {
    // Carries the ids from one call to the next, so the expectations below depend on their order.
    HeadingAnchors used;
    EXPECT_EQ(html_heading_anchor("Hello, World!", used), "hello-world");
    EXPECT_EQ(html_heading_anchor("Hello, World!", used), "hello-world-1");
    EXPECT_EQ(html_heading_anchor("hello world", used), "hello-world-2");
    // Punctuation alone leaves nothing to build an id from, so a fixed word is used and numbered
    // like other repeats.
    EXPECT_EQ(html_heading_anchor("?!", used), "section");
    EXPECT_EQ(html_heading_anchor("...", used), "section-1");
    // Runs of spaces and hyphens shrink to one hyphen and are trimmed at both ends, while
    // underscores stay.
    EXPECT_EQ(html_heading_anchor("  --a  -  b--c__ ", used), "a-b-c__");
    EXPECT_EQ(html_heading_anchor("Straße Ünïcödé 12", used), "strasse-ünïcödé-12");
    EXPECT_EQ(html_heading_anchor("**Bold** `code`", used), "bold-code");
    // A numbered id already taken by a heading of that text is passed over.
    EXPECT_EQ(html_heading_anchor("b 1", used), "b-1");
    EXPECT_EQ(html_heading_anchor("b", used), "b");
    // The second "b" would be "b-1", but the heading "b 1" holds that id, so the count moves on to
    // 2.
    EXPECT_EQ(html_heading_anchor("b", used), "b-2");
    // Here "b-1" is itself the repeated base, so it gets its own suffix.
    EXPECT_EQ(html_heading_anchor("b 1", used), "b-1-1");
    EXPECT_EQ(html_heading_anchor("b", used), "b-3");
}

// Inputs on which a scan that restarts at every opener, or a numbering that counts
// up from 1 for every repeat, takes minutes; a linear pass takes well under a second.
TEST(BlocksToHtml, StaysLinearOnUnclosedLinksAndRepeatedHeadings) {
    // Adds whole pieces until the size is reached, so the result can run over by less than one
    // piece: 12-byte pieces up to 1048576 bytes give 87382 copies, 1048584 bytes.
    auto repeated = [](std::string_view piece, std::size_t bytes) {
        std::string text;
        while (text.size() < bytes) text += piece;
        return text;
    };
    // The heading piece is 8 bytes long, so 40000 * 8 bytes make exactly 40000 equal headings.
    struct Case {
        const char* name;
        std::string markdown;
    } cases[] = {
        {"open_targets", repeated("[a](", 1 << 20)},
        {"unclosed_web_links", repeated("[a](http://x", 1 << 20)},
        {"unclosed_links_over_lines", repeated("[a](http://x\n", 1 << 20)},
        {"equal_headings", repeated("# Notes\n", 40000 * 8)},
    };
    for (const Case& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        const auto blocks = parse_markdown(c.markdown);
        const std::string html = blocks_to_html(blocks, "t");
        // Puts the run parser under the same time limit; its result is dropped because only the
        // time matters.
        for (const auto& block : blocks) parse_inline_runs(block.text);
        const auto seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 10.0) << c.name;
        EXPECT_FALSE(html.empty()) << c.name;
    }
}

TEST(BlocksToHtml, WritesTheWholePage) {
    // Most neighbouring blocks follow without a blank line, to check that one element is closed
    // before the next opens. The body row has three cells under two headers, and the third must
    // survive. The repeated heading shows that one set of ids spans the page.
    const auto blocks = parse_markdown(
        "# Hello, World!\n\nFish & chips <b>\n\n> one\n> two\n- a\n- *b*\n1. c\n"
        "| h1 | h2 |\n|---|---|\n| 1 | 2 | 3 |\n## Hello, World!");
    const std::string expected =
        "<!doctype html>\n"
        "<html lang=\"en\">\n"
        "<head>\n"
        "<meta charset=\"utf-8\">\n"
        "<title>Notes &amp; &lt;more&gt;</title>\n"
        "<style>\n"
        "body{font-family:Calibri,Arial,sans-serif;line-height:1.45;margin:2rem;max-width:60rem}\n"
        "table{border-collapse:collapse;margin:1rem 0;width:100%}\n"
        "th,td{border:1px solid #555;padding:.4rem;text-align:left;vertical-align:top}\n"
        "th{background:#f0f0f0}\n"
        "code{font-family:Consolas,monospace}\n"
        "</style>\n"
        "</head>\n"
        "<body>\n"
        "<h1 id=\"hello-world\">Hello, World!</h1>\n"
        "<p>Fish &amp; chips &lt;b&gt;</p>\n"
        "<blockquote>\n"
        "<p>one</p>\n"
        "<p>two</p>\n"
        "</blockquote>\n"
        "<ul>\n"
        "<li>a</li>\n"
        "<li><em>b</em></li>\n"
        "</ul>\n"
        "<ol>\n"
        "<li>c</li>\n"
        "</ol>\n"
        "<table>\n"
        "<thead><tr>\n"
        "<th>h1</th>\n"
        "<th>h2</th>\n"
        "</tr></thead>\n"
        "<tbody>\n"
        "<tr>\n"
        "<td>1</td>\n"
        "<td>2</td>\n"
        "<td>3</td>\n"
        "</tr>\n"
        "</tbody></table>\n"
        "<h2 id=\"hello-world-1\">Hello, World!</h2>\n"
        "</body>\n"
        "</html>";
    EXPECT_EQ(blocks_to_html(blocks, "Notes & <more>"), expected);
}

TEST(BlocksToHtml, HeadingLevelsAndEmptyQuote) {
    const auto page = blocks_to_html(parse_markdown("##### Five\n>\n"), "t");
    // Matches only the end of the page, so the head is not repeated here. A quote without text
    // still writes its element, with no paragraph inside.
    EXPECT_NE(page.find("<h5 id=\"five\">Five</h5>\n<blockquote>\n</blockquote>\n</body>"),
              std::string::npos);
}

}  // namespace
}  // namespace quilmo::format_shifter
