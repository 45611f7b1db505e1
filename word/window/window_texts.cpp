/*
 * Builds the strings the main window shows or speaks, from plain values the caller passes in, and
 * keeps no state between calls. Word counting walks UTF-8 text one code point at a time, using a
 * table for ASCII and ICU categories for the rest. The status line is put together from position,
 * count and state, and the where-am-I report extends that same string. The help texts grow as
 * vectors of lines, which the functions returning a single string join at the end; the document
 * help pulls in the table and Quick Navigation sections when its facts call for them.
 */
#include "word/window/window_texts.h"

#include <algorithm>
#include <array>
#include <set>

#include <unicode/uchar.h>

#include "base/text.h"

namespace quilmo::word {

namespace {

// Other must stay zero, because the ASCII table starts out zero-filled and stores only the other
// two classes.
enum CharClass : unsigned char { Other = 0, Word = 1, Space = 2 };

// The classes of the ASCII characters, as PCRE2's Unicode mode sees them.
constexpr std::array<unsigned char, 128> ascii_classes = [] {
    // Zero-filling makes every character Other until the loop says otherwise, so punctuation and
    // control characters need no branch of their own.
    std::array<unsigned char, 128> t{};
    for (int c = 0; c < 128; ++c) {
        // The underscore counts as a word character, so a run made of "_" alone is one word. The
        // range 9 to 13 below covers tab, line feed, vertical tab, form feed and carriage return.
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
            t[c] = Word;
        else if ((c >= 9 && c <= 13) || c == ' ')
            t[c] = Space;
    }
    return t;
}();

CharClass unicode_class(char32_t cp) {
    // These two are tested first because their Unicode categories are control and format, not
    // separator; the masks below would class them as Other and let a run continue across them.
    if (cp == 0x85 || cp == 0x180E) return Space;
    const auto mask = U_GET_GC_MASK(static_cast<UChar32>(cp));
    // Letters and numbers of every script count, including number forms such as a superscript two.
    // Combining marks fall through to Other: they neither make a run a word nor end it.
    if (mask & (U_GC_L_MASK | U_GC_N_MASK)) return Word;
    if (mask & U_GC_Z_MASK) return Space;
    return Other;
}

// The next code point's class; malformed bytes are one character that is neither.
CharClass next_class(std::string_view s, size_t& i) {
    // The cast matters where char is signed: a byte such as 0xC3 would be negative, pass the ASCII
    // test and index outside the table.
    const auto lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x80) {
        ++i;
        return static_cast<CharClass>(ascii_classes[lead]);
    }
    // The lead byte gives the sequence length. A stray continuation byte, 0x80 to 0xBF, gets
    // length 1 and is treated as malformed below.
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // The length check comes before any continuation byte is read, so a sequence cut off at the
    // end of the text never reads past it. Each path moves i forward by at least one, which the
    // caller's loop relies on to finish.
    if (length == 1 || i + length > s.size()) {
        ++i;
        return Other;
    }
    // The shift leaves the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. For C3 A9, C3 gives 3, and the loop makes (3 << 6) | 0x29 = 0xE9, which is a
    // letter.
    char32_t cp = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            // Only the lead byte is skipped, so the byte that broke the sequence is looked at
            // again. With E2 followed by a space, the space still ends the run.
            ++i;
            return Other;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    i += length;
    return unicode_class(cp);
}

std::string join_lines(const std::vector<std::string>& lines) { return base::join(lines, "\n"); }

void append(std::vector<std::string>& to, std::initializer_list<const char*> lines) {
    for (const char* line : lines) to.emplace_back(line);
}

}  // namespace

// A single pass with two flags replaces a regular expression search. In "don't stop -- now" the
// apostrophe stays inside its run and "--" holds no word character, so the result is 3.
long count_words(std::string_view text) {
    // \b\S+\b takes, in each run of non-white-space, the stretch from its first
    // word character to its last: one match per run that holds a word character.
    long words = 0;
    bool in_run = false, run_has_word = false;
    size_t i = 0;
    while (i < text.size()) {
        const CharClass c = next_class(text, i);
        if (c == Space) {
            // A run is counted when the white space after it is reached. Clearing the flags then
            // means further spaces in a row add nothing.
            if (run_has_word) ++words;
            in_run = run_has_word = false;
            continue;
        }
        in_run = true;
        if (c == Word) run_has_word = true;
    }
    // The last run has no white space after it when the text ends in a word, so it is counted
    // here. Empty text skips the loop and gives 0.
    if (in_run && run_has_word) ++words;
    return words;
}

std::string window_title(const std::string& tab_title_text) {
    return tab_title_text + " - " + PROGRAM_TITLE;
}

std::string status_line_text(long line, long column, std::optional<long> words,
                             const std::string& state, const PageInfo& page) {
    // "line" is lower case after a page label because it then stands in mid-sentence, and
    // capitalised when it opens the text.
    std::string text =
        page ? page->first + " " + std::to_string(page->second) + ", line " : std::string("Line ");
    text += std::to_string(line) + ", column " + std::to_string(column);
    if (words) text += ", " + std::to_string(*words) + " words";
    return text + ", " + state;
}

// The count is a plain number here, not an optional, so unlike the status line this report cannot
// leave it out.
std::string where_am_i_report(long line, long column, long words, const std::string& state,
                              bool quick_navigation, const PageInfo& page) {
    return status_line_text(line, column, words, state, page) +
           (quick_navigation ? ", Quick Navigation on" : ", Quick Navigation off");
}

// The list begins with an empty line, which sets the section apart when it is inserted into the
// document help, and another one divides the facts about the cell from the movement keys. A row
// count below 1 is reported as 1; the other numbers are used unchanged.
std::vector<std::string> word_table_context_help_lines(const TableCellFacts& cell) {
    // Trimming comes before the empty test, so a cell holding just spaces is announced as "blank".
    const std::string text = base::trim(cell.text);
    std::vector<std::string> lines = {
        "",
        "You are in a Word table with " + std::to_string(cell.columns) +
            " columns in this row and " + std::to_string(std::max(cell.rows, 1)) + " rows.",
        "The current cell is row " + std::to_string(cell.row) + ", column " +
            std::to_string(cell.column) + ".",
        "The current cell text is " + (text.empty() ? std::string("blank") : text) + ".",
        "",
    };
    append(lines, {"Control+Alt+Right Arrow moves to the next cell in the row.",
                   "Control+Alt+Left Arrow moves to the previous cell in the row.",
                   "Control+Alt+Down Arrow moves to the cell below.",
                   "Control+Alt+Up Arrow moves to the cell above.",
                   "Control+Alt+Home moves to the first cell of the table.",
                   "Control+Alt+End moves to the last cell of the table.",
                   "Alt+Home moves to the first cell of the row.",
                   "Alt+End moves to the last cell of the row."});
    return lines;
}

// Each group of keys depends on a fact about the document, so users hear only of keys that have
// something to move to. With no fact set, the result is the introductory line alone.
std::vector<std::string> quick_navigation_context_help_lines(const DocumentHelpFacts& f) {
    std::vector<std::string> lines = {"Quick Navigation keys available in this document:"};
    if (!f.text_blank)
        append(lines, {"P moves to the next paragraph.", "Shift+P moves to the previous paragraph.",
                       "S moves to the next sentence.", "Shift+S moves to the previous sentence."});
    if (f.has_page_markers)
        append(lines, {"Space moves to the next page marker.",
                       "Backspace moves to the previous page marker."});
    if (!f.heading_levels.empty()) {
        append(lines, {"H moves to the next heading.", "Shift+H moves to the previous heading."});
        // The set sorts the levels and drops repeats, so {3, 1, 3} is read as "1, 3" whatever
        // order the caller collected them in.
        const std::set<int> levels(f.heading_levels.begin(), f.heading_levels.end());
        std::vector<std::string> names;
        for (int level : levels) names.push_back(std::to_string(level));
        lines.push_back(
            "Heading level keys available in this document: " + base::join(names, ", ") + ".");
    }
    if (f.has_bookmarks)
        append(lines, {"B moves to the next bookmark.", "Shift+B moves to the previous bookmark."});
    if (f.has_document_notes)
        append(lines, {"N moves to the next Quilmo Document Note.",
                       "Shift+N moves to the previous Quilmo Document Note."});
    if (f.has_tables)
        append(lines, {"T moves to the next table.", "Shift+T moves to the previous table."});
    // Misspelling keys need both text to check and a spell checker, so either one missing leaves
    // them out.
    if (!f.text_blank && f.spell_checker_available)
        append(lines,
               {"M moves to the next misspelling.", "Shift+M moves to the previous misspelling."});
    return lines;
}

// The order is fixed: identity, position and state first, then the table cell, the general
// shortcuts, Quick Navigation and page movement. What concerns the cursor is thus heard before the
// long list of keys.
std::string document_text_context_help(const DocumentHelpFacts& f) {
    std::vector<std::string> lines = {"This is a document window."};
    lines.push_back(f.display_name.empty() ? "This is the text area of an opened document."
                                           : "This is the text area of an open document entitled " +
                                                 f.display_name + ".");
    lines.push_back("The cursor is on line " + std::to_string(f.line) + ", column " +
                    std::to_string(f.column) + ".");
    lines.push_back("The document contains " + std::to_string(f.words) + " words and is " +
                    f.state + ".");
    lines.push_back(std::string("Quick Navigation is ") + (f.quick_navigation ? "on." : "off."));
    lines.push_back("Control+Shift+Z enables or disables Quick Navigation keys.");
    lines.push_back(std::string("Detect spelling while typing is ") +
                    (f.live_spelling ? "on." : "off."));
    lines.push_back("Control+Shift+M turns Detect spelling while typing on or off.");
    if (f.table_cell) {
        // The lines are held in a local because both ends of the inserted range must come from the
        // same vector; two separate calls would give unrelated iterators.
        const auto table = word_table_context_help_lines(*f.table_cell);
        lines.insert(lines.end(), table.begin(), table.end());
    }
    // Each inner list becomes one block of the help. Neighbouring literals without a comma between
    // them merge into one line, as the longer sentences here do on purpose, so a forgotten comma
    // would silently join two shortcuts.
    const std::vector<std::vector<const char*>> groups = {
        {"Control+S saves the document.", "Control+Shift+S saves the document with a new name.",
         "If a document was moved outside QuilmoWord, open the File menu and choose Recover "
         "Bookmarks from Previous Location to reconnect its bookmarks."},
        {"F7 starts spell check.", "Control+Alt+E opens the misspelled words list.",
         "Control+M adds the focused or selected word to the dictionary."},
        {"Control+K sets a bookmark.", "Control+Shift+G opens the Bookmarks dialog.",
         "Control+Alt+F6 opens the headings list.", "Control+Alt+F7 opens the links list.",
         "Where Control+Alt+F6 and F7 switch consoles, add Shift: Control+Alt+Shift+F6 and "
         "Control+Alt+Shift+F7 open the same lists.",
         "Set Bookmark is also in the Tools menu and Quilmo Command Centre.",
         "Control+Shift+K sets the temporary bookmark.",
         "Alt+Shift+K returns to the temporary bookmark."},
        {"F4 adds a Quilmo Document Note at the cursor.",
         "F5 opens the Quilmo Document Notes list.",
         "F6 speaks the Quilmo Document Note at the current position."},
        {"Control+Shift+P speaks the full path of the document.", "Control+B toggles bold.",
         "Control+I toggles italic.", "Control+U toggles underline.",
         "Control+D opens the Font dialog."},
        {"Control+Alt+U changes selected text to upper case.",
         "Control+Alt+L changes selected text to lower case.", "Title Case is in the Edit menu.",
         "Control+Shift+O sorts the selected lines, or the whole document when nothing is "
         "selected."},
        {"Control+Alt+1 through to Control+Alt+6 insert or wrap headings.",
         "Control+Alt+T inserts a table.", "Control+Alt+K inserts a link.",
         "Control+Alt+B inserts a bulleted list.", "Control+Alt+N inserts a numbered list.",
         "Control+Alt+Q inserts a block quote.", "Control+Alt+I inserts an image.",
         "Control+Alt+H inserts a horizontal rule."},
        {"Control+L aligns the paragraph left.", "Control+E centres the paragraph.",
         "Control+R aligns the paragraph right.", "Control+J justifies the paragraph."},
        {"Control+Alt+Right Arrow increases indentation.",
         "Control+Alt+Left Arrow decreases indentation.",
         "Control+Alt+W turns word wrap on or off."},
        {"Control+F finds text.", "Control+Shift+F searches backwards.",
         "F3 goes to the next match.", "Shift+F3 goes to the previous match."},
        {"Quilmo Key then Comma begins selecting text.",
         "Quilmo Key then full-stop or period ends selecting text.",
         "Chat Key then T opens ChatGPT Tools.", "Control+Shift+E opens Translate Text.",
         "Control+Shift+T opens ChatGPT Tools.", "Control+Shift+C opens Quilmo Command Centre."},
    };
    for (const auto& group : groups) {
        // An empty line goes before each group, which also separates the first one from the facts
        // or table lines above it.
        lines.emplace_back();
        lines.insert(lines.end(), group.begin(), group.end());
    }
    // These keys are listed only while the mode is on; when it is off, the earlier lines still
    // tell the user so and name the shortcut that enables it.
    if (f.quick_navigation) {
        const auto quick = quick_navigation_context_help_lines(f);
        lines.insert(lines.end(), quick.begin(), quick.end());
    }
    // This block does not depend on Quick Navigation, and it brings its own empty line because it
    // comes after the group loop.
    if (f.has_page_markers)
        append(lines, {"", "This document has page or slide markers.",
                       "Page Up moves to the previous page or slide.",
                       "Page Down moves to the next page or slide.",
                       "Control+G opens Go To Page or Slide."});
    return join_lines(lines);
}

std::string documents_context_help() {
    return join_lines(
        {"This is the Documents area.",
         "QuilmoWord can keep more than one document open at a time.", "",
         "Control+F6 moves to the next document.", "Control+Tab moves to the next document.",
         "Control+Shift+F6 moves to the previous document.",
         "Control+Shift+Tab moves to the previous document.",
         "Control+F4 closes the current document.", "Control+W closes the current document."});
}

// Several shortcuts here, such as Control+S, F7 and Control+F, are also described in the document
// help, so a changed key must be updated in both texts.
std::string main_window_context_help() {
    return join_lines({"This is the QuilmoWord main window.",
                       "Use the document text area to write and edit text.", "",
                       "Control+N creates a new document.", "Control+O opens a document.",
                       "Control+S saves the current document.", "Control+Shift+S opens Save As.",
                       "F7 starts spell check.", "Control+F finds text.",
                       "Control+H opens find and replace.",
                       "Control+Shift+C opens Quilmo Command Centre."});
}

}  // namespace quilmo::word
