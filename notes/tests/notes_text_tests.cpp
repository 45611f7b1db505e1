// The editors' stored positions, Ctrl+Delete, file names for copies and exports,
// reading imported text files and web addresses.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "notes/notes_text.h"
#include "notes/tests/notes_test_support.h"

using namespace quilmo::notes;
using quilmo::notes::testing::write_bytes;

TEST(NotesText, StoredPositionsCountEachLineBreakTwice) {
    const std::string text = "a\nb";
    EXPECT_EQ(editor_position_to_text_position(text, 3), 2u);
    EXPECT_EQ(text_position_to_editor_position(text, 2), 3u);
    // Between the two halves of a break: the start of the next line.
    EXPECT_EQ(editor_position_to_text_position(text, 2), 2u);
    EXPECT_EQ(text_position_to_editor_position(text, 99), 4u);
    EXPECT_EQ(editor_position_to_text_position(text, 99), 3u);
    // Code points, not bytes.
    EXPECT_EQ(text_position_to_editor_position("\u00e9\n\u00e9", 3), 4u);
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
        const auto [start, end] = next_word_range(c.text, c.caret);
        EXPECT_EQ(start, c.start) << c.text;
        EXPECT_EQ(end, c.end) << c.text;
        const std::string left = replace_code_points(c.text, start, end, "");
        EXPECT_EQ(word_at_or_after(left, start), c.after) << c.text;
    }
    EXPECT_EQ(word_at_or_after("   ", 1), "");
}

TEST(NotesText, FileNamesAreSafeAndFree) {
    EXPECT_EQ(safe_file_name("  . a/b:c?d .  "), "a b c d");
    EXPECT_EQ(safe_file_name("..."), "Untitled");
    EXPECT_EQ(safe_file_name("tab\there\x01x", "F"), "tab here x");
    EXPECT_EQ(safe_export_filename("***"), "Quilmo Notes Export.txt");
    EXPECT_EQ(safe_export_filename("Plan", "md"), "Plan.md");

    quilmo::notes::testing::TempFolder dir;
    write_bytes(dir.path() / "Notes.txt", "");
    write_bytes(dir.path() / "Notes 2.txt", "");
    EXPECT_EQ(unique_path(dir.path() / "Notes.txt").filename(), "Notes 3.txt");
    EXPECT_EQ(unique_path(dir.path() / "Other.txt").filename(), "Other.txt");
}

TEST(NotesText, ImportedFilesAreDecodedByMarkNulBytesOrCodePage) {
    struct Case {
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
    EXPECT_EQ(normalize_url("ftp://x.org"), "ftp://x.org");
    EXPECT_EQ(normalize_url("svn+ssh://h/p"), "svn+ssh://h/p");
    EXPECT_EQ(normalize_url("1http://x"), "https://1http://x");
    EXPECT_EQ(normalize_url("   "), "");
}
