// The web writing tools' markup with scripted prompts, the escaping and slugs, and
// both tables of contents.
#include <chrono>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "word/window/web_writing.h"

namespace {

using namespace quilmo::word;

// Prompts answered in turn (nothing: Cancel), each question recorded.
struct Script {
    // A nullopt entry cancels one prompt. Once the queue is used up every further prompt is
    // cancelled too, so a component that asks more than its case foresees gets Cancel.
    std::deque<std::optional<std::string>> answers;
    std::vector<std::string> asked;  // "<title>|<prompt>|<value>|<multi>"
    std::vector<std::string> said;
    // Both callbacks capture this, so the Script has to stay alive and in place for as long as the
    // returned prompts are used. The tests keep it as a local around the call.
    WritingPrompts prompts() {
        WritingPrompts p;
        p.text = [this](const std::string& title, const std::string& prompt,
                        const std::string& value, bool multiline) -> std::optional<std::string> {
            // Recorded before the answer is looked up, so a question that ends in Cancel still
            // shows in asked. The last part is m for a multiline prompt and s for a single line.
            asked.push_back(title + "|" + prompt + "|" + value + "|" + (multiline ? "m" : "s"));
            if (answers.empty()) return std::nullopt;
            auto answer = answers.front();
            answers.pop_front();
            return answer;
        };
        p.say = [this](const std::string& text) { said.push_back(text); };
        return p;
    }
};

TEST(WebWriting, ComponentListsAndEscaping) {
    EXPECT_EQ(html_writing_components().size(), 19u);
    EXPECT_EQ(markdown_writing_components().size(), 21u);
    EXPECT_EQ(html_writing_components().back(), "Full HTML Document");
    EXPECT_EQ(markdown_writing_components()[18], "Footnote");
    // Quotes are escaped as well as the angle brackets, since escaped text also lands inside
    // quoted attributes such as href and alt.
    EXPECT_EQ(html_escape("a&b<c>\"d'"), "a&amp;b&lt;c&gt;&quot;d&#x27;");
    // The outer spaces are trimmed first; after that each inner space becomes its own %20, so the
    // two before c give %20%20.
    EXPECT_EQ(markdown_link_destination("  a b  c "), "a%20b%20%20c");
    // A run of other characters becomes one hyphen and none stays at the ends: the space,
    // ampersand and space in "Fish & Chips" give a single one. The sharp s is spelled ss, and a
    // title with nothing usable falls back to section.
    const std::pair<const char*, const char*> slugs[] = {{"Fish & Chips", "fish-chips"},
                                                         {"  --Intro--  ", "intro"},
                                                         {"***", "section"},
                                                         {"Straße 2", "strasse-2"}};
    for (const auto& [title, slug] : slugs) EXPECT_EQ(html_slug(title), slug) << title;
    // Unlike the slug of "Straße", which is turned into plain letters, a Markdown anchor keeps é
    // and also the underscore. Punctuation is dropped, and a mixed run of spaces and hyphens
    // shrinks to one hyphen, so "a - - b" gives a-b.
    const std::pair<const char*, const char*> anchors[] = {{"Hello, World!", "hello-world"},
                                                           {"Café  au lait", "café-au-lait"},
                                                           {"a - - b", "a-b"},
                                                           {"!!!", "section"},
                                                           {"snake_case name", "snake_case-name"}};
    for (const auto& [title, anchor] : anchors)
        EXPECT_EQ(markdown_heading_anchor(title), anchor) << title;
    // Trimmed first, then each inner quote and backslash gets a backslash before it, and the whole
    // is put in quotes.
    EXPECT_EQ(css_string(" My \"Font\" \\ "), "\"My \\\"Font\\\" \\\\\"");
    // Images leave their alternative text and links their text; the code, bold and tilde marks and
    // the closing # go.
    EXPECT_EQ(markdown_heading_title("`code` and ![pic](a.png) [link](b) **bold** ~x~ #"),
              "code and pic link bold x");
}

TEST(WebWriting, HtmlComponentsAskAndEscape) {
    struct Case {
        const char* component;
        // Selected text stands in for the first answer or becomes its default. "Home page" is used
        // as the link text unasked, while "Logo" is only offered as the value of the alternative
        // text prompt. A selection of spaces still counts as given: Heading 2 asks nothing and
        // comes out empty.
        const char* selected;
        std::vector<std::optional<std::string>> answers;
        // Pins the questions, their order and the value each one offers, so rewording a prompt
        // means changing the cases too.
        std::vector<std::string> asked;
        // No markup is expected both for a cancelled prompt and for a component name that is not
        // known. Optional parts left blank drop out instead: the Image case has a height but no
        // width attribute.
        std::optional<std::string> markup;
    } cases[] = {
        {"Link",
         "Home page",
         {"http://example.org/?a=1&b=2"},
         {"Link|Web address||s"},
         "<a href=\"http://example.org/?a=1&amp;b=2\">Home page</a>"},
        {"Heading 3",
         "",
         {"  Fish & <chips> "},
         {"Heading 3|Heading text||s"},
         "<h3>Fish &amp; &lt;chips&gt;</h3>"},
        {"Heading 2", "   ", {}, {}, "<h2></h2>"},
        {"Email Link",
         "",
         {"Write", "me@example.org"},
         {"Email Link|Link text||s", "Email Link|Email address||s"},
         "<a href=\"mailto:me@example.org\">Write</a>"},
        {"Bulleted List",
         "apples\n\n pears ",
         {},
         {},
         "<ul>\n<li>apples</li>\n<li>pears</li>\n</ul>"},
        {"Numbered List",
         "",
         {"\n  \n"},
         {"Numbered List|Items, one per line||m"},
         "<ol>\n\n</ol>"},
        {"Image",
         " Logo ",
         {"a.png", "The logo", "", " 40 "},
         {"Image|Image source or URL||s", "Image|Alternative text|Logo|s",
          "Image|Width in pixels, optional||s", "Image|Height in pixels, optional||s"},
         "<img src=\"a.png\" alt=\"The logo\" height=\"40\">"},
        {"Paragraph", "", {std::nullopt}, {"Paragraph|Paragraph text||m"}, std::nullopt},
        {"Line Break", "x", {}, {}, "<br>"},
        {"Block Quote",
         "",
         {"It's <it>"},
         {"Block Quote|Quote text||m"},
         "<blockquote>It&#x27;s &lt;it&gt;</blockquote>"},
        {"Full HTML Document",
         " Plan ",
         {"Plan", "Line one\nline two"},
         {"Full HTML Document|Document title|Plan|s", "Full HTML Document|Body text||m"},
         "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<title>Plan</title>\n</head>\n<body>\n<h1>Plan</h1>\n<p>Line one\nline two</p>\n"
         "</body>\n</html>\n"},
        {"Nothing Such", "", {}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        // A new Script for each case, so that answers left over or questions recorded by one
        // cannot reach the next.
        Script script;
        script.answers.assign(c.answers.begin(), c.answers.end());
        EXPECT_EQ(web_component_markup("HTML", c.component, c.selected, script.prompts()), c.markup)
            << c.component;
        // Checked besides the markup because a needless extra question could be cancelled without
        // changing the result.
        EXPECT_EQ(script.asked, c.asked) << c.component;
    }
}

TEST(WebWriting, MarkdownComponentsTrimWithoutEscaping) {
    struct Case {
        const char* component;
        const char* selected;
        // Only the link destinations are encoded here; "Mail <me>" and "x < y" pass through as
        // typed. In the Code Block case the indentation of the first line survives and just the
        // trailing line breaks go, while the second answer, the language, is trimmed to py.
        std::vector<std::optional<std::string>> answers;
        // Blank lines are skipped in lists without using up a number, so apples and pears become 1
        // and 2, but a block quote keeps them as a bare >. The blank first answer for Footnote
        // gives the label 1.
        std::optional<std::string> markup;
    } cases[] = {
        {"Link", "Home page", {"a b"}, "[Home page](a%20b)"},
        {"Email Link", "", {"Mail <me>", " me@x.org "}, "[Mail <me>](mailto:me@x.org)"},
        {"Numbered List", "apples\n\npears", {}, "1. apples\n2. pears"},
        {"Bulleted List", "", {"a\nb"}, "- a\n- b"},
        {"Heading 4", "", {" Title "}, "#### Title"},
        {"Bold and Italic", "word", {}, "***word***"},
        {"Inline Code", "", {"x < y"}, "`x < y`"},
        {"Code Block", "", {"  if x:\n    y  \n\n", " py "}, "```py\n  if x:\n    y\n```"},
        {"Block Quote", "one\n\ntwo", {}, "> one\n>\n> two"},
        {"Image", "A cat", {"cat pic.png"}, "![A cat](cat%20pic.png)"},
        {"Footnote", " a note ", {" ", "The note"}, "[^1]\n\n[^1]: The note"},
        {"Horizontal Rule", "", {}, "---"},
        {"Italic", "", {std::nullopt}, std::nullopt},
    };
    for (const Case& c : cases) {
        Script script;
        script.answers.assign(c.answers.begin(), c.answers.end());
        EXPECT_EQ(web_component_markup("Markdown", c.component, c.selected, script.prompts()),
                  c.markup)
            << c.component;
    }
}

TEST(WebWriting, TablesPadCutAndRefuseWithoutHeadings) {
    Script script;
    // Caption, headings and rows in that order. The trailing comma adds no third column, so Ann is
    // padded with one empty cell, Bob loses "extra", and the line holding just a space makes no
    // row.
    script.answers = {"Staff", "Name, Age,", "Ann\nBob, 30, extra\n \n"};
    EXPECT_EQ(web_component_markup("HTML", "Table", "", script.prompts()),
              "<table>\n<caption>Staff</caption>\n<thead>\n<tr><th>Name</th><th>Age</th></tr>\n"
              "</thead>\n<tbody>\n<tr><td>Ann</td><td></td></tr>\n"
              "<tr><td>Bob</td><td>30</td></tr>\n</tbody>\n</table>");
    // Called directly with ready rows: the padding and cutting is done by the table function too,
    // not only while typed answers are split.
    EXPECT_EQ(markdown_table_markup({"Name", "Age"}, {{"Ann"}, {"Bob", "30", "x"}}),
              "| Name | Age |\n| --- | --- |\n| Ann |  |\n| Bob | 30 |");
    // A blank caption leaves out the caption element, and a table without rows still gets its
    // tbody.
    EXPECT_EQ(html_table_markup(" ", {"A"}, {}),
              "<table>\n<thead>\n<tr><th>A</th></tr>\n</thead>\n<tbody>\n\n</tbody>\n</table>");
    Script refused;
    // Only blanks between the commas, so no heading is left. The refusal returns nothing, like
    // Cancel, but is also told to the user.
    refused.answers = {" , ,"};
    EXPECT_EQ(web_component_markup("Markdown", "Table", "", refused.prompts()), std::nullopt);
    EXPECT_EQ(refused.said, std::vector<std::string>{"No column headings"});
}

TEST(WebWriting, StyleBlockSizeAndFace) {
    const std::string block = html_css_style_block("", std::nullopt);
    // Searching backwards from position 0 can match only at the start, which makes this a test for
    // a prefix. With no size given the body takes 12pt.
    EXPECT_EQ(block.rfind("<style>\nbody {\n  font-family: \"Consolas\", Arial, sans-serif;\n"
                          "  font-size: 12pt;\n",
                          0),
              0u);
    EXPECT_NE(block.find("}\n\nh1, h2, h3, h4, h5, h6 {\n  line-height: 1.25;\n"),
              std::string::npos);
    EXPECT_NE(block.find("blockquote {\n  margin-left: 1.5em;\n  padding-left: 1em;\n"
                         "  border-left: 4px solid #777777;\n}\n</style>"),
              std::string::npos);
    // Sizes are held within 6 to 96 points: 120 comes out as 96 and 4 as 6.
    EXPECT_NE(html_css_style_block("Big", 120).find("font-size: 96pt;"), std::string::npos);
    EXPECT_NE(html_css_style_block("Small", 4).find("font-size: 6pt;"), std::string::npos);
    EXPECT_NE(html_css_style_block("DejaVu Sans", 14).find("\"DejaVu Sans\", Arial"),
              std::string::npos);
}

TEST(WebWriting, HtmlTableOfContentsGivesFreeIdsAndReplacesTheSelection) {
    const std::string text =
        "<p id=\"intro\">x</p>\n<h2>Intro</h2>\n<h2>Intro</h2>\n<H3 class=\"c\">Intro</H3>\n"
        "<h2 id='own'>Fish &amp; <b>Chips</b></h2>\n<h1></h1>\nEND";
    // The index of the E in END. The selection covers those three characters, and the list takes
    // their place.
    const std::size_t end_at = text.size() - 3;
    const auto toc = build_html_table_of_contents(text, end_at, end_at + 3);
    ASSERT_TRUE(toc.inserted);
    EXPECT_EQ(toc.message, "HTML table of contents inserted. 4 items.");
    // The paragraph already owns the id intro, so the headings start at intro-2 and count on. A
    // heading's own id is linked as it stands, and the empty h1 gets no item, which leaves four.
    const std::string list =
        "<nav aria-label=\"Table of contents\">\n<ul>\n"
        "  <li><a href=\"#intro-2\">Intro</a></li>\n"
        "  <li><a href=\"#intro-3\">Intro</a></li>\n"
        "    <li><a href=\"#intro-4\">Intro</a></li>\n"
        "  <li><a href=\"#own\">Fish &amp; Chips</a></li>\n</ul>\n</nav>";
    // Headings that need an id are rewritten with a lower-case tag and the id after their other
    // attributes; the one with its own id keeps even its single quotes.
    EXPECT_EQ(
        toc.text,
        "<p id=\"intro\">x</p>\n<h2 id=\"intro-2\">Intro</h2>\n<h2 id=\"intro-3\">Intro</h2>\n"
        "<h3 class=\"c\" id=\"intro-4\">Intro</h3>\n"
        "<h2 id='own'>Fish &amp; <b>Chips</b></h2>\n<h1></h1>\n" +
            list);
    EXPECT_EQ(toc.caret, toc.text.size());
    // The entity is decoded before the slug is made, otherwise the id would read fish-amp-chips.
    EXPECT_NE(build_html_table_of_contents("<h2>Fish &amp; Chips</h2>", 0, 0)
                  .text.find("<h2 id=\"fish-chips\">Fish &amp; Chips</h2>"),
              std::string::npos);
    EXPECT_EQ(build_html_table_of_contents("plain", 0, 0).message, "No HTML headings found");
    // Unclosed headings by the ten thousand cost one pass, not a rescan from each.
    std::string unclosed = "<h2>Kept</h2>";
    for (int i = 0; i < 50000; ++i) unclosed += "<h1>";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(build_html_table_of_contents(unclosed, 0, 0).message,
              "HTML table of contents inserted. 1 items.");
    // A rescan from each of the 50000 tags would read about 100,000 characters on average, some
    // five thousand million in all. The limit is wide enough for a slow machine yet far below
    // that. The steady clock is not moved by changes to the system time.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    // A heading whose text is empty once its tags are stripped gets another message than a text
    // without headings.
    EXPECT_EQ(build_html_table_of_contents("<h1> <b></b> </h1>", 0, 0).message,
              "No heading text found");
}

TEST(WebWriting, MarkdownTableOfContentsSkipsFencesAndCountsRepeats) {
    const std::string text =
        "é\n## Intro\n```\n# Not this\n~~~\n## Intro ##\n   ## Intro\n"
        "####### Seven\n### [Link](x) `code`\n";
    // Positions count characters, not bytes: é takes two bytes in UTF-8 but one position, so 2 is
    // the start of the second line.
    const auto toc = build_markdown_table_of_contents(text, 2, 2);
    ASSERT_TRUE(toc.inserted);
    EXPECT_EQ(toc.message, "Markdown table of contents inserted. 4 items.");
    // The first repeat gets -1 here, where the HTML ids begin at -2. Each level below the first
    // indents by two spaces. Up to three spaces may stand before the marks, but seven # signs make
    // no heading.
    const std::string list =
        "  - [Intro](#intro)\n  - [Intro](#intro-1)\n  - [Intro](#intro-2)\n"
        "    - [Link code](#link-code)";
    // Either fence marker closes a fence the other opened.
    EXPECT_EQ(toc.text, "é\n" + list +
                            "## Intro\n```\n# Not this\n~~~\n## Intro ##\n"
                            "   ## Intro\n####### Seven\n### [Link](x) `code`\n");
    // Adding a byte size to a character position works because the list is plain ASCII.
    EXPECT_EQ(toc.caret, 2 + list.size());
    EXPECT_EQ(build_markdown_table_of_contents("text\n```\n# x\n```", 0, 0).message,
              "No Markdown headings found");
}

}  // namespace
