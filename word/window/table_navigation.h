// Word tables as the reader keeps them beside the text (each row one line of its
// cells joined by tabs) and Markdown tables found by their divider line: the caret's
// cell, the cell keys with their spoken coordinates, entering and leaving a table,
// and the tables quick navigation's T reaches.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "word/window/quick_navigation.h"

namespace quilmo::word {

struct DocxTable;

struct WordTableCell {
    long long start = 0, end = 0;
    int row = 0, column = 0;
    std::string text;
};

struct WordTable {
    long long position = 0;
    int rows = 1, columns = 1;
    std::vector<WordTableCell> cells;
};

std::vector<WordTable> word_tables_from_docx(const std::vector<DocxTable>& tables);
/// Stored records read defensively: a missing start is 0, a missing end the start,
/// missing coordinates 0, missing or smaller counts 1.
std::vector<WordTable> word_tables_from_json(const nlohmann::ordered_json& tables);

struct WordTableCellRef {
    std::size_t table = 0;
    std::size_t cell = 0;
    bool operator==(const WordTableCellRef&) const = default;
};

std::optional<WordTableCellRef> word_table_cell_at_position(const std::vector<WordTable>& tables,
                                                            long long position);
bool word_table_contains_position(const std::vector<WordTable>& tables, long long position);
/// (row, column) to the cell's index; a later cell replaces an earlier one.
std::map<std::pair<int, int>, std::size_t> word_table_cell_lookup(const WordTable& table);
int word_table_row_cell_count(const WordTable& table, int row);
std::string word_table_cell_announcement(const WordTable& table, const WordTableCell& cell,
                                         bool include_row, bool include_column);

/// What a cell key does: not taken, taken with a message only, an indent step outside
/// a table, or a move to a cell with its announcement.
struct WordTableKeyResult {
    bool taken = false;
    int indent_step = 0;  // +1 or -1: the current line's indent changes instead
    std::optional<WordTableCellRef> target;
    std::string message;
};

WordTableKeyResult word_table_navigation_key(const std::vector<WordTable>& tables, long long caret,
                                             const NavigationKey& key);

/// "Entering table" or "Out of table" when the caret crossed a table's edge since the
/// last line movement.
class WordTableBoundary {
  public:
    void reset(bool inside) { inside_ = inside; }
    bool inside() const { return inside_; }
    std::optional<std::string> after_line_movement(bool inside);

  private:
    bool inside_ = false;
};

struct MarkdownTableItem {
    std::size_t position = 0;
    std::string title;
    bool operator==(const MarkdownTableItem&) const = default;
};

bool is_markdown_table_header(NavTextView header, NavTextView divider);
std::string markdown_table_title(NavTextView header);
std::vector<MarkdownTableItem> markdown_table_positions(NavTextView text);

/// T and Shift+T: Word tables when the document has them, else its Markdown tables.
NavigationOutcome quick_navigate_table(NavTextView text, const std::vector<WordTable>& tables,
                                       std::size_t caret, int direction);

}  // namespace quilmo::word
