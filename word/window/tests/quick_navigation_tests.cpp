// Quick navigation's finders over real texts and what its single keys do and say.
#include <chrono>

#include <gtest/gtest.h>

#include "word/window/quick_navigation.h"

namespace {

using namespace quilmo::word;
namespace nt = quilmo::word::navigation_text;

// Decodes UTF-8, so expected positions count characters: the é before the last web address in the
// links test moves it by one, not two.
NavText Q(std::string_view utf8) { return nt::from_utf8(utf8); }

TEST(QuickNavigationFinders, SentenceStarts) {
    // A sentence ends at its punctuation plus closing quotes or brackets, and only if a blank
    // follows: the point in 3.5 ends nothing, and "Then" after the closing quote starts at 16. A
    // bracket standing after a space is already the next sentence. One line break doesn't end a
    // sentence, and trailing blanks start none.
    const std::vector<std::pair<std::string, std::vector<std::size_t>>> cases = {
        {"", {}},
        {"  \n\t ", {}},
        {"One. Two. ", {0, 5}},
        {"  Lead in! Next? Last", {2, 11, 17}},
        {"It costs 3.5 dollars. Then more", {0, 22}},
        {"He said \"Stop.\" Then left", {0, 16}},
        {"Brackets (end.) ] next", {0, 16}},
        {"A line break\nalone does not end one", {0}},
        {"Ends here.\n\nNew paragraph", {0, 12}},
        {"Trailing. ", {0}},
        {"Wait... what?! Yes", {0, 8, 15}},
    };
    for (const auto& [text, starts] : cases) EXPECT_EQ(sentence_positions(Q(text)), starts) << text;
}

TEST(QuickNavigationFinders, SentenceTextRunsToItsEndCollapsed) {
    EXPECT_EQ(sentence_text_at_position(Q("He said\n  \"Stop.\" Then"), 0), "He said \"Stop.\"");
    // Reading begins at the position given, not at the start of the sentence around it, so 3 skips
    // "No ".
    EXPECT_EQ(sentence_text_at_position(Q("No end at all  "), 3), "end at all");
    const std::string long_text(300, 'a');
    // Long sentences are cut to 220 characters.
    EXPECT_EQ(sentence_text_at_position(Q(long_text), 0).size(), 220u);
}

TEST(QuickNavigationFinders, ParagraphStartsFollowBlankLines) {
    EXPECT_EQ(paragraph_positions(Q("")), (std::vector<std::size_t>{}));
    // The line with two spaces separates paragraphs like an empty one, so "three" starts at 12.
    // Each carriage return and line feed end one line but still take up two positions, which puts
    // "five" at 27.
    EXPECT_EQ(paragraph_positions(Q("one\ntwo\n\n  \nthree\r\nfour\r\n\r\nfive")),
              (std::vector<std::size_t>{0, 12, 27}));
    // Form feed and U+2029 end lines as well; the leading blank line starts nothing.
    EXPECT_EQ(paragraph_positions(Q("\nA\x0c\x0c"
                                    "B\xE2\x80\xA9\xE2\x80\xA9"
                                    "C")),
              (std::vector<std::size_t>{1, 4, 7}));
}

TEST(QuickNavigationFinders, Headings) {
    struct Case {
        std::string line;
        std::optional<std::pair<int, std::string>> heading;
    };
    // One to six hashes and a space are needed, and closing hashes are dropped, except in "## ##",
    // where nothing else would be left and the line itself becomes the text. For HTML headings,
    // tags are stripped and entities decoded, and the opening and closing levels must agree.
    const std::vector<Case> cases = {
        {"## Word ##", {{2, "Word"}}},
        {"   # Spaced   title  ", {{1, "Spaced title"}}},
        {"###### Six", {{6, "Six"}}},
        {"####### Seven", {}},
        {"##NoSpace", {}},
        {"## ##", {{2, "## ##"}}},
        {"<h3 class=\"x\">Three <b>bold</b> &amp; more</h3>", {{3, "Three bold & more"}}},
        {"text <H2>Inline</h2> after", {{2, "Inline"}}},
        {"<h3>Mismatched</h4>", {}},
        {"Plain # not a heading", {}},
    };
    for (const auto& c : cases) {
        const auto found = heading_positions(Q("intro\n" + c.line + "\nafter"));
        if (!c.heading) {
            EXPECT_TRUE(found.empty()) << c.line;
            continue;
        }
        ASSERT_EQ(found.size(), 1u) << c.line;
        // "intro\n" is six characters, so each heading is at 6: the position is the start of the
        // line, even where spaces or other text come before the heading.
        EXPECT_EQ(found[0], (HeadingItem{6, c.heading->first, c.heading->second})) << c.line;
    }
}

TEST(QuickNavigationFinders, ImportedHeadingsComeFirstAndRepeatsGoOnce) {
    const auto text = Q("Title\n# Title\nBody");
    // The text is 18 characters long. Level 9 is lowered to 6, position 99 to 18, the name is
    // trimmed, and the blank heading is dropped. "# Title" at 6 is then a repeat of the imported
    // "TITLE" there, since case is ignored. The same name at 0 stays, because its position
    // differs.
    const std::vector<ImportedHeading> imported = {
        {0, 9, "  Title "}, {6, 1, "TITLE"}, {99, 2, "Past the end"}, {3, 2, "   "}};
    const auto found = heading_positions(text, imported);
    const std::vector<HeadingItem> expected = {
        {0, 6, "Title"}, {6, 1, "TITLE"}, {18, 2, "Past the end"}};
    EXPECT_EQ(found, expected);
}

TEST(QuickNavigationFinders, Links) {
    // An address inside a Markdown link or an anchor isn't reported a second time as a bare one.
    // The full stop and comma after bare addresses are left out, "&amp;" is decoded, and the two
    // links with a blank address are dropped.
    const auto links =
        link_positions(Q("See [Site](https://example.com \"Home\") and\n"
                         "<A class=x HREF='/a?b=1&amp;c=2'>An <i>anchor</i></a>, "
                         "mail me@example.org; then https://quilmo.test/page.\n"
                         "\xC3\xA9 www.example.net/x, [Empty]( ) and <a href=\"\">nothing</a>"));
    const std::vector<LinkItem> expected = {
        {4, "Site", "https://example.com"},
        {43, "An anchor", "/a?b=1&c=2"},
        {103, "me@example.org", "me@example.org"},
        {124, "https://quilmo.test/page", "https://quilmo.test/page"},
        {152, "www.example.net/x", "www.example.net/x"},
    };
    EXPECT_EQ(links, expected);
    // An anchor without text is named by its address; the same link twice is one.
    EXPECT_EQ(link_positions(Q("<a href=\"x.html\"> </a>")),
              (std::vector<LinkItem>{{0, "x.html", "x.html"}}));
}

TEST(QuickNavigationFinders, UnclosedTagsByTheThousandCostOnePass) {
    std::string anchors, headings;
    // Searching to the end of the text for each missing closing tag would grow with the square of
    // the count: 20,000 anchors would mean about 200 million tags passed over.
    for (int i = 0; i < 20000; ++i) anchors += "<a href=\"x\">";
    for (int i = 0; i < 50000; ++i) headings += "<h1>";
    // A steady clock can't jump when the system time is set, which would upset the limit.
    const auto start = std::chrono::steady_clock::now();
    // The complete link in front must still be found, so giving up early on the unclosed tags
    // can't pass by returning nothing.
    EXPECT_EQ(link_positions(Q("<a href=\"real.html\">Real</a>\n" + anchors)),
              (std::vector<LinkItem>{{0, "Real", "real.html"}}));
    EXPECT_TRUE(heading_positions(Q("intro\n" + headings + "\nafter")).empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST(QuickNavigationTarget, NeverTheItemUnderTheCaretAndNoWrapping) {
    // Results are indexes into this list, and the entry without a position keeps its place: from
    // 5, the next target is index 2, not 1.
    const std::vector<std::optional<long long>> positions = {5, std::nullopt, 10, 500};
    EXPECT_EQ(quick_navigation_target(20, positions, 5, 1), 2u);
    EXPECT_EQ(quick_navigation_target(20, positions, 10, -1), 0u);
    // With the caret at 20, the clamped item is under the caret and doesn't count; from 19 it is
    // still ahead and is found.
    EXPECT_EQ(quick_navigation_target(20, positions, 20, 1), std::nullopt);  // 500 clamps to 20
    EXPECT_EQ(quick_navigation_target(20, positions, 19, 1), 3u);
    EXPECT_EQ(quick_navigation_target(20, positions, 5, -1), std::nullopt);
}

TEST(QuickNavigationKeys, WhatEachKeyDoes) {
    using E = QuickNavigationElement;
    struct Case {
        NavigationKey key;
        E element;
        int direction;
        std::optional<int> level;
    };
    // The level comes from the key code, not the character, so Shift+3 still means level 3
    // although it types "#". Keys that would type something but have no command are swallowed,
    // among them 7 and a character without a key code. Enter, the arrow and Shift+Backspace give
    // none instead, as does H with either of the other two flags set.
    const std::vector<Case> cases = {
        {{'H', 'h'}, E::heading, 1, {}},
        {{'H', 'H', false, true}, E::heading, -1, {}},
        {{'3', '#', false, true}, E::heading, -1, 3},
        {{navigation_keys::NUMPAD0 + 3, '3'}, E::heading, 1, 3},
        {{'6', '6'}, E::heading, 1, 6},
        {{'P', 'p'}, E::paragraph, 1, {}},
        {{'S', 's', false, true}, E::sentence, -1, {}},
        {{'B', 'b'}, E::bookmark, 1, {}},
        {{'N', 'n'}, E::document_note, 1, {}},
        {{'M', 'm'}, E::misspelling, 1, {}},
        {{'T', 't'}, E::table, 1, {}},
        {{navigation_keys::SPACE, ' '}, E::page, 1, {}},
        {{navigation_keys::BACK, 8}, E::page, -1, {}},
        {{navigation_keys::SPACE, ' ', false, true}, E::swallowed, 1, {}},
        {{'X', 'x'}, E::swallowed, 1, {}},
        {{'7', '7'}, E::swallowed, 1, {}},
        {{';', ';'}, E::swallowed, 1, {}},
        {{0, 0x1F600}, E::swallowed, 1, {}},
        {{navigation_keys::BACK, 8, false, true}, E::none, 1, {}},  // Shift+Backspace edits
        {{13, 13}, E::none, 1, {}},
        {{127, 127}, E::swallowed, 1, {}},
        {{navigation_keys::DOWN, 0}, E::none, 1, {}},
        {{'H', 'h', true}, E::none, 1, {}},
        {{'H', 'h', false, false, true}, E::none, 1, {}},
    };
    for (const auto& c : cases) {
        const auto action = quick_navigation_action(c.key);
        EXPECT_EQ(action.element, c.element) << c.key.key_code << " " << c.key.unicode;
        // Direction and level mean something only for a key that moves, so they aren't compared
        // for the others.
        if (action.element != E::none && action.element != E::swallowed) {
            EXPECT_EQ(action.direction, c.direction) << c.key.key_code;
            EXPECT_EQ(action.level, c.level) << c.key.key_code;
        }
    }
}

TEST(QuickNavigationMoves, HeadingsInAMarkdownFile) {
    const auto text =
        Q("# Title\n\n## Intro\nSome text.\n\n### Early\n\n### Middle\nMore.\n\n## End\n");
    const auto headings = heading_positions(text);
    ASSERT_EQ(headings.size(), 5u);
    // On the heading line's first character, H goes on to the next one.
    EXPECT_EQ(quick_navigate_heading(text, headings, 0, 1, {}),
              (NavigationOutcome{9, "Heading 2, Intro"}));
    // Three characters into "## End", so the caret is inside the last heading, past its start.
    const std::size_t in_end = headings[4].position + 3;
    EXPECT_EQ(quick_navigate_heading(text, headings, in_end, -1, 3),
              (NavigationOutcome{headings[3].position, "Heading 3, Middle"}));
    EXPECT_EQ(quick_navigate_heading(text, headings, headings[3].position, -1, 3),
              (NavigationOutcome{headings[2].position, "Heading 3, Early"}));
    // An empty outcome means there are headings but none further on. A message is given only when
    // the document has no heading at all, or none of the level asked for.
    EXPECT_EQ(quick_navigate_heading(text, headings, in_end, 1, {}), NavigationOutcome{});
    EXPECT_EQ(quick_navigate_heading(text, headings, 0, 1, 4),
              (NavigationOutcome{std::nullopt, "No heading 4"}));
    EXPECT_EQ(quick_navigate_heading(text, {}, 0, 1, {}),
              (NavigationOutcome{std::nullopt, "No headings"}));
}

TEST(QuickNavigationMoves, SentencesAndParagraphs) {
    const auto text = Q("First one. Second one.\n\n  Next paragraph here.\nStill it.");
    // "First one." takes positions 0 to 9, so the second sentence starts at 11.
    EXPECT_EQ(quick_navigate_sentence(text, 0, 1), (NavigationOutcome{11, "Second one."}));
    EXPECT_EQ(quick_navigate_sentence(text, 0, -1), NavigationOutcome{});
    EXPECT_EQ(quick_navigate_sentence(Q("   "), 0, 1),
              (NavigationOutcome{std::nullopt, "No sentences"}));
    // The target is 24, the start of the line, not the first letter at 26. The spoken text is
    // trimmed and holds only the first line, without "Still it."
    EXPECT_EQ(quick_navigate_paragraph(text, 3, 1),
              (NavigationOutcome{24, "Next paragraph here.", true}));
    EXPECT_EQ(quick_navigate_paragraph(text, 30, 1), NavigationOutcome{});
    EXPECT_EQ(adjacent_paragraph_target(text, 30, -1),
              (NavigationOutcome{24, "Next paragraph here.", true}));
    // With no paragraph left, this function returns no outcome at all, where
    // quick_navigate_paragraph returns an empty one, so callers must test the two differently.
    EXPECT_EQ(adjacent_paragraph_target(text, 30, 1), std::nullopt);
}

TEST(QuickNavigationMoves, BookmarksAndNotesSayWhenNoneAreLeft) {
    // The mark without a position can't be reached but still holds index 1, so "Draft" is reported
    // as 2. A bookmark with an empty name is called "Bookmark", which gives "Bookmark Bookmark".
    const std::vector<MarkTarget> marks = {{4, bookmark_arrival_text("")},
                                           {std::nullopt, "skipped"},
                                           {12, bookmark_arrival_text("Draft")}};
    std::optional<std::size_t> reached;
    EXPECT_EQ(quick_navigate_mark(MarkKind::bookmark, 20, marks, 0, 1, &reached),
              (NavigationOutcome{4, "Bookmark Bookmark"}));
    EXPECT_EQ(reached, 0u);
    EXPECT_EQ(quick_navigate_mark(MarkKind::bookmark, 20, marks, 4, 1, &reached),
              (NavigationOutcome{12, "Bookmark Draft"}));
    EXPECT_EQ(reached, 2u);
    EXPECT_EQ(quick_navigate_mark(MarkKind::bookmark, 20, {{2, "Bookmark x"}}, 9, 1, &reached),
              (NavigationOutcome{std::nullopt, "No more bookmarks available"}));
    // The failed move must clear the 2 left by the call before, or the caller would act on a mark
    // that wasn't reached.
    EXPECT_EQ(reached, std::nullopt);
    EXPECT_EQ(quick_navigate_mark(MarkKind::bookmark, 20, marks, 2, -1).message,
              "No prior bookmarks available");
    EXPECT_EQ(quick_navigate_mark(MarkKind::bookmark, 20, {}, 2, 1).message, "No bookmarks");
    // The kind changes only the wording; the same marks serve for both. An empty list has its own
    // message, different from having none left in one direction.
    EXPECT_EQ(quick_navigate_mark(MarkKind::document_note, 20, {}, 2, 1).message,
              "No Quilmo Document Notes");
    EXPECT_EQ(quick_navigate_mark(MarkKind::document_note, 20, marks, 19, 1).message,
              "No more notes available");
    EXPECT_EQ(quick_navigate_mark(MarkKind::document_note, 20, marks, 0, -1).message,
              "No prior notes available");
    EXPECT_TRUE(quick_navigate_mark(MarkKind::document_note, 20, marks, 0, 1).speech_only);
}

TEST(QuickNavigationLists, EntriesAndActivationReport) {
    EXPECT_EQ(heading_list_entries({{0, 1, "Apple"}, {9, 2, "Banana"}}),
              (std::vector<std::string>{"Apple: 1", "Banana: 2"}));
    // A link whose text is its address is listed once, not as "a.org: a.org".
    EXPECT_EQ(link_list_entries({{0, "a.org", "a.org"}, {5, "Home", "/"}}),
              (std::vector<std::string>{"a.org", "Home: /"}));
    // A gap of 1.0 between the two times is enough and 0.5 is not. If either flag is false the
    // answer is no, even with a gap of 20.
    EXPECT_TRUE(should_report_quick_navigation_after_activation(true, true, 11.0, 10.0));
    EXPECT_FALSE(should_report_quick_navigation_after_activation(true, true, 10.5, 10.0));
    EXPECT_FALSE(should_report_quick_navigation_after_activation(true, false, 20.0, 0.0));
    EXPECT_FALSE(should_report_quick_navigation_after_activation(false, true, 20.0, 0.0));
    EXPECT_EQ(quick_navigation_state_text(true), "Quick Navigation on");
}

}  // namespace

namespace {

TEST(QuickNavigationLists, TypedSearchRows) {
    const std::vector<std::string> rows = {"Apple: 1", "Banana: 2", "  apricot: 2"};
    using quilmo::word::typed_search_row;
    // A single letter starts looking after the current row, so typing it again moves on through
    // the matches. Leading spaces in a row are ignored, which is how "  apricot" matches.
    EXPECT_EQ(typed_search_row(rows, 0, "a"), 2u);
    EXPECT_EQ(typed_search_row(rows, 2, "a"), 0u);  // round the end
    EXPECT_EQ(typed_search_row(rows, std::nullopt, "a"), 0u);
    // The current row may match again here, so the selection doesn't leave "Apple" as the second
    // letter is typed.
    EXPECT_EQ(typed_search_row(rows, 0, "ap"), 0u);  // longer texts look from the top
    EXPECT_EQ(typed_search_row(rows, 0, "apr"), 2u);
    EXPECT_EQ(typed_search_row(rows, 1, "z"), std::nullopt);
    EXPECT_EQ(typed_search_row({}, std::nullopt, "a"), std::nullopt);
    // Case is ignored and a space is part of the search text: "two w" fits both rows, and the "h"
    // decides for the second.
    EXPECT_EQ(typed_search_row({"Two words", "Two wheels"}, 0, "two wh"), 1u);
}

}  // namespace
