// Word table cells by their keys, the table edge after line moves, and Markdown
// tables for T.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "word/engine/docx_reader.h"
#include "word/window/table_navigation.h"

namespace {

using namespace quilmo::word;
namespace nt = quilmo::word::navigation_text;
namespace k = quilmo::word::navigation_keys;

// "Before\n" then a 3 by 3 table whose middle row has two cells, the last cell of
// the first row empty, then "After\n", as the Word reader lays it out.
struct Fixture {
    NavText text;
    std::vector<WordTable> tables;
};

// The offsets come from the same strings that make up the text, so cell bounds and text can't
// drift apart. A row is its cells joined by tabs and closed with LF. Sizes are counted in bytes
// before from_utf8 converts the text, which matches character positions only because every string
// here is ASCII; a non-ASCII cell would shift all bounds after it.
Fixture docx_fixture() {
    std::vector<std::vector<std::string>> rows = {
        {"Name", "Age", ""}, {"Ann", "34"}, {"Bob", "7", "x"}};
    std::string text = "Before\n";
    quilmo::word::DocxTable table;
    table.position = 7;
    table.rows = 3;
    table.columns = 3;
    // The table begins after the seven characters of "Before\n", so this must equal
    // table.position.
    std::int64_t offset = 7;
    for (int r = 0; r < 3; ++r) {
        std::string line;
        for (int c = 0; c < static_cast<int>(rows[r].size()); ++c) {
            if (c) line += '\t';
            // Taken before the cell's text is appended but after its tab. For Age, line is
            // "Name\t", five characters, so start is 7 + 5 = 12.
            const std::int64_t start = offset + static_cast<std::int64_t>(line.size());
            line += rows[r][c];
            table.cells.push_back(
                {start, start + static_cast<std::int64_t>(rows[r][c].size()), r, c, rows[r][c]});
        }
        text += line + "\n";
        // The added 1 is the row's LF: the first row has 9 characters, so the second begins at 7 +
        // 9 + 1 = 17.
        offset += static_cast<std::int64_t>(line.size()) + 1;
    }
    text += "After\n";
    return {nt::from_utf8(text), word_tables_from_docx({table})};
}

// The three flags are Ctrl, Shift and Alt, in that order.
NavigationKey ctrl_alt(int code) { return {code, 0, true, false, true}; }
NavigationKey alt(int code) { return {code, 0, false, false, true}; }

// Flattens a key's result into one string so that a test line can compare it whole. A target is
// shown by its cell's start offset, which ties the expected strings to the fixture's positions.
// The order of the checks matters: target may be read only after it is known to be set.
std::string run(const Fixture& f, long long caret, const NavigationKey& key) {
    const auto result = word_table_navigation_key(f.tables, caret, key);
    if (!result.taken) return "<not taken>";
    if (result.indent_step) return "<indent " + std::to_string(result.indent_step) + ">";
    if (result.target)
        return std::to_string(f.tables[result.target->table].cells[result.target->cell].start) +
               " " + result.message;
    return result.message;
}

TEST(WordTables, CellAtPosition) {
    const auto f = docx_fixture();
    // Cells: Name 7-11, Age 12-15, "" 16-16 | Ann 17-20, 34 21-23 | Bob 24-27, 7 28-29, x 30-31.
    EXPECT_EQ(word_table_cell_at_position(f.tables, 0), std::nullopt);
    EXPECT_EQ(word_table_cell_at_position(f.tables, 7), (WordTableCellRef{0, 0}));
    // A cell's end counts as inside it, so the tab at 11 still belongs to Name. This is also what
    // lets the empty cell at 16-16 be found at all.
    EXPECT_EQ(word_table_cell_at_position(f.tables, 11), (WordTableCellRef{0, 0}));
    EXPECT_EQ(word_table_cell_at_position(f.tables, 16), (WordTableCellRef{0, 2}));
    EXPECT_EQ(word_table_cell_at_position(f.tables, 31), (WordTableCellRef{0, 7}));
    EXPECT_EQ(word_table_cell_at_position(f.tables, 32), std::nullopt);
    EXPECT_EQ(word_table_row_cell_count(f.tables[0], 1), 2);
    // Row 9 has no cells, and the answer is then 3, the same as the table's column count.
    EXPECT_EQ(word_table_row_cell_count(f.tables[0], 9), 3);
}

TEST(WordTables, CellKeysAndTheirWords) {
    const auto f = docx_fixture();
    // A move sideways speaks only the column and a move up or down only the row; the jumps to the
    // table's first and last cell speak both.
    EXPECT_EQ(run(f, 7, ctrl_alt(k::RIGHT)), "12 Age, column 2 of 3");
    EXPECT_EQ(run(f, 12, ctrl_alt(k::RIGHT)), "16 blank, column 3 of 3");
    EXPECT_EQ(run(f, 16, ctrl_alt(k::RIGHT)), "No more cells");
    // The limit is the row's own cells, not the table's three columns: 34 is the second of two.
    EXPECT_EQ(run(f, 21, ctrl_alt(k::RIGHT)), "No more cells");
    EXPECT_EQ(run(f, 12, ctrl_alt(k::DOWN)), "21 34, row 2 of 3");
    EXPECT_EQ(run(f, 16, ctrl_alt(k::DOWN)), "No more rows");  // the short row has no third cell
    EXPECT_EQ(run(f, 8, ctrl_alt(k::UP)), "No more rows");
    EXPECT_EQ(run(f, 17, ctrl_alt(k::END)), "30 x, row 3 of 3, column 3 of 3");
    EXPECT_EQ(run(f, 30, ctrl_alt(k::HOME)), "7 Name, row 1 of 3, column 1 of 3");
    // The total is also counted per row, hence "2 of 2" here and "of 3" in the row below.
    EXPECT_EQ(run(f, 18, alt(k::END)), "21 34, column 2 of 2");
    EXPECT_EQ(run(f, 29, alt(k::HOME)), "24 Bob, column 1 of 3");
    // Right after the second cell's text, or on the tab after it, Left is that cell.
    EXPECT_EQ(run(f, 15, ctrl_alt(k::LEFT)), "12 Age, column 2 of 3");
    EXPECT_EQ(run(f, 16, ctrl_alt(k::LEFT)), "12 Age, column 2 of 3");
    // At 13 the caret is inside Age, past its start but before its end, so Left goes on to Name
    // instead of stopping at Age.
    EXPECT_EQ(run(f, 13, ctrl_alt(k::LEFT)), "7 Name, column 1 of 3");
}

TEST(WordTables, KeysOutsideATable) {
    const auto f = docx_fixture();
    EXPECT_EQ(run(f, 2, ctrl_alt(k::DOWN)), "Not in a Word table");
    EXPECT_EQ(run(f, 2, ctrl_alt(k::HOME)), "Not in a Word table");
    // Outside a table Left and Right are still taken, but as a change of indentation by one step,
    // while Up, Down and Home answer with a message.
    EXPECT_EQ(run(f, 2, ctrl_alt(k::RIGHT)), "<indent 1>");
    EXPECT_EQ(run(f, 2, ctrl_alt(k::LEFT)), "<indent -1>");
    EXPECT_EQ(run(f, 2, alt(k::HOME)), "<not taken>");
    EXPECT_EQ(run(f, 8, {k::RIGHT, 0, true, true, true}), "<not taken>");  // with Shift
    // Ctrl without Alt is left to others even when the caret is inside a cell.
    EXPECT_EQ(run(f, 8, {k::RIGHT, 0, true, false, false}), "<not taken>");
    EXPECT_EQ(run(f, 8, ctrl_alt('X')), "<not taken>");
    EXPECT_EQ(run({}, 0, ctrl_alt(k::UP)), "Not in a Word table");
}

TEST(WordTables, StoredRecordsAreReadDefensively) {
    // Three entries give two tables: the string is dropped, while the object whose cells are not
    // an array is kept with no cells. So tables[1] is the third entry.
    const auto tables = word_tables_from_json(nlohmann::ordered_json::parse(R"([
        {"position": 3, "rows": 0, "cells": [{"start": 3, "text": "a"}, {"end": 9, "row": 1}]},
        "not a table",
        {"cells": "nor cells"}])"));
    // An assertion, since the lines below index both tables.
    ASSERT_EQ(tables.size(), 2u);
    // A stored count of 0 and an absent one both become 1.
    EXPECT_EQ(tables[0].rows, 1);
    EXPECT_EQ(tables[0].columns, 1);
    // A missing end falls back to the cell's start, not to start plus the length of its text,
    // which would be 4.
    EXPECT_EQ(tables[0].cells[0].end, 3);
    EXPECT_EQ(tables[0].cells[1].start, 0);
    EXPECT_EQ(tables[0].cells[1].row, 1);
    EXPECT_TRUE(tables[1].cells.empty());
    // The second cell has no text, so it is spoken as blank. Its row index of 1 is spoken as 2,
    // and the row total stays at the stored table's 1.
    EXPECT_EQ(word_table_cell_announcement(tables[0], tables[0].cells[1], true, true),
              "blank, row 2 of 1, column 1 of 1");
}

TEST(WordTables, EnteringAndLeavingOnLineMoves) {
    const auto f = docx_fixture();
    // The boundary remembers whether the last position was in a table, so these calls depend on
    // their order. It speaks only when that changes: 0 to 3 stays outside, 3 to 8 enters, 8 to 18
    // stays within the same table and 18 to 33 leaves.
    WordTableBoundary boundary;
    boundary.reset(word_table_contains_position(f.tables, 0));
    EXPECT_EQ(boundary.after_line_movement(word_table_contains_position(f.tables, 3)),
              std::nullopt);
    EXPECT_EQ(boundary.after_line_movement(word_table_contains_position(f.tables, 8)),
              "Entering table");
    EXPECT_EQ(boundary.after_line_movement(word_table_contains_position(f.tables, 18)),
              std::nullopt);
    EXPECT_EQ(boundary.after_line_movement(word_table_contains_position(f.tables, 33)),
              "Out of table");
}

TEST(MarkdownTables, HeadersDividersAndTitles) {
    const auto T = [](std::string_view s) { return nt::from_utf8(s); };
    EXPECT_TRUE(is_markdown_table_header(T("| a | b |"), T("|:---|---:|")));
    // The outer pipes are optional, and colons may stand at either end of the dashes.
    EXPECT_TRUE(is_markdown_table_header(T("a | b"), T("--- | :----:")));
    EXPECT_FALSE(is_markdown_table_header(T("| a |"), T("|---|")));  // one column
    // Each divider cell needs at least three dashes, and the first has two.
    EXPECT_FALSE(is_markdown_table_header(T("| a | b |"), T("|--|---|")));
    EXPECT_FALSE(is_markdown_table_header(T("a b"), T("|---|---|")));
    EXPECT_FALSE(is_markdown_table_header(T("| a | b |"), T("|-x-|---|")));
    // Empty cells are skipped before the limit of three names applies, so Three is still included
    // and Four is not.
    EXPECT_EQ(markdown_table_title(T("| One | | Two | Three | Four |")), "One, Two, Three");
    EXPECT_EQ(markdown_table_title(T("| | |")), "table");
    const auto text = T("Intro\n| A | B |\n|---|---|\n| 1 | 2 |\n\nx | y\n--- | ---\n");
    // "Intro\n" puts the first header at 6. Three lines of 10 characters and an empty one follow,
    // so the second is at 6 + 30 + 1 = 37.
    EXPECT_EQ(markdown_table_positions(text),
              (std::vector<MarkdownTableItem>{{6, "A, B"}, {37, "x, y"}}));
}

TEST(MarkdownTables, TReachesWordTablesBeforeMarkdownOnes) {
    const auto f = docx_fixture();
    NavText text = f.text + nt::from_utf8("| A | B |\n|---|---|\n");
    EXPECT_EQ(quick_navigate_table(text, f.tables, 0, 1),
              (NavigationOutcome{7, "Table, Word table with 3 rows and 3 columns"}));
    // From the only Word table there is nothing further on, and the outcome is empty: the Markdown
    // table at 38 is not offered while Word tables exist.
    EXPECT_EQ(quick_navigate_table(text, f.tables, 7, 1), NavigationOutcome{});
    EXPECT_EQ(quick_navigate_table(text, {}, 0, 1), (NavigationOutcome{38, "Table, A, B"}));
    EXPECT_EQ(quick_navigate_table(f.text, {}, 0, 1),
              (NavigationOutcome{std::nullopt, "No tables"}));
}

}  // namespace
