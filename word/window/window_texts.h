// What QuilmoWord's main window says and shows, without the toolkit: the word
// count, the titles, the status line, the where-am-I report and the help texts
// chosen by the focus.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quilmo::word {

inline constexpr const char* PROGRAM_TITLE = "Quilmo Word";
inline constexpr const char* UNTITLED_DOCUMENT_NAME = "Untitled";
inline constexpr const char* INITIAL_STATUS_TEXT = "Line 1, column 1, 0 words, unsaved";
inline constexpr const char* DOCUMENTS_NAME = "Documents";
/// Above this many characters the status line counts no words after an edit.
inline constexpr long LIVE_WORD_COUNT_LIMIT = 50000;

/// The matches of \b\S+\b, left to right without overlap, with Unicode word
/// characters and white space: every run of non-white-space holding a letter,
/// digit or underscore counts one.
long count_words(std::string_view utf8_text);

/// "<tab title> - Quilmo Word" (the tab title says "Opening <name>" while loading).
std::string window_title(const std::string& tab_title_text);

/// A page or slide marker the cursor is past: ("Page", 3).
using PageInfo = std::optional<std::pair<std::string, int>>;

/// "<label> <n>, line <l>, column <c>, <w> words, <state>", or from "Line ..."
/// without a page; ", <w> words" left out when the count is not known.
std::string status_line_text(long line, long column, std::optional<long> words,
                             const std::string& state, const PageInfo& page);

/// The where-am-I report: the status line's parts and the quick-navigation state.
std::string where_am_i_report(long line, long column, long words, const std::string& state,
                              bool quick_navigation, const PageInfo& page);

/// The cell of an imported Word table the cursor is in.
struct TableCellFacts {
    int rows = 1;
    int columns = 1;
    int row = 1;
    int column = 1;
    std::string text;
};

/// What the document help tells about the active document.
struct DocumentHelpFacts {
    std::string display_name;  // "" when the document has no path and no suggested name
    long line = 1;
    long column = 1;
    long words = 0;
    std::string state = "unsaved";
    bool quick_navigation = false;
    bool live_spelling = false;
    std::optional<TableCellFacts> table_cell;
    // For the quick-navigation lines.
    bool text_blank = true;
    bool has_page_markers = false;
    std::vector<int> heading_levels;  // distinct, any order
    bool has_bookmarks = false;
    bool has_document_notes = false;
    bool has_tables = false;
    bool spell_checker_available = false;
};

std::vector<std::string> word_table_context_help_lines(const TableCellFacts& cell);
std::vector<std::string> quick_navigation_context_help_lines(const DocumentHelpFacts& facts);
/// The help of the document editor, lines joined by line breaks.
std::string document_text_context_help(const DocumentHelpFacts& facts);
/// The help of the book of documents.
std::string documents_context_help();
/// The help anywhere else in the main window.
std::string main_window_context_help();

}  // namespace quilmo::word
