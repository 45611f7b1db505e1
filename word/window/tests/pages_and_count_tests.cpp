// Page markers with their cache and Go To Page's answers, Word Count's figures and
// summary, and the text a voice reads for each scope.
#include <gtest/gtest.h>

#include "word/window/page_markers.h"
#include "word/window/word_count.h"

namespace {

using namespace quilmo::word;
namespace nt = quilmo::word::navigation_text;

// The literals here are UTF-8 but the functions take decoded text, so every position and length in
// these tests counts characters, not bytes.
nt::Text P(std::string_view s) { return nt::from_utf8(s); }

// The markers stand at 0, 13 and 27 in a text of 48 characters, and "third line" begins at 34.
const nt::Text THREE_PAGES = P("Page 1\nfirst\nPage 2\nsecond\nPage 3\nthird line\nend");

TEST(PageMarkers, WhichLinesCount) {
    // A line counts only if it matches exactly: small "page", a leading or doubled space, "4." and
    // "4x" all fail, while trailing blanks and a carriage return are let through. The list is kept
    // only when some number rises: 2 then 1 gives nothing, but 5, 5, 9 keeps all three, repeat
    // included. The ten-digit number is dropped without spoiling the 1 and 2 after it.
    const std::vector<std::pair<std::string, std::vector<long long>>> cases = {
        {"Page 1\nx\nPage 2\n", {1, 2}},
        {"Page 2\nPage 1\n", {}},  // no rising pair
        {"Page 1\n", {}},
        {"page 1\nPage 4.\nPage 2\n", {}},
        {"Page 1  \t\nSlide 2\nPage 3 \n", {1, 2, 3}},
        {"Page 5\nPage 5\nPage 9\n", {5, 5, 9}},
        {"Page 1\n Page 2\nPage  3\nPage 4x\nPage 5\n", {1, 5}},
        {"Page 1\r\nPage 2\r\n", {1, 2}},
        {"Page 9999999999\nPage 1\nPage 2", {1, 2}},
    };
    for (const auto& [text, numbers] : cases) {
        std::vector<long long> found;
        for (const auto& m : document_page_markers_from_text(P(text))) found.push_back(m.number);
        EXPECT_EQ(found, numbers) << text;
    }
}

TEST(PageMarkers, CacheIsKeyedByLengthAndSkipsLongPlainText) {
    PageMarkerCache cache;
    EXPECT_EQ(cache.markers(THREE_PAGES, ".txt").size(), 3u);
    // Same length, other text: the cached list stands until the length changes.
    nt::Text same_length = THREE_PAGES;
    // "Xage 1" is no marker, so a fresh scan finds two, yet the length stays 48 and the old list
    // of three is returned until invalidate() is called.
    same_length[0] = U'X';
    EXPECT_EQ(cache.markers(same_length, ".txt").size(), 3u);
    cache.invalidate();
    EXPECT_EQ(cache.markers(same_length, ".txt").size(), 2u);
    // The three markers are still at the front, so the empty result comes from the length limit
    // for plain text, which holds for the extension in capitals too. The length is recorded even
    // when the scan is skipped.
    nt::Text long_text = THREE_PAGES + nt::Text(LONG_PLAIN_TEXT_LENGTH, U'x');
    EXPECT_TRUE(cache.markers(long_text, ".MD").empty());
    EXPECT_EQ(cache.text_length(), static_cast<long long>(long_text.size()));
    // The empty list has just been stored for the previous length. One more character makes the
    // cache look again, and as a .pdf the same long text is scanned.
    long_text += U'y';
    EXPECT_EQ(cache.markers(long_text, ".pdf").size(), 3u);
}

TEST(PageMarkers, PageUpAndDown) {
    const auto markers = document_page_markers_from_text(THREE_PAGES);
    // Position 27 + 9 = 36, inside "third line".
    const std::size_t in_page_3 = markers[2].position + 9;
    // Going up from the body of page 3 passes over that page's own marker and lands on page 2,
    // index 1. Going down from the last page has nowhere further to go and returns index 2. At the
    // first marker, going up stays at 0.
    EXPECT_EQ(page_marker_target(markers, in_page_3, -1), 1u);
    EXPECT_EQ(page_marker_target(markers, in_page_3, 1), 2u);  // back to its own marker
    EXPECT_EQ(page_marker_target(markers, 0, -1), 0u);
    EXPECT_EQ(page_marker_target(markers, markers[1].position, -1), 0u);
    EXPECT_EQ(page_marker_target(markers, 0, 1), 1u);
    EXPECT_EQ(page_marker_target({}, 0, 1), std::nullopt);
    EXPECT_EQ(page_marker_text(*current_page_info(markers, in_page_3)), "Page 3");
    // The caret is before the first marker, at 2, so there is no current page here, unlike the
    // Word Count text, which takes the first marker's page.
    EXPECT_EQ(current_page_info(document_page_markers_from_text(P("x\nPage 1\nPage 2")), 0),
              std::nullopt);
}

TEST(PageMarkers, GoToPageAnswers) {
    const auto markers = document_page_markers_from_text(THREE_PAGES);
    EXPECT_EQ(go_to_page_prompt(markers), "Page number, 1 through to 3");
    // Outer spaces and a plus sign are accepted. A well-formed number without a marker, even a
    // negative one, is "not found", which is kept apart from input that isn't a whole number in
    // ASCII digits.
    EXPECT_EQ(go_to_page_answer(markers, " 2 ").target->position, markers[1].position);
    EXPECT_EQ(go_to_page_answer(markers, "+3").target->number, 3);
    EXPECT_EQ(go_to_page_answer(markers, "12").message, "Page 12 was not found");
    EXPECT_EQ(go_to_page_answer(markers, "-1").message, "Page -1 was not found");
    for (const char* bad : {"abc", "", "2.0", "1 2", "٣"})
        EXPECT_EQ(go_to_page_answer(markers, bad).message, "Page number is not valid") << bad;
    // Slide lines count as markers next to page lines, but slides alone offer no prompt and refuse
    // even a number that one of them bears.
    const auto slides = document_page_markers_from_text(P("Slide 1\nSlide 2\n"));
    EXPECT_EQ(go_to_page_prompt(slides), std::nullopt);
    EXPECT_EQ(go_to_page_answer(slides, "1").message, "Page information is not available");
}

TEST(WordCount, FiguresOfAnEmptyAndAFullDocument) {
    // An empty text reports 0 percent, so its zero length must never be divided by, and still has
    // one line.
    const auto empty = word_count_figures(P(""), 0, 1, 1);
    EXPECT_EQ(word_count_summary(empty, word_count_position_summary(P(""), 0, 1, empty.lines)),
              "Words: 0\nCharacters: 0\nParagraphs: 0\nLines: 1\n\n"
              "Page information is not available\n0 percent\n"
              "Paragraph information is not available\nLine 1 of 1");
    EXPECT_EQ(word_count_spoken_text(empty), "Document has 0 words, 0 characters, 0 paragraphs");
    // The paragraphs are "One two." with "three", then "four", then "five"; the line holding only
    // a space and a tab separates like an empty one. Nine line breaks make ten lines.
    const auto text = P("\n One two.\nthree\n \t\n\nfour\n\n\nfive\n  ");
    EXPECT_EQ(word_count_paragraphs(text), 3);
    EXPECT_EQ(word_count_paragraphs(P(" \n\n ")), 0);
    // The line figure is the 12 passed in, not the 10 counted from the text.
    const auto figures = word_count_figures(text, 5, 3, 12);
    EXPECT_EQ(figures.characters, static_cast<long>(text.size()));
    EXPECT_EQ(figures.lines, 12);
    EXPECT_EQ(document_line_count(text, std::nullopt), 10);
}

TEST(WordCount, PositionSummary) {
    // The length is 18 and "Three." starts at 12, so position 14 is in paragraph 3 and 14 / 18 =
    // 77.8 gives 78 percent.
    const auto text = P("One.\n\nTwo.\n\nThree.");
    EXPECT_EQ(word_count_position_summary(text, 14, 5, 5),
              "Page information is not available\n78 percent\nParagraph 3 of 3\nLine 5 of 5");
    // Halves round to even; a cursor before the first marker counts as its page.
    EXPECT_EQ(word_count_position_summary(P("abcd"), 2, 1, 1).substr(34, 10), "50 percent");
    // The first figure is the number in the marker and the second is how many markers there are,
    // hence "4 of 2".
    const auto pages = P("x\nPage 4\na\nPage 6\nb");
    EXPECT_EQ(word_count_page_position_text(pages, 0), "Page 4 of 2");
    EXPECT_EQ(word_count_page_position_text(pages, pages.size()), "Page 6 of 2");
    // 1 / 8 is 12.5 percent, which goes down to the even 12. The unavailable-page line with its
    // line break takes 34 characters, so the percentage starts at offset 34.
    EXPECT_EQ(word_count_position_summary(P("abcdefgh"), 1, 1, 1).substr(34, 10), "12 percent");
}

TEST(VoiceReading, TextForEachScope) {
    const auto text = P("First para\nline two\n\nSecond\n\n\n\nThird");
    // The selection's ends default to 0 and 0, an empty selection, so calls that only need a caret
    // can leave them out.
    auto read = [&](ReadingScope scope, std::size_t caret, std::size_t a = 0, std::size_t b = 0) {
        return windows_voice_text_for_scope(scope, text, a, b, caret);
    };
    EXPECT_EQ(read(ReadingScope::paragraph, 13), "First para\nline two");
    // On the blank line between two paragraphs both are read, with the blank between.
    EXPECT_EQ(read(ReadingScope::paragraph, 20), "First para\nline two\n\nSecond");
    // A blank line between two more blank lines gives nothing to read.
    EXPECT_EQ(read(ReadingScope::paragraph, 29), "");
    // The ends may come in either order: 6 to 16 covers "para\nline " and the trailing space is
    // trimmed.
    EXPECT_EQ(read(ReadingScope::selection, 0, 16, 6), "para\nline");
    // An empty selection reads nothing; it doesn't fall back to the paragraph at the caret.
    EXPECT_EQ(read(ReadingScope::selection, 5), "");
    EXPECT_EQ(read(ReadingScope::document, 0), nt::to_utf8(text));
    // A position past the end of an empty text is brought back to 0.
    EXPECT_EQ(paragraph_bounds_at_position(P(""), 4), (std::pair<std::size_t, std::size_t>{0, 0}));
    EXPECT_EQ(windows_voice_default_scope(true), ReadingScope::selection);
    EXPECT_STREQ(reading_scope_key(windows_voice_default_scope(false)), "paragraph");
}

}  // namespace
