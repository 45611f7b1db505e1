// QuilmoWord's spelling pass on the real en_GB dictionary, and the Markdown
// support around the engine: detection, link and address ranges, range
// arithmetic and the repair of links left on a page.
#include <gtest/gtest.h>

#include "base/tests/test_support.h"
#include "word/engine/markdown_support.h"
#include "word/engine/tests/word_test_env.h"
#include "word/engine/word_spelling.h"

namespace {

using namespace quilmo;
using namespace quilmo::word;
namespace fs = std::filesystem;

// Drains the session: find_next is called until it returns nothing, so a session can be listed
// once and each check opens its own.
std::vector<std::string> issues(shell::SpellSession& session) {
    std::vector<std::string> words;
    while (auto issue = session.find_next()) words.push_back(issue->word);
    return words;
}

TEST(WordSpelling, AddressesOrdinalsAndWordsAfterALetterAreLeftAlone) {
    base::testing::TempDir dir;
    const fs::path personal = dir / "personal_words.txt";
    // The web address and the mail address both contain teh as well, so a single teh in the result
    // shows that the two ranges were skipped and that 1st was not reported.
    const std::string text = "teh 1st https://example.org/teh teh@x.org";
    auto session = open_word_spell_session(text, "en_GB", personal, 0, {},
                                           word_spell_skip_ranges(text, false));
    EXPECT_EQ(issues(*session), std::vector<std::string>{"teh"});

    // The letters before an ï are looked up, those after it are not.
    auto accented = open_word_spell_session("naïve zqïqzxv qzxv 3x 22ND", "en_GB", personal);
    // From zqïqzxv only zq is reported, and the qzxv in the list is the word standing alone: had
    // the rest after the ï been looked up, qzxv would appear twice. The na of naïve, 3x and 22ND
    // give nothing.
    EXPECT_EQ(issues(*accented), (std::vector<std::string>{"zq", "qzxv"}));
    // A start inside a word leaves its rest alone.
    auto inside = open_word_spell_session("qzxvw teh", "en_GB", personal, 2);
    // Start 2 falls on the x of qzxvw, so neither the whole word nor its rest xvw is reported and
    // the first hit is teh.
    EXPECT_EQ(issues(*inside), std::vector<std::string>{"teh"});
    // A Markdown link is skipped in a Markdown document only.
    const std::string markdown = "See [teh notes](https://x.org/teh) now";
    // With false, the bare address between the parentheses is still skipped but the label is open
    // to checking. That is why teh is found once and not twice.
    auto plain = open_word_spell_session(markdown, "en_GB", personal, 0, {},
                                         word_spell_skip_ranges(markdown, false));
    EXPECT_EQ(issues(*plain), std::vector<std::string>{"teh"});
    // With true, the range covers the label too, which leaves only See and now to look up.
    auto linked = open_word_spell_session(markdown, "en_GB", personal, 0, {},
                                          word_spell_skip_ranges(markdown, true));
    EXPECT_TRUE(issues(*linked).empty());
}

TEST(WordSpelling, ChangeAllCatchesLaterCasesAndAddingAListedWordWritesNothing) {
    base::testing::TempDir dir;
    const fs::path personal = dir / "personal_words.txt";
    // Corrections of another length move the skipped address with its text.
    const std::string text = "teh www.teh.org and TEH again";
    auto session = open_word_spell_session(text, "en_GB", personal, 0, {},
                                           word_spell_skip_ranges(text, false));
    ASSERT_TRUE(session->find_next());
    // A replacement needs a current issue, hence the find_next before it. TEH matches regardless
    // of case and takes the replacement as written, thee in small letters.
    session->replace_current_all("thee");
    EXPECT_FALSE(session->find_next());
    EXPECT_EQ(session->text(), "thee www.teh.org and thee again");

    auto adding = open_word_spell_session("qzxv", "en_GB", personal);
    ASSERT_TRUE(adding->find_next());
    // The word reaches the file only after the session was opened and had reported it, so the
    // check for an existing entry must hold against the file's present content.
    base::testing::write_all(personal, "other\nqzxv\n");
    adding->add_current_to_dictionary();
    EXPECT_EQ(base::testing::read_all(personal), "other\nqzxv\n");
    auto fresh = open_word_spell_session("zqxw", "en_GB", personal);
    ASSERT_TRUE(fresh->find_next());
    fresh->add_current_to_dictionary();
    // A word not yet listed goes on a line of its own at the end, and the lines before it keep
    // their order.
    EXPECT_EQ(base::testing::read_all(personal), "other\nqzxv\nzqxw\n");
}

TEST(WordMarkdown, DetectionAndFileNames) {
    struct Case {
        const char* text;
        bool markdown;
    };
    // The near misses mark the limits: a number needs a dot and not a parenthesis, # needs a blank
    // after it, two leading blanks are accepted before a list number but four before ## are not,
    // and a dash with nothing after it is no list item.
    for (const Case& c :
         {Case{"Intro\n## Plan\n", true}, Case{"1) first", false}, Case{"  1. first", true},
          Case{"- item", true}, Case{"> quoted", true}, Case{"text\n---\n", true},
          Case{"| a | b |", true}, Case{"```", true}, Case{"see [site](https://x.org) here", true},
          Case{"#hashtag", false}, Case{"    ## four blanks", false}, Case{"   \n ", false},
          Case{"plain words only", false}, Case{"-\nx", false}})
        EXPECT_EQ(text_looks_like_markdown(c.text), c.markdown) << c.text;
    EXPECT_TRUE(is_markdown_path("notes.MD"));
    EXPECT_TRUE(is_markdown_path("notes.Markdown"));
    EXPECT_FALSE(is_markdown_path("notes.txt"));
    EXPECT_FALSE(is_markdown_path(""));
    EXPECT_EQ(markdown_document_title(std::nullopt), "Quilmo Word");
    EXPECT_EQ(markdown_document_title(fs::path("/d/My Notes.md")), "My Notes");
    // The message itself is compared, which EXPECT_THROW cannot do, so the exception is caught by
    // hand and ADD_FAILURE reports a call that returns normally.
    try {
        markdown_blocks_from_text("");
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "There is no convertible Markdown in this document.");
    }
}

TEST(WordMarkdown, RangesMergeSliceAndCountCharacters) {
    // Ranges are half-open and may come unsorted. 5 to 9 and 9 to 12 only touch, yet they join to
    // 5 to 12; the empty range at 4 is dropped.
    EXPECT_EQ(merged_text_ranges({{5, 9}, {9, 12}, {2, 3}, {4, 4}}),
              (std::vector<TextRange>{{2, 3}, {5, 12}}));
    // Each range is cut to the slice 5 to 25 and then moved back by 5: 20 to 30 becomes 20 to 25
    // and then 15 to 20, while 26 to 40 lies outside and disappears.
    EXPECT_EQ(translate_ranges_to_slice({{0, 10}, {20, 30}, {26, 40}}, 5, 25),
              (std::vector<TextRange>{{0, 5}, {15, 20}}));
    const std::string text = "é mail a.b@x.org, www.x.org, WWW.Y.ORG https://z.org/p?q=1.";
    EXPECT_EQ(url_or_email_ranges(text), (std::vector<TextRange>{{7, 16}, {18, 28}, {39, 59}}));
    // An image counts as a link, with its exclamation mark inside the range. A label may run over
    // a line break and a target may have blanks around it.
    EXPECT_EQ(markdown_link_ranges("ñ ![pic](a.png) [two\nlines]( https://x.org )"),
              (std::vector<TextRange>{{2, 15}, {16, 44}}));
    EXPECT_TRUE(url_or_email_ranges("").empty());
}

TEST(WordMarkdown, LinksLeftOnAPageBecomeAnchors) {
    EXPECT_EQ(repair_markdown_links_in_html("<p>[a](https://x)</p>"),
              "<p><a href=\"https://x\">a</a></p>");
    // The scheme is matched in any case and kept as written. Blanks around the label go, blanks in
    // the target go even from its middle, and & is escaped in both places.
    EXPECT_EQ(repair_markdown_links_in_html("[ A & B ](HTTPS://x.org/a b?c=1&d=2 )"),
              "<a href=\"HTTPS://x.org/ab?c=1&amp;d=2\">A &amp; B</a>");
    // A target with another scheme stays as text, and an anchor that is already there is not
    // wrapped again.
    EXPECT_EQ(repair_markdown_links_in_html("[a](ftp://x) <a href=\"https://y\">y</a>"),
              "[a](ftp://x) <a href=\"https://y\">y</a>");
}

}  // namespace
