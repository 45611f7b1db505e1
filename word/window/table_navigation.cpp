/*
 * Finds the table cell a text position falls in and turns Alt key presses into moves between
 * cells, with the words to announce. Tables from the document reader or from JSON become the same
 * records; a key press first finds the caret's cell by position, then its neighbour by row and
 * column. Rows and columns count from zero in the records and from one in the announcements.
 * Jumping from table to table uses those records when there are any, and otherwise searches the
 * text for Markdown tables. Only the table boundary remembers anything between calls.
 */
#include "word/window/table_navigation.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "word/engine/docx_reader.h"

namespace quilmo::word {

namespace nt = navigation_text;

namespace {

// A missing or non-numeric value gives the fallback, and a fraction is cut to its whole part, so
// 2.7 reads as 2.
long long json_number(const nlohmann::ordered_json& record, const char* key, long long fallback) {
    if (!record.is_object()) return fallback;
    const auto it = record.find(key);
    if (it == record.end() || !it->is_number()) return fallback;
    return it->get<long long>();
}

// The limit of 2^30 either way leaves room for the + 1 that later code applies to rows and
// columns.
int clamp_int(long long value) {
    return static_cast<int>(std::clamp<long long>(value, -(1LL << 30), 1LL << 30));
}

// Needs at least one cell, since it starts from the front one. A cell whose end lies before its
// start counts as ending at its start.
std::pair<long long, long long> table_span(const WordTable& table) {
    long long low = table.cells.front().start;
    long long high = std::max(table.cells.front().end, table.cells.front().start);
    for (const auto& cell : table.cells) {
        low = std::min(low, cell.start);
        high = std::max({high, cell.end, cell.start});
    }
    return {low, high};
}

// Outer bars go first, so "| a | b |" gives "a" and "b" without empty cells at the sides. The loop
// runs one step past the last character to close the final cell, which means even an empty line
// yields one empty cell.
std::vector<nt::TextView> bar_cells(nt::TextView line) {
    while (!line.empty() && line.front() == U'|') line.remove_prefix(1);
    while (!line.empty() && line.back() == U'|') line.remove_suffix(1);
    std::vector<nt::TextView> cells;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= line.size(); ++i)
        if (i == line.size() || line[i] == U'|') {
            cells.push_back(nt::strip(line.substr(start, i - start)));
            start = i + 1;
        }
    return cells;
}

// One colon at each end is allowed for alignment: ":---:" leaves three dashes and passes, "--" is
// too short. The second empty test matters for a lone ":", which is used up by the first removal.
bool is_divider_cell(nt::TextView cell) {
    if (!cell.empty() && cell.front() == U':') cell.remove_prefix(1);
    if (!cell.empty() && cell.back() == U':') cell.remove_suffix(1);
    if (cell.size() < 3) return false;
    return std::all_of(cell.begin(), cell.end(), [](char32_t c) { return c == U'-'; });
}

}  // namespace

std::vector<WordTable> word_tables_from_docx(const std::vector<DocxTable>& tables) {
    std::vector<WordTable> out;
    for (const auto& t : tables) {
        WordTable table{t.position, std::max(1, t.rows), std::max(1, t.columns), {}};
        for (const auto& c : t.cells)
            table.cells.push_back({c.start, c.end, c.row, c.column, c.text});
        out.push_back(std::move(table));
    }
    return out;
}

std::vector<WordTable> word_tables_from_json(const nlohmann::ordered_json& tables) {
    std::vector<WordTable> out;
    if (!tables.is_array()) return out;
    for (const auto& t : tables) {
        if (!t.is_object()) continue;
        WordTable table;
        table.position = json_number(t, "position", 0);
        table.rows = std::max(1, clamp_int(json_number(t, "rows", 1)));
        table.columns = std::max(1, clamp_int(json_number(t, "columns", 1)));
        const auto cells = t.find("cells");
        if (cells != t.end() && cells->is_array())
            for (const auto& c : *cells) {
                // An entry that is not an object still adds a cell, with zeros and no text,
                // because each read falls back.
                WordTableCell cell;
                cell.start = json_number(c, "start", 0);
                // Without an end the cell covers just its start position.
                cell.end = json_number(c, "end", cell.start);
                cell.row = clamp_int(json_number(c, "row", 0));
                cell.column = clamp_int(json_number(c, "column", 0));
                if (c.is_object() && c.contains("text") && c["text"].is_string())
                    cell.text = c["text"].get<std::string>();
                table.cells.push_back(std::move(cell));
            }
        out.push_back(std::move(table));
    }
    return out;
}

// Tables are tried in list order, and the first whose span holds the position decides the answer.
// Within it a cell that contains the position wins; between cells the position belongs to the last
// listed cell that starts at or before it. With cells 10 to 14 and 20 to 25, position 17 gives the
// first cell.
std::optional<WordTableCellRef> word_table_cell_at_position(const std::vector<WordTable>& tables,
                                                            long long position) {
    for (std::size_t t = 0; t < tables.size(); ++t) {
        const WordTable& table = tables[t];
        if (table.cells.empty()) continue;
        const auto [low, high] = table_span(table);
        if (position < low || position > high) continue;
        for (std::size_t c = 0; c < table.cells.size(); ++c) {
            const auto& cell = table.cells[c];
            // The end is inclusive, so a caret just after a cell's last character still belongs to
            // it; where two cells touch, the earlier listed one wins.
            if (cell.start <= position && std::max(cell.end, cell.start) >= position)
                return WordTableCellRef{t, c};
        }
        // This finds a cell whenever it is reached: the span's low end is the start of some cell,
        // and the position is not below it.
        std::optional<WordTableCellRef> last;
        for (std::size_t c = 0; c < table.cells.size(); ++c)
            if (table.cells[c].start <= position) last = WordTableCellRef{t, c};
        return last;
    }
    return std::nullopt;
}

bool word_table_contains_position(const std::vector<WordTable>& tables, long long position) {
    return word_table_cell_at_position(tables, position).has_value();
}

// Maps row and column to an index in the cell list. If two cells claim the same place, the later
// one wins.
std::map<std::pair<int, int>, std::size_t> word_table_cell_lookup(const WordTable& table) {
    std::map<std::pair<int, int>, std::size_t> lookup;
    for (std::size_t c = 0; c < table.cells.size(); ++c)
        lookup[{table.cells[c].row, table.cells[c].column}] = c;
    return lookup;
}

// Rows may differ in length, so the count is the row's highest column plus one: columns 0 and 2
// give 3. A row without cells falls back to the table's column count.
int word_table_row_cell_count(const WordTable& table, int row) {
    int largest = -1;
    for (const auto& cell : table.cells)
        if (cell.row == row) largest = std::max(largest, cell.column);
    return largest < 0 ? std::max(1, table.columns) : largest + 1;
}

// For a cell "Total" at row 1, column 2 of a table with three rows and three cells in that row,
// both flags give "Total, row 2 of 3, column 3 of 3".
std::string word_table_cell_announcement(const WordTable& table, const WordTableCell& cell,
                                         bool include_row, bool include_column) {
    std::string text = nt::to_utf8(nt::strip(nt::from_utf8(cell.text)));
    if (text.empty()) text = "blank";
    const std::string row =
        "row " + std::to_string(cell.row + 1) + " of " + std::to_string(std::max(1, table.rows));
    const std::string column = "column " + std::to_string(cell.column + 1) + " of " +
                               std::to_string(word_table_row_cell_count(table, cell.row));
    if (include_row && include_column) return text + ", " + row + ", " + column;
    if (include_row) return text + ", " + row;
    if (include_column) return text + ", " + column;
    return text;
}

// Ctrl+Alt with an arrow moves to the neighbouring cell, and with Home or End to the first or last
// cell of the table. Alt with Home or End stays within the caret's row. Other keys, and any press
// with Shift, come back untaken.
WordTableKeyResult word_table_navigation_key(const std::vector<WordTable>& tables, long long caret,
                                             const NavigationKey& key) {
    namespace k = navigation_keys;
    WordTableKeyResult result;
    if (!key.alt || key.shift) return result;
    const int code = key.key_code;
    const auto here = word_table_cell_at_position(tables, caret);
    const bool arrow = code == k::LEFT || code == k::RIGHT || code == k::UP || code == k::DOWN;
    const bool home_end = code == k::HOME || code == k::END;
    if (key.control) {
        if (!arrow && !home_end) return result;
        // Set before looking for a cell, so a press that cannot move is still taken and gets a
        // message or an indent step.
        result.taken = true;
        if (!here) {
            if (code == k::RIGHT || code == k::LEFT)
                result.indent_step = code == k::RIGHT ? 1 : -1;
            else
                result.message = "Not in a Word table";
            return result;
        }
        const WordTable& table = tables[here->table];
        const auto lookup = word_table_cell_lookup(table);
        // A copy, because Left may swap in the next cell below without touching the table.
        WordTableCell cell = table.cells[here->cell];
        if (home_end) {
            if (table.cells.empty()) {
                result.message = "No table cells";
                return result;
            }
            const std::size_t index = code == k::HOME ? 0 : table.cells.size() - 1;
            result.target = WordTableCellRef{here->table, index};
            result.message = word_table_cell_announcement(table, table.cells[index], true, true);
            return result;
        }
        // A caret at a cell's end or in the gap after it was assigned to that cell, but Left
        // should land on it rather than skip it. With cells 10 to 14 and 15 to 20 and the caret at
        // 14, the second cell becomes the starting point, so Left targets the first.
        if (code == k::LEFT) {
            const auto next = lookup.find({cell.row, cell.column + 1});
            if (next != lookup.end()) {
                const auto& next_cell = table.cells[next->second];
                if (caret >= cell.end && caret <= next_cell.start) cell = next_cell;
            }
        }
        std::pair<int, int> wanted{cell.row, cell.column};
        if (code == k::RIGHT) ++wanted.second;
        if (code == k::LEFT) --wanted.second;
        if (code == k::DOWN) ++wanted.first;
        if (code == k::UP) --wanted.first;
        // A step over the edge asks for a row or column that is not in the lookup, such as column
        // -1, and that is how the edge is noticed.
        const auto found = lookup.find(wanted);
        const bool by_row = code == k::UP || code == k::DOWN;
        if (found == lookup.end()) {
            result.message = by_row ? "No more rows" : "No more cells";
            return result;
        }
        result.target = WordTableCellRef{here->table, found->second};
        // Only the coordinate that changed is announced: the row after Up or Down, the column
        // after Left or Right.
        result.message =
            word_table_cell_announcement(table, table.cells[found->second], by_row, !by_row);
        return result;
    }
    // Outside a table these keys stay untaken, unlike their Ctrl forms.
    if (!home_end || !here) return result;
    const WordTable& table = tables[here->table];
    const int row = table.cells[here->cell].row;
    std::optional<std::size_t> index;
    // Home keeps the first match and End overwrites it until the last, so both follow the order of
    // the cell list, not the column numbers.
    for (std::size_t c = 0; c < table.cells.size(); ++c)
        if (table.cells[c].row == row && (!index || code == k::END)) index = c;
    if (!index) return result;
    result.taken = true;
    result.target = WordTableCellRef{here->table, *index};
    result.message = word_table_cell_announcement(table, table.cells[*index], false, true);
    return result;
}

// Speaks only when the side changes; a repeated call with the same value gives nothing.
std::optional<std::string> WordTableBoundary::after_line_movement(bool inside) {
    if (inside == inside_) return std::nullopt;
    inside_ = inside;
    return inside ? "Entering table" : "Out of table";
}

// The divider decides: it needs two or more cells, all of dashes, so "| --- |" alone fails. The
// header needs only a bar, and its number of cells is not compared.
bool is_markdown_table_header(NavTextView header, NavTextView divider) {
    if (header.find(U'|') == NavTextView::npos || divider.find(U'|') == NavTextView::npos)
        return false;
    const auto cells = bar_cells(divider);
    return cells.size() >= 2 && std::all_of(cells.begin(), cells.end(), is_divider_cell);
}

// Takes the first three cells that are not empty: "| Name | | Age | City | Zip |" gives "Name,
// Age, City".
std::string markdown_table_title(NavTextView header) {
    std::vector<std::string> parts;
    for (const auto cell : bar_cells(header))
        if (!cell.empty() && parts.size() < 3) parts.push_back(nt::to_utf8(cell));
    if (parts.empty()) return "table";
    std::string title = parts[0];
    for (std::size_t i = 1; i < parts.size(); ++i) title += ", " + parts[i];
    return title;
}

std::vector<MarkdownTableItem> markdown_table_positions(NavTextView text) {
    std::vector<MarkdownTableItem> items;
    const auto lines = nt::split_lines(text);
    // Each line is tested with the one below it, so the last line cannot be a header. Writing the
    // bound as i + 1 also avoids wrapping when there are no lines.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const auto header = nt::strip(text.substr(lines[i].start, lines[i].end - lines[i].start));
        const auto divider =
            nt::strip(text.substr(lines[i + 1].start, lines[i + 1].end - lines[i + 1].start));
        if (is_markdown_table_header(header, divider))
            items.push_back({lines[i].start, markdown_table_title(header)});
    }
    return items;
}

NavigationOutcome quick_navigate_table(NavTextView text, const std::vector<WordTable>& tables,
                                       std::size_t caret, int direction) {
    // The two lists run in parallel, and the target found below indexes both, so each position
    // needs its title added with it.
    std::vector<std::optional<long long>> positions;
    std::vector<std::string> titles;
    if (!tables.empty()) {
        for (const auto& table : tables) {
            positions.push_back(table.position);
            titles.push_back("Word table with " + std::to_string(table.rows) + " rows and " +
                             std::to_string(table.columns) + " columns");
        }
    } else {
        for (auto& item : markdown_table_positions(text)) {
            positions.push_back(static_cast<long long>(item.position));
            titles.push_back(std::move(item.title));
        }
    }
    if (positions.empty()) return {std::nullopt, "No tables"};
    const auto target = quick_navigation_target(text.size(), positions, caret, direction);
    if (!target) return {};
    // A table's recorded position may lie outside the text, so it is brought into range: in a text
    // of 100 characters, 250 becomes 100 and -5 becomes 0.
    const auto position = static_cast<std::size_t>(
        std::clamp(*positions[*target], 0LL, static_cast<long long>(text.size())));
    return {position, "Table, " + titles[*target]};
}

}  // namespace quilmo::word
