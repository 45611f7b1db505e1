// The editors' stored positions, Ctrl+Delete, file names for copies and exports,
// reading imported text files and web addresses.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "notes/notes_text.h"
#include "notes/tests/notes_test_support.h"

using namespace quilmo::notes;
using quilmo::notes::testing::write_bytes;

// Checks the text helpers on small inputs with exact results: caret positions, word deletion, file
// names, decoding, addresses, letter case, folded search and counts. Positions and ranges count
// code points, not bytes, and a range's end lies one past its last character. Several helpers are
// tested together where one consumes another's result, as when a range found for deletion is cut
// out and the next word read from what is left.
TEST(NotesText, StoredPositionsCountEachLineBreakTwice) {
    // The editor counts a as 1 and the break as 2, so b starts at 3 there and at 2 in the text.
    const std::string text = "a\nb";
    EXPECT_EQ(editor_position_to_text_position(text, 3), 2u);
    EXPECT_EQ(text_position_to_editor_position(text, 2), 3u);
    // Between the two halves of a break: the start of the next line.
    EXPECT_EQ(editor_position_to_text_position(text, 2), 2u);
    // Positions past the end are held to the length, which is 4 for the editor and 3 for the text.
    EXPECT_EQ(text_position_to_editor_position(text, 99), 4u);
    EXPECT_EQ(editor_position_to_text_position(text, 99), 3u);
    // Code points, not bytes.
    EXPECT_EQ(text_position_to_editor_position("\u00e9\n\u00e9", 3), 4u);
    // The accented letter is two bytes but counts once: 1 for it and 2 for the break make 3, the
    // start of the text's third character.
    EXPECT_EQ(editor_position_to_text_position("\u00e9\n\u00e9", 3), 2u);
}

TEST(NotesText, ControlDeleteTakesTheRestOfAWordOrTheGapAndTheNextWord) {
    struct Case {
        std::string text;
        size_t caret;
        size_t start, end;
        std::string after;
    } cases[] = {
        {"one two three", 1, 1, 4, "two"},  // inside a word: its rest and the blank after
        {"one   two three", 3, 3, 9,
         "three"},                    // in the gap: the gap and the word, not the blank after
        {"one two", 7, 7, 7, "two"},  // the end: nothing goes
    };
    for (const Case& c : cases) {
        // In the first case 1 to 4 takes "ne " and leaves "otwo three".
        const auto [start, end] = next_word_range(c.text, c.caret);
        EXPECT_EQ(start, c.start) << c.text;
        EXPECT_EQ(end, c.end) << c.text;
        const std::string left = replace_code_points(c.text, start, end, "");
        // Read from the caret on, so "otwo three" at 1 gives "two" and not the joined word. At the
        // very end, with no word to follow, the last word is given.
        EXPECT_EQ(word_at_or_after(left, start), c.after) << c.text;
    }
    EXPECT_EQ(word_at_or_after("   ", 1), "");
}

TEST(NotesText, FileNamesAreSafeAndFree) {
    // Characters not allowed in a file name become blanks, and dots and blanks at both ends go. If
    // nothing is left, as with "...", the fallback name is used.
    EXPECT_EQ(safe_file_name("  . a/b:c?d .  "), "a b c d");
    EXPECT_EQ(safe_file_name("..."), "Untitled");
    EXPECT_EQ(safe_file_name("tab\there\x01x", "F"), "tab here x");
    EXPECT_EQ(safe_export_filename("***"), "Quilmo Notes Export.txt");
    EXPECT_EQ(safe_export_filename("Plan", "md"), "Plan.md");

    quilmo::notes::testing::TempFolder dir;
    write_bytes(dir.path() / "Notes.txt", "");
    write_bytes(dir.path() / "Notes 2.txt", "");
    // Numbering starts at 2 and takes the first free number, placed before the extension.
    EXPECT_EQ(unique_path(dir.path() / "Notes.txt").filename(), "Notes 3.txt");
    EXPECT_EQ(unique_path(dir.path() / "Other.txt").filename(), "Other.txt");
}

TEST(NotesText, ImportedFilesAreDecodedByMarkNulBytesOrCodePage) {
    struct Case {
        // The UTF-16 cases give their length explicitly, because a string built from a plain
        // literal would stop at the first NUL byte.
        std::string bytes, text;
    } cases[] = {
        {"\xEF\xBB\xBFh\xC3\xA9", "h\u00e9"},
        {std::string("\xFE\xFF\x00h\x00\xE9", 6), "h\u00e9"},
        {std::string("\xFF\xFEh\x00\xE9\x00", 6), "h\u00e9"},
        {std::string("h\x00i\x00", 4), "hi"},  // no mark: NUL bytes show UTF-16
        {std::string("\x00h\x00i", 4), "hi"},
        {"caf\xE9", "caf\u00e9"},                // even length, cp1252, no NULs
        {"\x81\x81\x81", "\uFFFD\uFFFD\uFFFD"},  // nothing fits
    };
    for (const Case& c : cases) EXPECT_EQ(decode_plain_text(c.bytes), c.text) << c.text;
    EXPECT_THROW(read_plain_text_file("/nonexistent/file.txt"), std::exception);
}

TEST(NotesText, AddressesWithoutASchemeGetHttps) {
    EXPECT_EQ(normalize_url("  example.org "), "https://example.org");
    // An address that already has a scheme is left alone, and a scheme may contain a plus sign.
    EXPECT_EQ(normalize_url("ftp://x.org"), "ftp://x.org");
    EXPECT_EQ(normalize_url("svn+ssh://h/p"), "svn+ssh://h/p");
    // A scheme cannot start with a digit, so the whole text is taken as an address without one.
    EXPECT_EQ(normalize_url("1http://x"), "https://1http://x");
    EXPECT_EQ(normalize_url("   "), "");
}

// A hyphen does start a new word, as in Smith, and an apostrophe before a word does not stop its
// first letter from being raised. Upper case can lengthen the text: the one character ß becomes
// SS.
TEST(NotesText, CaseChangesAndTitleCaseStartsNoWordAfterAnInnerApostropheOrADigit) {
    struct Case {
        std::string text;
        CaseMode mode;
        std::string expected;
    } cases[] = {
        {"they're here", CaseMode::Title, "They're Here"},
        {"3rd place, o'neil-smith", CaseMode::Title, "3rd Place, O'neil-Smith"},
        {"'quoted' WORDS", CaseMode::Title, "'Quoted' Words"},
        {"Stra\u00dfe", CaseMode::Upper, "STRASSE"},
        {"\u00c9T\u00c9", CaseMode::Lower, "\u00e9t\u00e9"},
    };
    for (const Case& c : cases) EXPECT_EQ(change_text_case(c.text, c.mode), c.expected) << c.text;
}

TEST(NotesText, FoldedMatchesMapBackToTheNotesOwnCharacters) {
    // "ß" folds to "ss" and "İ" to "i̇": the match covers the note's own characters.
    const auto sharp = find_all_folded("Die Stra\u00dfe und STRASSE", "strasse");
    // The first match covers six characters, 4 to 10, and the second seven, 15 to 22, though both
    // fold to the same seven letters.
    ASSERT_EQ(sharp.size(), 2u);
    EXPECT_EQ(sharp[0].start, 4u);
    EXPECT_EQ(sharp[0].end, 10u);
    EXPECT_EQ(sharp[1].start, 15u);
    EXPECT_EQ(sharp[1].end, 22u);
    const auto dotted = find_all_folded("\u0130stanbul x", "x");
    ASSERT_EQ(dotted.size(), 1u);
    // The folded first letter is two code points, so x stands at 10 in the folded text and has to
    // be mapped back to 9.
    EXPECT_EQ(dotted[0].start, 9u);
    EXPECT_TRUE(find_all_folded("stra\u00dfe", "s").size() == 1u);  // not inside the ß

    // The quick test Search All Notes makes agrees with the mapped search.
    struct Case {
        const char* text;
        const char* needle;
        bool found;
    } cases[] = {
        {"Die Stra\u00dfe", "STRASSE", true},
        {"Strasse", "\u00df", true},
        {"\u00df", "s", false},
        {"\u0130stanbul", "i", false},
        {"\u0130stanbul", "\u0130", true},
        {"caf\u00c9 au lait", "\u00e9 AU", true},
        {"plain ascii", "ASCII", true},
        {"plain ascii", "asci i", false},
        {"\xff\xfe broken", "broken", true},
        {"anything", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FoldedNeedle(c.needle).found_in(c.text), c.found) << c.text << " / " << c.needle;
        EXPECT_EQ(!find_all_folded(c.text, c.needle).empty(), c.found) << c.text;
    }

    std::string text = "aAa";
    EXPECT_EQ(replace_all_folded(text, "a", "b"), 3u);
    EXPECT_EQ(text, "bbb");
    text = "one TWO two";
    // The replacement goes in literally: its backslashes are neither escapes nor group references.
    EXPECT_EQ(replace_all_folded(text, "two", "c:\\x\\1"), 2u);
    EXPECT_EQ(text, "one c:\\x\\1 c:\\x\\1");
    EXPECT_EQ(replace_all_folded(text, "absent", "y"), 0u);
}

TEST(NotesText, TheFoundLineIsCleanedAndCut) {
    // The two blanks shrink to one, which leaves 207 characters, still too long to be given whole.
    const std::string long_line = std::string(176, 'x') + "  " + std::string(30, 'y');
    const std::string text = "first\n  a\t\tb \r\n" + long_line + "\n\nlast";
    EXPECT_EQ(found_line_message(text, 8), "Found on line 2: a b");
    const std::string cut = found_line_message(text, 20);
    // The blank after the last x is dropped before the dots are added.
    EXPECT_EQ(cut, "Found on line 3: " + std::string(176, 'x') + "...");
    // One past the first of the two breaks is the empty line itself, which is named in words since
    // there is no text to give.
    EXPECT_EQ(found_line_message(text, text.find("\n\n") + 1), "Found on line 4: blank line");
}

TEST(NotesText, WordsHoldInnerApostrophesAndCharactersCountEachBreakOnce) {
    // The apostrophe joins the word but still counts as a character.
    EXPECT_EQ(count_words_and_characters("it's"), std::make_pair(size_t{1}, size_t{4}));
    // No text gives zero for both.
    EXPECT_EQ(count_words_and_characters(""), std::make_pair(size_t{0}, size_t{0}));
    // The four words are 'tis, a, snake_case and 42; an underscore does not split a word. The
    // characters are 4 + 1 + 1 + 1 + 10 + 1 + 2 = 20, with the line break counted once, unlike in
    // the editor's positions.
    EXPECT_EQ(count_words_and_characters("'tis a\nsnake_case 42"),
              std::make_pair(size_t{4}, size_t{20}));
}
