/*
 * Holds the menu rows and the Command Centre records as plain data, and turns a command id back
 * into a name. The two tables are joined only by id: neither is derived from the other, so a
 * command listed in both has to be edited in both. Each table is built on the first call of its
 * accessor and then shared read-only. The name lookup tries the records first, then the menu rows,
 * then a few names and numbered ranges of its own, so the records decide the wording wherever both
 * tables know a command.
 */
#include "word/window/command_records.h"

#include <map>

#include "word/window/command_ids.h"

namespace quilmo::word {

namespace {

// Copies the label character by character, leaving out the "&" that marks an access letter: "Save
// &As" becomes "Save As" and "E&xit" becomes "Exit". A doubled "&&" is how a menu label writes a
// literal ampersand, so it comes out as one: "Cut && Paste" gives "Cut & Paste".
std::string without_access_letter(const std::string& label) {
    std::string out;
    for (size_t i = 0; i < label.size(); ++i) {
        if (label[i] == '&') {
            // The comma puts both actions under this if: one ampersand is kept, and the index
            // steps onto the second, which the loop's own ++i then passes. Without that step the
            // second "&" would be taken for the start of a new marker. The size test comes first,
            // so an "&" at the very end is dropped without reading past the string.
            if (i + 1 < label.size() && label[i + 1] == '&') out += '&', ++i;
            continue;
        }
        out += label[i];
    }
    return out;
}

// Builds a command row from the three values the menu tables spell out and derives the fourth, the
// plain name that command_name_for_id returns.
MenuRow row(std::string label, std::string shortcut, int id) {
    // Has to run before the return, which moves label away; a name taken after that would be read
    // from a moved-from string.
    std::string name = without_access_letter(label);
    return {std::move(label), std::move(shortcut), id, std::move(name)};
}

// A value-initialised row: empty strings, and id 0 from the field's default, which is the
// separator mark. A real command must therefore not use id 0.
MenuRow separator() { return {}; }

// Separators sit among the rows, so a position in rows is not a count of commands. Shortcuts are
// written "Ctrl+S" here but "Control+S" in make_records, and changing a key means changing both
// texts. Exit, Quilmo Command Centre and Enhanced PDF detection have a row but no record, so this
// table alone supplies their names.
std::vector<MenuTable> make_menus() {
    // The rows pass through initializer lists, whose elements are const, so the strings are copied
    // into the vectors, not moved. That cost is paid once, because word_menus keeps the result.
    return {
        {"&File",
         {row("&New", "Ctrl+N", NEW_DOCUMENT_ID),
          row("New from &Clipboard", "Ctrl+Shift+N", NEW_FROM_CLIPBOARD_ID),
          row("&Open", "Ctrl+O", OPEN_DOCUMENT_ID),
          row("&Save", "Ctrl+S", SAVE_DOCUMENT_ID),
          row("Save &As", "Ctrl+Shift+S", SAVE_DOCUMENT_AS_ID),
          row("&Print", "Ctrl+P", PRINT_DOCUMENT_ID),
          row("Recover Bookmarks from Previous Location", "", RECOVER_BOOKMARKS_ID),
          row("&Export As HTML", "", EXPORT_HTML_ID),
          row("&Preview as HTML", "", PREVIEW_HTML_ID),
          row("Export Markdown as HTML", "", EXPORT_MARKDOWN_HTML_ID),
          row("Export Markdown as Word", "", EXPORT_MARKDOWN_WORD_ID),
          row("Export as &Braille", "", EXPORT_BRAILLE_ID),
          separator(),
          row("&Recent Files", "", RECENT_FILES_ID),
          row("Restore Document &Backup", "", RESTORE_DOCUMENT_BACKUP_ID),
          separator(),
          row("&Close Document", "Ctrl+F4", CLOSE_DOCUMENT_ID),
          row("&Next Document", "Ctrl+F6", NEXT_DOCUMENT_ID),
          row("&Previous Document", "Ctrl+Shift+F6", PREVIOUS_DOCUMENT_ID),
          separator(),
          row("E&xit", "Alt+F4", ID_STANDARD_EXIT)}},
        {"&Edit",
         {row("&Undo", "Ctrl+Z", ID_STANDARD_UNDO), row("&Redo", "Ctrl+Y", ID_STANDARD_REDO),
          separator(), row("Cu&t", "Ctrl+X", ID_STANDARD_CUT),
          row("&Copy", "Ctrl+C", ID_STANDARD_COPY), row("&Paste", "Ctrl+V", ID_STANDARD_PASTE),
          row("Insert &QuilmoNote", "Ctrl+Shift+L", INSERT_QUILMO_NOTE_ID),
          row("Select &All", "Ctrl+A", ID_STANDARD_SELECT_ALL), separator(),
          row("&Find", "Ctrl+F", FIND_ID), row("Find Bac&kward", "Ctrl+Shift+F", FIND_BACKWARD_ID),
          row("Find &Next", "F3", FIND_NEXT_ID),
          row("Find &Previous", "Shift+F3", FIND_PREVIOUS_ID),
          row("Find and &Replace", "Ctrl+H", REPLACE_ID), separator(),
          row("Upper Case", "Ctrl+Alt+U", UPPER_CASE_ID),
          row("Lower Case", "Ctrl+Alt+L", LOWER_CASE_ID), row("Title Case", "", TITLE_CASE_ID),
          row("Sort Lines", "Ctrl+Shift+O", SORT_LINES_ID)}},
        {"&Tools",
         {row("&Spell Check", "F7", SPELL_CHECK_ID),
          row("Misspelled &Words", "Ctrl+Alt+E", MISSPELLED_WORDS_LIST_ID),
          row("&Word Count", "Ctrl+Shift+W", WORD_COUNT_ID),
          row("Document Writing &Tools", "Ctrl+Shift+H", WEB_WRITING_TOOLS_ID),
          row("Set &Bookmark", "Ctrl+K", SET_BOOKMARK_ID),
          row("Set Temporary Bookmark", "Ctrl+Shift+K", SET_TEMPORARY_BOOKMARK_ID),
          row("Go To Temporary Bookmark", "Alt+Shift+K", GO_TO_TEMPORARY_BOOKMARK_ID),
          row("Add Quilmo Document Note", "F4", ADD_DOCUMENT_NOTE_ID),
          row("Quilmo Document Notes", "F5", DOCUMENT_NOTES_ID),
          row("Speak Quilmo Document Note", "F6", SPEAK_DOCUMENT_NOTE_ID),
          row("Toggle &Bold", "Ctrl+B", FORMAT_BOLD_ID),
          row("Toggle &Italic", "Ctrl+I", FORMAT_ITALIC_ID),
          row("Toggle &Underline", "Ctrl+U", FORMAT_UNDERLINE_ID),
          row("&Font", "Ctrl+D", FORMAT_FONT_ID),
          row("Increase Indent", "Ctrl+Alt+Right Arrow", INCREASE_INDENT_ID),
          row("Decrease Indent", "Ctrl+Alt+Left Arrow", DECREASE_INDENT_ID),
          row("Align Left", "Ctrl+L", ALIGN_LEFT_ID),
          row("Centre", "Ctrl+E", ALIGN_CENTRE_ID),
          row("Align Right", "Ctrl+R", ALIGN_RIGHT_ID),
          row("Justify", "Ctrl+J", ALIGN_JUSTIFY_ID),
          row("&Go To Page", "Ctrl+G", GO_TO_PAGE_ID),
          row("&Bookmarks", "Ctrl+Shift+G", BOOKMARKS_ID),
          row("List &Headings", "Ctrl+Alt+F6", LIST_HEADINGS_ID),
          row("List &Links", "Ctrl+Alt+F7", LIST_LINKS_ID),
          row("Where Am &I", "Ctrl+Shift+I", WHERE_AM_I_ID),
          row("Speak Document Path", "Ctrl+Shift+P", SPEAK_DOCUMENT_PATH_ID),
          row("Toggle Word Wrap", "Ctrl+Alt+W", TOGGLE_WORD_WRAP_ID),
          row("Quilmo &Command Centre", "Ctrl+Shift+C", COMMAND_CENTRE_ID),
          row("&Quick Navigation Mode", "Ctrl+Shift+Z", QUICK_NAVIGATION_TOGGLE_ID),
          row("Live &Spelling Alerts", "Ctrl+Shift+M", LIVE_SPELL_ALERT_TOGGLE_ID),
          row("Add Word to &Dictionary", "Ctrl+M", ADD_WORD_TO_DICTIONARY_ID),
          row("Remove Word from Dictionary", "Ctrl+Shift+D", REMOVE_WORD_FROM_DICTIONARY_ID),
          row("Translate Text", "Ctrl+Shift+E", TRANSLATE_TEXT_ID),
          row("ChatGPT &Text Tools", "Ctrl+Shift+T", CHATGPT_TEXT_TOOL_ID),
          row("Send to QuilmoSocial", "Ctrl+Alt+S", SEND_TO_QUILMO_SOCIAL_ID),
          row("Improve Reading Order with &ChatGPT", "", CHATGPT_CLEANUP_ID),
          row("Enhanced PDF detection", "", ENHANCED_PDF_DETECTION_ID),
          separator(),
          row("&Options", "Ctrl+,", OPTIONS_ID)}},
    };
}

// Builds the list in three stretches, because the generated heading commands belong between
// Writing Tool Link and Writing Tool Table: 38 records written out, 6 from the loop and 38 from
// rest, 82 in total. The 13 Writing Tool commands have no menu row, so their names come from here
// alone. Where spellings differ, the aliases carry both, as in "capitalise capitalize".
std::vector<CommandRecord> make_records() {
    std::vector<CommandRecord> r = {
        {"New Document", "Control+N", NEW_DOCUMENT_ID, "new blank create document"},
        {"New Document from Clipboard", "Control+Shift+N", NEW_FROM_CLIPBOARD_ID,
         "new clipboard paste create document"},
        {"Open Document", "Control+O", OPEN_DOCUMENT_ID, "open file load document"},
        {"Save", "Control+S", SAVE_DOCUMENT_ID, "save file document"},
        {"Save As", "Control+Shift+S", SAVE_DOCUMENT_AS_ID, "save copy rename file format"},
        {"Print", "Control+P", PRINT_DOCUMENT_ID, "print printer paper document"},
        {"Recover Bookmarks from Previous Location", "", RECOVER_BOOKMARKS_ID,
         "recover bookmarks moved file previous folder path metadata"},
        {"Export As HTML", "", EXPORT_HTML_ID, "export html web page"},
        {"Preview as HTML", "", PREVIEW_HTML_ID, "preview html web browser view"},
        {"Export Markdown as HTML", "", EXPORT_MARKDOWN_HTML_ID,
         "export markdown html web page md"},
        {"Export Markdown as Word", "", EXPORT_MARKDOWN_WORD_ID, "export markdown word docx md"},
        {"Export as Braille", "", EXPORT_BRAILLE_ID, "export braille brf brl embosser"},
        {"Recent Files", "", RECENT_FILES_ID, "recent files history reopen"},
        {"Restore Document Backup", "", RESTORE_DOCUMENT_BACKUP_ID,
         "restore backup previous version recover"},
        {"Close Current Document", "Control+F4 or Control+W", CLOSE_DOCUMENT_ID, "close document"},
        {"Next Document", "Control+F6 or Control+Tab", NEXT_DOCUMENT_ID, "switch rotate next tab"},
        {"Previous Document", "Control+Shift+F6 or Control+Shift+Tab", PREVIOUS_DOCUMENT_ID,
         "switch rotate previous prior tab"},
        {"Undo", "Control+Z", ID_STANDARD_UNDO, "undo revert change"},
        {"Redo", "Control+Y", ID_STANDARD_REDO, "redo repeat change"},
        {"Cut", "Control+X", ID_STANDARD_CUT, "cut clipboard remove"},
        {"Copy", "Control+C", ID_STANDARD_COPY, "copy clipboard"},
        {"Paste", "Control+V", ID_STANDARD_PASTE, "paste clipboard insert"},
        {"Insert QuilmoNote", "Control+Shift+L", INSERT_QUILMO_NOTE_ID,
         "insert note quilmonotes notes"},
        {"Select All", "Control+A", ID_STANDARD_SELECT_ALL, "select all whole document"},
        {"Find", "Control+F", FIND_ID, "find search look"},
        {"Find Backward", "Control+Shift+F", FIND_BACKWARD_ID, "find search backward reverse up"},
        {"Find Next", "F3", FIND_NEXT_ID, "find search next again"},
        {"Find Previous", "Shift+F3", FIND_PREVIOUS_ID, "find search previous back"},
        {"Find and Replace", "Control+H", REPLACE_ID, "find replace search change substitute"},
        {"Upper Case", "Control+Alt+U", UPPER_CASE_ID, "upper case capitals uppercase"},
        {"Lower Case", "Control+Alt+L", LOWER_CASE_ID, "lower case small lowercase"},
        {"Title Case", "", TITLE_CASE_ID, "title case capitalise capitalize"},
        {"Sort Lines", "Control+Shift+O", SORT_LINES_ID, "sort lines alphabetical order"},
        {"Spell Check", "F7", SPELL_CHECK_ID, "spell check spelling"},
        {"Misspelled Words", "Control+Alt+E", MISSPELLED_WORDS_LIST_ID,
         "misspelled words spelling errors list"},
        {"Word Count", "Control+Shift+W", WORD_COUNT_ID, "word count words characters statistics"},
        {"Document Writing Tools", "Control+Shift+H", WEB_WRITING_TOOLS_ID,
         "html markdown writing tools components web"},
        {"Writing Tool Link", "Control+Alt+K", WRITING_TOOL_LINK_ID,
         "html markdown link hyperlink url"},
    };
    // Counting starts at 1, so the ids run from the base + 1 to the base + 6, and subtracting the
    // base gives the heading level. No other record may use these six ids, since
    // command_name_for_id stops at the first match.
    for (int level = 1; level <= 6; ++level) {
        const std::string n = std::to_string(level);
        // For level 2 this gives "Writing Tool Heading 2", "Control+Alt+2", the base + 2, and
        // aliases ending in "level 2 h2".
        r.push_back({"Writing Tool Heading " + n, "Control+Alt+" + n,
                     WRITING_TOOL_HEADING_BASE_ID + level,
                     "html markdown heading level " + n + " h" + n});
    }
    // A separate list, so that it can follow the generated headings; placed in the first list,
    // these records would come before them.
    const std::vector<CommandRecord> rest = {
        {"Writing Tool Table", "Control+Alt+T", WRITING_TOOL_TABLE_ID, "html markdown table grid"},
        {"Writing Tool List", "Control+Alt+B", WRITING_TOOL_LIST_ID,
         "html markdown bulleted list bullets"},
        {"Writing Tool Numbered List", "Control+Alt+N", WRITING_TOOL_NUMBERED_LIST_ID,
         "html markdown numbered list ordered"},
        {"Writing Tool Quote", "Control+Alt+Q", WRITING_TOOL_QUOTE_ID,
         "html markdown block quote blockquote"},
        {"Writing Tool Image", "Control+Alt+I", WRITING_TOOL_IMAGE_ID,
         "html markdown image picture"},
        {"Writing Tool Horizontal Rule", "Control+Alt+H", WRITING_TOOL_HORIZONTAL_RULE_ID,
         "html markdown horizontal rule line separator"},
        {"Set Bookmark", "Control+K", SET_BOOKMARK_ID, "set bookmark mark place"},
        {"Set Temporary Bookmark", "Control+Shift+K", SET_TEMPORARY_BOOKMARK_ID,
         "set temporary bookmark mark place"},
        {"Go To Temporary Bookmark", "Alt+Shift+K", GO_TO_TEMPORARY_BOOKMARK_ID,
         "go to temporary bookmark return"},
        {"Add Quilmo Document Note", "F4", ADD_DOCUMENT_NOTE_ID,
         "add document note comment annotation"},
        {"Quilmo Document Notes", "F5", DOCUMENT_NOTES_ID,
         "document notes list comments annotations"},
        {"Speak Quilmo Document Note", "F6", SPEAK_DOCUMENT_NOTE_ID,
         "speak document note read comment"},
        {"Toggle Bold", "Control+B", FORMAT_BOLD_ID, "bold strong formatting font"},
        {"Toggle Italic", "Control+I", FORMAT_ITALIC_ID, "italic emphasis formatting font"},
        {"Toggle Underline", "Control+U", FORMAT_UNDERLINE_ID, "underline formatting font"},
        {"Font", "Control+D", FORMAT_FONT_ID, "font face size style formatting"},
        {"Increase Indent", "Control+Alt+Right Arrow", INCREASE_INDENT_ID,
         "indent increase paragraph formatting"},
        {"Decrease Indent", "Control+Alt+Left Arrow", DECREASE_INDENT_ID,
         "indent decrease paragraph formatting outdent"},
        {"Align Left", "Control+L", ALIGN_LEFT_ID, "align left paragraph formatting alignment"},
        {"Centre", "Control+E", ALIGN_CENTRE_ID,
         "centre center align paragraph formatting alignment"},
        {"Align Right", "Control+R", ALIGN_RIGHT_ID, "align right paragraph formatting alignment"},
        {"Justify", "Control+J", ALIGN_JUSTIFY_ID,
         "justify justified align paragraph formatting alignment"},
        {"Go To Page", "Control+G", GO_TO_PAGE_ID, "go to page slide jump"},
        {"Bookmarks", "Control+Shift+G", BOOKMARKS_ID, "bookmarks list go to"},
        {"List Headings", "Control+Alt+F6 or Control+Alt+Shift+F6", LIST_HEADINGS_ID,
         "headings list insert f6 web navigation structure"},
        {"List Links", "Control+Alt+F7 or Control+Alt+Shift+F7", LIST_LINKS_ID,
         "links list urls web navigation"},
        {"Where Am I", "Control+Shift+I", WHERE_AM_I_ID, "where am i status position line column"},
        {"Speak Document Path", "Control+Shift+P", SPEAK_DOCUMENT_PATH_ID,
         "speak document path file name location folder"},
        {"Toggle Word Wrap", "Control+Alt+W", TOGGLE_WORD_WRAP_ID, "word wrap lines display"},
        {"Quick Navigation Mode", "Control+Shift+Z", QUICK_NAVIGATION_TOGGLE_ID,
         "quick navigation single letter keys"},
        {"Live Spelling Alerts", "Control+Shift+M", LIVE_SPELL_ALERT_TOGGLE_ID,
         "live spelling alerts typing misspelled detect"},
        {"Add Word to Dictionary", "Control+M", ADD_WORD_TO_DICTIONARY_ID,
         "add word dictionary spelling personal"},
        {"Remove Word from Dictionary", "Control+Shift+D", REMOVE_WORD_FROM_DICTIONARY_ID,
         "remove word dictionary spelling personal delete"},
        {"Translate Text", "Control+Shift+E", TRANSLATE_TEXT_ID,
         "translate translation language chatgpt ai"},
        {"ChatGPT Text Tools", "Control+Shift+T", CHATGPT_TEXT_TOOL_ID,
         "chatgpt ai writing rewrite summarise summarize dictionary thesaurus grammar text tools"},
        {"Send to QuilmoSocial", "Control+Alt+S", SEND_TO_QUILMO_SOCIAL_ID,
         "social mastodon post toot compose send"},
        {"Improve Reading Order with ChatGPT", "", CHATGPT_CLEANUP_ID,
         "chatgpt ai reading order clean up pdf improve"},
        {"Options", "Control+Comma", OPTIONS_ID, "settings preferences data location"},
    };
    // Appends in the written order, which keeps Options as the last record.
    r.insert(r.end(), rest.begin(), rest.end());
    return r;
}

}  // namespace

// The first call builds the menus and later calls return the same object, so a reference to a row
// stays valid until the program's statics are destroyed. C++ guarantees a single initialisation
// even if several threads make the first call together.
const std::vector<MenuTable>& word_menus() {
    static const std::vector<MenuTable> menus = make_menus();
    return menus;
}

// The Tab is added only when there is a shortcut: the Open row gives "&Open", a Tab and "Ctrl+O",
// while "Title Case" comes back unchanged. wxWidgets reads the text after a Tab in a menu item's
// label as its accelerator, so in such a label the shortcut wording is more than decoration.
std::string menu_item_label(const MenuRow& row) {
    return row.shortcut.empty() ? row.label : row.label + "\t" + row.shortcut;
}

// Built once, like the menus. The vector is const, so neither the order nor the addresses of the
// records change after the first call.
const std::vector<CommandRecord>& word_command_records() {
    static const std::vector<CommandRecord> records = make_records();
    return records;
}

// The name goes in as given, so pass a plain one, such as the result of command_name_for_id; a
// menu label would bring its "&" into the sentence.
std::string not_available_message(const std::string& name) {
    return name + " is not available in this version.";
}

// Returns the first match, so the order of the sources decides the wording where they differ:
// NEW_DOCUMENT_ID gives "New Document" from the records, not "New" from the menu, and
// CLOSE_DOCUMENT_ID gives "Close Current Document", not "Close Document". The tables are scanned
// from the start on each call, which is cheap at this size and leaves no index to keep in step.
std::string command_name_for_id(int id) {
    for (const CommandRecord& record : word_command_records())
        if (record.id == id) return record.name;
    // Decides ids that have a row but no record, such as ID_STANDARD_EXIT, whose row "E&xit"
    // carries the name "Exit".
    for (const MenuTable& menu : word_menus())
        for (const MenuRow& row : menu.rows)
            if (row.id == id) return row.name;
    // Commands found in neither table. The text on the right is what the caller gets, whatever the
    // constant suggests: READ_WITH_WINDOWS_VOICE_ID yields "Read with Speech Dispatcher Voice".
    static const std::map<int, std::string> outside = {
        {CONTEXT_HELP_ID, "Context help"},
        {READ_WITH_WINDOWS_VOICE_ID, "Read with Speech Dispatcher Voice"},
        {QUILMO_POINTS_LIST_ID, "Quilmo Points"},
    };
    if (auto it = outside.find(id); it != outside.end()) return it->second;
    // Ten numbered commands share one pattern and count from 1: the base + 1 gives "Set Quilmo
    // Point 1" and the base + 10 gives "Set Quilmo Point 10". The base itself and the base + 11
    // lie outside, hence > at one end and <= at the other.
    if (id > QUILMO_POINT_SET_BASE_ID && id <= QUILMO_POINT_SET_BASE_ID + 10)
        return "Set Quilmo Point " + std::to_string(id - QUILMO_POINT_SET_BASE_ID);
    // The same numbering for the other range, so the base + 3 gives "Go To Quilmo Point 3". The
    // two ranges must not overlap, or the test above would claim these ids first.
    if (id > QUILMO_POINT_GOTO_BASE_ID && id <= QUILMO_POINT_GOTO_BASE_ID + 10)
        return "Go To Quilmo Point " + std::to_string(id - QUILMO_POINT_GOTO_BASE_ID);
    // An id that matched nothing still gets a word, so a sentence built on it stays readable:
    // "Command is not available in this version."
    return "Command";
}

}  // namespace quilmo::word
