// The window's tables and texts without a desktop: the word count against PCRE2's
// own \b\S+\b, the menus and the Command Centre's records, the settings defaults
// and what Options writes.
#include <random>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/regex.h"
#include "base/text.h"
#include "shell/command_table.h"
#include "word/window/choice_rows.h"
#include "word/window/command_ids.h"
#include "word/window/command_records.h"
#include "word/window/window_texts.h"
#include "word/window/word_settings.h"

namespace {

using namespace quilmo;
using namespace quilmo::word;
using nlohmann::ordered_json;

// The reference the hand-written counter is held to. The pattern is compiled once, on the first
// call. The match is greedy but must begin and end at a word boundary, so "(quoted)" counts
// through its inner part and a lone dash not at all.
long regex_count(const std::string& text) {
    static const base::Regex pattern(R"(\b\S+\b)");
    return static_cast<long>(pattern.find_all(text).size());
}

TEST(WordCount, CountsAsTheWordPatternMatches) {
    // The text between boundaries may hold any non-space characters, which is why "well-known" and
    // "it's" are one word each. The no-break space case is split into two literals because a b
    // right after \xA0 would be read as part of the hex escape.
    const std::vector<std::pair<std::string, long>> cases = {
        {"", 0},
        {"   \n\t ", 0},
        {"one", 1},
        {"well-known words", 2},
        {"it's fine", 2},
        {"left - right", 2},
        {"... !!! ---", 0},
        {"(quoted) \"text\".", 2},
        {"caf\xC3\xA9 na\xC3\xAFve \xE6\x97\xA5\xE6\x9C\xAC", 3},
        {"a\xC2\xA0"
         "b",
         2},                                 // a no-break space parts words
        {"x\xE2\x80\x83y\xE3\x80\x80z", 3},  // em space, ideographic space
        {"snake_case 42", 2},
        {"\xE2\x80\x94\xE2\x80\x94", 0},  // dashes alone
    };
    for (const auto& [text, expected] : cases) {
        // Both counters are held to the written number, so a mistake they share, or a change in
        // the pattern, shows as well as a disagreement.
        EXPECT_EQ(count_words(text), expected) << text;
        EXPECT_EQ(regex_count(text), expected) << text;
    }
}

TEST(WordCount, AgreesWithThePatternOnMixedText) {
    // Each piece is made of whole UTF-8 characters, so any chain of them is valid text. Letters,
    // marks and one- to four-byte characters meet in orders that the fixed cases do not cover.
    const std::vector<std::string> pieces = {"word",        "Wort",
                                             "-",           "--",
                                             "'",           ".",
                                             ",",           " ",
                                             "  ",          "\n",
                                             "\r\n",        "\t",
                                             "\xC3\xA9",    "\xE2\x80\x94",
                                             "\xC2\xA0",    "_",
                                             "9",           "(",
                                             ")",           "\xF0\x9F\x98\x80",
                                             "\xE3\x80\x80"};
    // A fixed seed, so that a failure comes back on the next run with the same standard library.
    std::mt19937 random(11);
    // Both ends of the range are included, hence the minus one.
    std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
    for (int round = 0; round < 300; ++round) {
        std::string text;
        for (int i = 0; i < 40; ++i) text += pieces[pick(random)];
        // Stops at the first text that differs and prints it; the remaining rounds would add
        // little.
        ASSERT_EQ(count_words(text), regex_count(text)) << text;
    }
}

TEST(WordStatusTexts, StatusLineAndWhereAmIReadTheirParts) {
    // The constant shown before anything is computed has to read just like the computed line for a
    // new empty document, or the text would change without cause.
    EXPECT_EQ(status_line_text(1, 1, 0L, "unsaved", std::nullopt), INITIAL_STATUS_TEXT);
    EXPECT_EQ(status_line_text(12, 1, 250L, "saved", std::make_pair(std::string("Page"), 3)),
              "Page 3, line 12, column 1, 250 words, saved");
    // No count leaves the words out altogether, while a count of 0 is read as "0 words". Without a
    // page the sentence starts with a capital "Line".
    EXPECT_EQ(status_line_text(1, 1, std::nullopt, "modified", std::nullopt),
              "Line 1, column 1, modified");
    EXPECT_EQ(where_am_i_report(1, 1, 0, "unsaved", false, std::nullopt),
              "Line 1, column 1, 0 words, unsaved, Quick Navigation off");
    EXPECT_EQ(where_am_i_report(2, 5, 7, "saved", true, std::make_pair(std::string("Slide"), 2)),
              "Slide 2, line 2, column 5, 7 words, saved, Quick Navigation on");
}

TEST(WordMenus, EveryIdIsOnceInTheMenusAndNamedForNotAvailable) {
    std::set<int> ids;
    size_t items = 0;
    for (const MenuTable& menu : word_menus())
        for (const MenuRow& row : menu.rows) {
            // Rows with id 0 carry no command: they may occur repeatedly and are left out of the
            // count.
            if (row.id == 0) continue;
            ++items;
            // insert reports false for an id that is already there, so the failure names the
            // second row that uses it.
            EXPECT_TRUE(ids.insert(row.id).second) << row.label;
        }
    EXPECT_EQ(word_menus().size(), 3u);
    // One figure per menu, 72 together. Only the sum is compared, so a new menu item needs its
    // figure raised here.
    EXPECT_EQ(items, 18u + 16u + 38u);
    const MenuRow& options = word_menus()[2].rows.back();
    // The tab parts the label from its shortcut and the & marks the access key, as wxWidgets menus
    // expect.
    EXPECT_EQ(menu_item_label(options), "&Options\tCtrl+,");
    EXPECT_EQ(command_name_for_id(PRINT_DOCUMENT_ID), "Print");
    EXPECT_EQ(command_name_for_id(ENHANCED_PDF_DETECTION_ID), "Enhanced PDF detection");
    // The id speaks of a Windows voice, but the name the user reads is the Speech Dispatcher one.
    EXPECT_EQ(not_available_message(command_name_for_id(READ_WITH_WINDOWS_VOICE_ID)),
              "Read with Speech Dispatcher Voice is not available in this version.");
}

// Runs the Command Centre's search over the real records and returns the names found, in the order
// the search gives them. The expected lists below therefore pin the order too.
std::vector<std::string> matches_of(const std::string& typed) {
    std::vector<shell::CommandDefinition> commands;
    // The actions do nothing, as the search needs only the names, shortcuts and aliases.
    for (const CommandRecord& r : word_command_records())
        commands.push_back(shell::command(
            r.name, r.shortcut, [] {}, r.aliases));
    std::vector<std::string> names;
    // The search returns indexes into commands, so the names have to be taken from that same
    // vector.
    for (size_t row : shell::matching_commands(commands, typed, shell::MatchRule::AllWords, true))
        names.push_back(commands[row].name);
    return names;
}

TEST(WordCommandRecords, TheTableFindsWhatTheUserTypes) {
    const auto& records = word_command_records();
    // Must stop the test on failure, since front and back may not be called on an empty table.
    ASSERT_EQ(records.size(), 82u);
    EXPECT_EQ(records.front().name, "New Document");
    EXPECT_EQ(records.back().name, "Options");
    std::set<int> menu_ids;
    for (const MenuTable& menu : word_menus())
        for (const MenuRow& row : menu.rows) menu_ids.insert(row.id);
    for (const CommandRecord& r : records) {
        // Aliases have to be stored in lower case already; one with a capital would change under
        // the conversion and fail here.
        EXPECT_EQ(base::to_lower_ascii(r.aliases), r.aliases) << r.name;
        // The base id itself is no heading; the six after it are, one for each level.
        const bool heading =
            r.id > WRITING_TOOL_HEADING_BASE_ID && r.id <= WRITING_TOOL_HEADING_BASE_ID + 6;
        const bool direct = r.id >= WRITING_TOOL_LINK_ID && r.id <= WRITING_TOOL_NUMBERED_LIST_ID;
        // A record may be absent from the menus only if it is one of the writing tools reached
        // directly, a heading or an id in the range from link to numbered list. That test relies
        // on those ids staying in one unbroken range.
        EXPECT_TRUE(menu_ids.count(r.id) || heading || direct) << r.name;
    }
    using V = std::vector<std::string>;
    // Shortcuts can be searched for like names, with the modifier written out as control.
    EXPECT_EQ(matches_of("control+shift+s"), V{"Save As"});
    EXPECT_EQ(matches_of("save"), (V{"Save", "Save As"}));
    EXPECT_EQ(matches_of("f6"), (V{"Next Document", "Previous Document",
                                   "Speak Quilmo Document Note", "List Headings"}));
    EXPECT_EQ(matches_of("note"), (V{"Insert QuilmoNote", "Add Quilmo Document Note",
                                     "Quilmo Document Notes", "Speak Quilmo Document Note"}));
    EXPECT_EQ(matches_of("heading 3"), V{"Writing Tool Heading 3"});
    EXPECT_EQ(matches_of("WRAP"), V{"Toggle Word Wrap"});
    EXPECT_EQ(matches_of("f3"), (V{"Find Next", "Find Previous"}));
    // The beginning of a word is enough, and as "WRAP" shows, case does not matter. A query of
    // spaces alone lists all 82 records.
    EXPECT_EQ(matches_of("brail"), V{"Export as Braille"});
    EXPECT_TRUE(matches_of("xyz").empty());
    EXPECT_EQ(matches_of("   ").size(), 82u);
}

TEST(WordSettings, AFreshFileTakesEveryKeyInTableOrder) {
    // The ordered kind of JSON keeps keys as they were inserted, which is what lets the test
    // compare the order in the file.
    ordered_json settings = ordered_json::object();
    apply_settings_defaults(settings);
    std::vector<std::string> keys;
    for (const auto& [key, value] : settings.items()) keys.push_back(key);
    std::vector<std::string> expected;
    for (const auto& [key, value] : settings_key_defaults().items()) expected.push_back(key);
    // The editor backend is not in the table of defaults but is added after it: 25 keys from the
    // table and this one make 26.
    expected.push_back("editor_backend");
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(settings["editor_backend"], "wx_richedit");
    EXPECT_EQ(settings["default_save_format"], "txt");
    EXPECT_EQ(keys.size(), 26u);
}

TEST(WordSettings, StoredValuesStayAndOldKeysGo) {
    ordered_json settings = ordered_json::parse(
        R"({"plain_text_view": true, "default_save_format": "DOCX", "recent_file_count": 3,
            "hidden_experimental_richedit50": 1, "editor_backend": "native_richedit20",
            "restore_last_position": "yes"})");
    // Drops the two old keys, brings the save format to lower case and replaces the backend, but
    // leaves the other stored values as they are, even odd ones.
    apply_settings_defaults(settings);
    EXPECT_FALSE(settings.contains("plain_text_view"));
    EXPECT_FALSE(settings.contains("hidden_experimental_richedit50"));
    EXPECT_EQ(settings["default_save_format"], "docx");
    EXPECT_EQ(settings.begin().key(), "default_save_format");  // kept its place
    EXPECT_EQ(settings["recent_file_count"], 3);
    EXPECT_EQ(settings["restore_last_position"], "yes");  // a wrong type is left alone
    EXPECT_EQ(settings["editor_backend"], "wx_richedit");
    // The lower limit applies on reading: the file keeps its 3, the options show 5. In the same
    // way the stored "yes" is not a boolean, so the option reads as true while the file stays
    // unchanged.
    EXPECT_EQ(options_from_settings(settings).recent_file_count, 5);
    EXPECT_TRUE(options_from_settings(settings).restore_last_position);
    // The format is trimmed and put in lower case before it is looked up, so " Md " is accepted as
    // md. One that is not among the save formats, such as pdf, becomes txt.
    for (const char* format : {"pdf", " Md ", ""}) {
        ordered_json s = {{"default_save_format", format}};
        apply_settings_defaults(s);
        EXPECT_EQ(s["default_save_format"], std::string(format) == " Md " ? "md" : "txt");
    }
}

TEST(WordSettings, OptionsWriteTheirChoicesAndCutTheRecentFiles) {
    ordered_json settings = {{"recent_files", ordered_json::array()}, {"plain_text_view", false}};
    // Twelve entries, /f0 to /f11. A count of 6 keeps the front of the list, so /f5 is the last to
    // stay.
    for (int i = 0; i < 12; ++i) settings["recent_files"].push_back("/f" + std::to_string(i));
    OptionsChoices c;
    c.recent_file_count = 6;
    c.word_wrap = false;
    c.default_save_format = "html";
    apply_options_choices(settings, c);
    EXPECT_EQ(settings["recent_files"].size(), 6u);
    EXPECT_EQ(settings["recent_files"][5], "/f5");
    EXPECT_EQ(settings["word_wrap"], false);
    EXPECT_EQ(settings["default_save_format"], "html");
    // Writing the options also sets the backend and removes the old key, just as filling in the
    // defaults does.
    EXPECT_EQ(settings["editor_backend"], "wx_richedit");
    EXPECT_FALSE(settings.contains("plain_text_view"));
    EXPECT_FALSE(word_wrap_setting(settings));
    // With no stored value, word wrap counts as on.
    EXPECT_TRUE(word_wrap_setting(ordered_json::object()));
    // Zero and a value of the wrong type give the default of 10, not the lower limit. Other
    // numbers are brought into 5 to 50, so 3 becomes 5 and 80 becomes 50.
    for (const auto& [stored, shown] : std::vector<std::pair<ordered_json, int>>{
             {0, 10}, {"many", 10}, {3, 5}, {80, 50}, {20, 20}})
        EXPECT_EQ(options_from_settings({{"recent_file_count", stored}}).recent_file_count, shown)
            << stored;
}

TEST(WordHelpTexts, DocumentHelpNamesTheDocumentAndItsKeys) {
    DocumentHelpFacts facts;
    std::string help = document_text_context_help(facts);
    const auto lines = base::split(help, '\n');
    // The lines are read by index below, so a shorter help text has to end the test here.
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(lines[0], "This is a document window.");
    EXPECT_EQ(lines[1], "This is the text area of an opened document.");
    EXPECT_EQ(lines[3], "The document contains 0 words and is unsaved.");
    EXPECT_EQ(lines.back(), "Control+Shift+C opens Quilmo Command Centre.");
    EXPECT_EQ(help.find("Quick Navigation keys available"), std::string::npos);

    facts.display_name = "notes.txt";
    facts.quick_navigation = true;
    // Three rows, and two columns in this row. The cell text is two spaces, which the help calls
    // blank.
    facts.table_cell = TableCellFacts{3, 2, 2, 1, "  "};
    help = document_text_context_help(facts);
    EXPECT_NE(help.find("entitled notes.txt."), std::string::npos);
    EXPECT_NE(help.find("You are in a Word table with 2 columns in this row and 3 rows."),
              std::string::npos);
    EXPECT_NE(help.find("The current cell text is blank."), std::string::npos);
    // Quick navigation in an empty document without marks: the header line alone.
    EXPECT_NE(help.find("Control+Shift+C opens Quilmo Command Centre.\nQuick Navigation keys "
                        "available in this document:"),
              std::string::npos);
    EXPECT_EQ(quick_navigation_context_help_lines(facts).size(), 1u);

    facts.text_blank = false;
    // Out of order and with a repeat on purpose: the help names each level once, in rising order,
    // as 1, 3.
    facts.heading_levels = {3, 1, 3};
    facts.spell_checker_available = true;
    const auto quick = quick_navigation_context_help_lines(facts);
    EXPECT_EQ(quick[1], "P moves to the next paragraph.");
    EXPECT_NE(std::find(quick.begin(), quick.end(),
                        "Heading level keys available in this document: 1, 3."),
              quick.end());
    EXPECT_EQ(quick.back(), "Shift+M moves to the previous misspelling.");
    EXPECT_EQ(base::split(documents_context_help(), '\n').size(), 9u);
    EXPECT_EQ(base::split(main_window_context_help(), '\n').size(), 11u);
}

TEST(WordChoiceLists, ALetterJumpsToTheNextRowBeginningWithIt) {
    const std::vector<std::string> rows = {"apple", "Banana", "avocado"};
    // The search starts after the selected row and wraps round, so from apple the letter a goes on
    // to avocado, and from avocado back to apple. Case is ignored.
    EXPECT_EQ(initial_letter_row(rows, 0, "a"), 2u);
    // Rows are indexed from 0 but spoken from 1.
    EXPECT_EQ(choice_row_sentence(rows, 2), "avocado, 3 of 3");
    EXPECT_EQ(initial_letter_row(rows, 2, "a"), 0u);
    EXPECT_EQ(initial_letter_row(rows, 0, "b"), 1u);
    EXPECT_EQ(initial_letter_row(rows, 1, "B"), 1u);  // the selected row itself comes last
    EXPECT_EQ(initial_letter_row(rows, std::nullopt, "a"), 0u);
    EXPECT_EQ(initial_letter_row(rows, 0, "z"), std::nullopt);
    // Spaces before the first letter are passed over, so an indented row is found by its visible
    // letter.
    EXPECT_EQ(initial_letter_row({"  Indented", "other"}, 1, "i"), 0u);
    EXPECT_EQ(initial_letter_row({}, std::nullopt, "a"), std::nullopt);
}

}  // namespace
