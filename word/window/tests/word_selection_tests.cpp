#include <gtest/gtest.h>

#include "word/window/word_selection.h"

namespace quilmo::word {
namespace {

EditorSelection caret_at(std::size_t p) { return {p, p, p}; }

EditorSelection after(const SelectionMove& move) {
    return {std::min(move.anchor, move.target), std::max(move.anchor, move.target), move.target};
}

TEST(WordSelection, WordsTakeOneFollowingSpaceAndPunctuationIsItsOwnUnit) {
    const Text text = U"one two";
    SelectionAnchors anchors;
    SelectionMove move = extend_selection_by_word(anchors, text, caret_at(0), 1);
    EXPECT_EQ(move.target, 4u);
    move = extend_selection_by_word(anchors, text, after(move), 1);
    EXPECT_EQ(move.anchor, 0u);
    EXPECT_EQ(move.target, 7u);
    // Just after a comma that a space and a word follow, Left takes the comma alone.
    const Text comma = U"word, next";
    SelectionAnchors fresh;
    move = extend_selection_by_word(fresh, comma, caret_at(5), -1);
    EXPECT_EQ(move.anchor, 5u);
    EXPECT_EQ(move.target, 4u);
}

TEST(WordSelection, CrossingTheAnchorReversesTheSelection) {
    const Text text = U"alpha beta gamma delta";
    SelectionAnchors anchors;
    SelectionMove move = extend_selection_by_word(anchors, text, caret_at(11), 1);
    move = extend_selection_by_word(anchors, text, after(move), 1);
    EXPECT_EQ(move.target, 22u);
    for (int i = 0; i < 3; ++i) move = extend_selection_by_word(anchors, text, after(move), -1);
    EXPECT_EQ(move.anchor, 11u);
    EXPECT_EQ(move.target, 6u);  // the caret at the left end, left of the start
    EXPECT_FALSE(anchors.line_anchor);
}

TEST(WordSelection, LineSelectionGoesThroughAnEmptyLine) {
    const Text text = U"first line\n\nthird";
    SelectionAnchors anchors;
    anchors.word_anchor = 3;
    anchors.word_focus = 4;
    SelectionMove move = extend_selection_by_line(anchors, text, caret_at(4), 1);
    EXPECT_EQ(move.target, 10u);  // from the middle: to the line's end
    EXPECT_FALSE(anchors.word_anchor);
    move = extend_selection_by_line(anchors, text, after(move), 1);
    EXPECT_EQ(move.target, 12u);  // past the empty line to the start of the next
    move = extend_selection_by_line(anchors, text, after(move), 1);
    EXPECT_EQ(move.target, 17u);
    // Back up again line by line.
    move = extend_selection_by_line(anchors, text, after(move), -1);
    EXPECT_EQ(move.target, 12u);
    move = extend_selection_by_line(anchors, text, after(move), -1);
    EXPECT_EQ(move.target, 0u);
    EXPECT_EQ(move.anchor, 4u);
}

TEST(WordSelection, WordDeletionRanges) {
    // Ctrl+Delete before two spaces and two words takes the spaces, the first word and
    // the space after it.
    EXPECT_EQ(next_word_delete_range(U"  alpha beta", caret_at(0)), (LineBounds{0, 8}));
    EXPECT_EQ(next_word_delete_range(U"a, b", caret_at(1)), (LineBounds{1, 3}));
    EXPECT_EQ(next_word_delete_range(U"end", caret_at(3)), (LineBounds{3, 3}));
    // Ctrl+Backspace takes a word and the spaces after it, not those before.
    EXPECT_EQ(previous_word_delete_range(U"alpha beta  ", caret_at(12)), (LineBounds{6, 12}));
    EXPECT_EQ(previous_word_delete_range(U"x!?", caret_at(3)), (LineBounds{1, 3}));
    EXPECT_EQ(previous_word_delete_range(U"  x", caret_at(0)), (LineBounds{0, 0}));
    const EditorSelection selected{2, 5, 5};
    EXPECT_EQ(next_word_delete_range(U"abcdefg", selected), (LineBounds{2, 5}));
    EXPECT_TRUE(delete_word_char(U'\u00e9'));
    EXPECT_TRUE(delete_word_char(U'\u2019'));
    EXPECT_FALSE(delete_word_char(U'-'));
}

TEST(WordSelection, CleanDeletionTakesAWholeLinesBreak) {
    struct Case {
        Text text;
        long start, end;
        LineBounds expected;
    };
    const Text lines = U"one\ntwo\nthree";
    for (const Case& c : {
             Case{lines, 0, 3, {0, 4}},          // the first line
             Case{lines, 4, 7, {4, 8}},          // a middle line
             Case{lines, 4, 8, {4, 8}},          // with its break already
             Case{lines, 8, 13, {8, 13}},        // the last line keeps its ends
             Case{lines, 1, 3, {1, 3}},          // from the middle of a line
             Case{lines, 0, 7, {0, 7}},          // over two lines
             Case{U"one\r\ntwo", 0, 3, {0, 5}},  // CR LF as one break
             Case{U"one\r\ntwo", 0, 4, {0, 5}},
         })
        EXPECT_EQ(clean_delete_selection_range(c.text, c.start, c.end), c.expected)
            << c.start << ".." << c.end;
}

TEST(WordSelection, WordPatternLookups) {
    const Text text = U"the 21st of May, don't 12stx r\u00e9sum\u00e9";
    std::vector<Text> words;
    for (const WordMatch& m : word_pattern_matches(text))
        words.push_back(text.substr(m.start, m.end - m.start));
    EXPECT_EQ(words,
              (std::vector<Text>{U"the", U"21st", U"of", U"May", U"don't", U"stx", U"r", U"sum"}));
    EXPECT_EQ(word_at_or_after_position(text, 5).word, U"21st");  // holds the position
    EXPECT_EQ(word_at_or_after_position(text, 8).word, U"of");
    EXPECT_EQ(word_at_or_after_position(U"alpha ...", 8).word, U"alpha");
    EXPECT_EQ(word_at_or_after_position(U"... 123", 2).start, -1);
    // The caret right after a word still takes that word.
    const WordScope scope = word_scope_for_chatgpt_tools(U"alpha beta", caret_at(5));
    EXPECT_EQ(scope.text, U"alpha");
    EXPECT_EQ(scope.end, 5);
    EXPECT_EQ(word_scope_for_chatgpt_tools(U"  beta", caret_at(0)).text, U"beta");
    const WordScope selected = word_scope_for_chatgpt_tools(U"a  b c  ", {1, 6, 6});
    EXPECT_EQ(selected.text, U"b c");
    EXPECT_EQ(selected.start, 1);
    EXPECT_EQ(word_scope_for_chatgpt_tools(U"12 34", caret_at(2)).start, -1);
}

}  // namespace
}  // namespace quilmo::word
