// Find, Find Next and Find Previous with wrap-around, the spoken line of a match,
// Replace All with the codes and the history of recent searches.
#include <gtest/gtest.h>

#include "word/window/find_replace.h"

namespace {

using namespace quilmo::word;

TEST(WordFind, FindsWithoutCaseAndWrapsBothWays) {
    const std::u32string text = U"a cat\nno\nCat here\nlast CAT";
    // Find counts a match at the cursor; Find Next does not.
    auto r = find_in_text(text, "cat", 2, true, true);
    EXPECT_EQ(r.status, FindStatus::found);
    EXPECT_EQ(r.position, 2u);
    EXPECT_EQ(r.length, 3u);
    EXPECT_EQ(find_in_text(text, "cat", 2, true, false).position, 9u);
    // Find Next from the last match wraps to the first.
    EXPECT_EQ(find_in_text(text, "cat", 23, true, false).position, 2u);
    // Find Previous before the first match goes to the last.
    EXPECT_EQ(find_in_text(text, "cat", 1, false, false).position, 23u);
    EXPECT_EQ(find_in_text(text, "cat", 23, false, false).position, 9u);
    // Find Backward from its dialog goes to the document's last whatever the cursor.
    EXPECT_EQ(find_in_text(text, "cat", 3, false, true).position, 23u);
    EXPECT_EQ(find_in_text(text, "dog", 0, true, true).status, FindStatus::not_found);
    EXPECT_EQ(find_in_text(text, "", 0, true, true).status, FindStatus::empty_find_text);
}

TEST(WordFind, CodesPositionsAndPatternCharacters) {
    // Positions count characters, not bytes, after accented letters.
    const std::u32string text = U"Ünï\r\ncafé\tx ^ y (1+1)\n\nÉCOLE";
    auto r = find_in_text(text, "^p", 0, true, true);
    EXPECT_EQ(r.position, 3u);
    EXPECT_EQ(r.length, 2u);  // CR LF is one break
    EXPECT_EQ(find_in_text(text, "^t", 0, true, true).position, 9u);
    EXPECT_EQ(find_in_text(text, "^^", 0, true, true).position, 12u);
    EXPECT_EQ(find_in_text(text, "(1+1)", 0, true, true).position, 16u);
    EXPECT_EQ(find_in_text(text, "^p^p", 0, true, true).position, 21u);
    EXPECT_EQ(find_in_text(text, "école", 0, true, true).position, 23u);
    // A search text ending in a space keeps it.
    EXPECT_EQ(find_in_text(U"xa ab a ", "a ", 0, true, true).position, 1u);
    EXPECT_EQ(find_in_text(U"ab", "a ", 0, true, true).status, FindStatus::not_found);
}

TEST(WordFind, FoundLineMessage) {
    EXPECT_EQ(found_line_message(U"one\ntwo\n  a\r\tb  c \nfour", 9), "Found on line 3: a b c");
    EXPECT_EQ(found_line_message(U"one\n \t \nx", 5), "Found on line 2: blank line");
    EXPECT_EQ(found_line_message(U"x\ny", 2, 180, 7), "Found on line 7: y");

    const std::u32string long_line(200, U'é');
    const std::string spoken = found_line_message(U"top\n" + long_line, 10);
    std::u32string expected_line(177, U'é');
    std::string expected = "Found on line 2: ";
    for (int i = 0; i < 177; ++i) expected += "é";
    EXPECT_EQ(spoken, expected + "...");
    // Spaces before the cut are dropped; exactly 180 characters stay whole.
    std::u32string spaced(176, U'a');
    spaced += U"  " + std::u32string(30, U'b');
    EXPECT_EQ(found_line_message(spaced, 0), "Found on line 1: " + std::string(176, 'a') + "...");
    EXPECT_EQ(found_line_message(std::u32string(180, U'z'), 0),
              "Found on line 1: " + std::string(180, 'z'));
}

TEST(WordReplace, ReplacesEveryMatchWithTheDocumentsBreaks) {
    struct Case {
        const char* text;
        const char* find;
        const char* with;
        const char* result;
        size_t count;
    };
    const Case cases[] = {
        {"a\r\n\r\nb\r\n\r\n\r\nc", "^p^p", "^p", "a\r\nb\r\n\r\nc", 2},
        {"a\n\nb\n\n\nc", "^p^p", "^p", "a\nb\n\nc", 2},
        {"Word word WORD", "word", "new", "new new new", 3},
        {"x^y\tz", "^^", "^t", "x\ty\tz", 1},
        {"col\tcol", "^t", " ^^ ", "col ^ col", 1},
        {"$1 and \\1", "$1", "\\0 $&", "\\0 $& and \\1", 1},
    };
    for (const auto& c : cases) {
        const ReplaceResult r = replace_all_matches(c.text, c.find, c.with);
        EXPECT_EQ(r.status, FindStatus::found) << c.text;
        EXPECT_EQ(r.text, c.result) << c.text;
        EXPECT_EQ(r.count, c.count) << c.text;
    }
    EXPECT_EQ(replace_all_matches("abc", "x", "y").status, FindStatus::not_found);
    EXPECT_EQ(replace_all_matches("abc", "", "y").status, FindStatus::empty_find_text);
    EXPECT_EQ(replaced_message(2), "Replaced 2 occurrences");
}

TEST(WordFindHistory, NewestFirstWithoutCaseDuplicatesAndTen) {
    std::vector<std::string> history;
    history = add_find_history(history, "apple");
    history = add_find_history(history, "  Apple ");
    EXPECT_EQ(history, std::vector<std::string>{"Apple"});
    history = add_find_history(history, "   ");
    EXPECT_EQ(history.size(), 1u);
    for (int i = 1; i <= 10; ++i) history = add_find_history(history, "term " + std::to_string(i));
    ASSERT_EQ(history.size(), 10u);
    EXPECT_EQ(history.front(), "term 10");
    EXPECT_EQ(history.back(), "term 1");  // the eleventh dropped Apple
    history = add_find_history(history, "TERM 3");
    EXPECT_EQ(history.size(), 10u);
    EXPECT_EQ(history.front(), "TERM 3");
    EXPECT_EQ(std::count(history.begin(), history.end(), "term 3"), 0);
    // Folding reaches beyond ASCII.
    EXPECT_EQ(add_find_history({"STRASSE"}, "straße"), std::vector<std::string>{"straße"});
}

}  // namespace
