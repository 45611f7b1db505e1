/*
 * Checks the rules that decide which commands a palette lists and runs, and the sentences that
 * tell a user where they are in a list. No test here creates a window. Small tables are built in
 * memory, filtered under a MatchRule and compared as finished display lines, while lambdas record
 * what running a command does or says. Each test builds its own data, so their order does not
 * matter.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/command_palette_rules.h"
#include "shell/command_table.h"
#include "shell/where_am_i_text.h"

using namespace quilmo::shell;
using namespace quilmo::shell::testing;

namespace {

// A row written as the tables write it: aliases as a list of words or phrases.
CommandDefinition row(std::string name, std::string shortcut, std::vector<std::string> aliases) {
    CommandDefinition c;
    c.name = std::move(name);
    c.shortcut = std::move(shortcut);
    c.aliases = std::move(aliases);
    return c;
}

// Turns the matched row indices back into display text, so one comparison covers which rows
// matched, their order and their wording. Blank text would list the whole table here, because the
// last argument is fixed to true.
std::vector<std::string> listed_lines(const std::vector<CommandDefinition>& table, MatchRule rule,
                                      const std::string& typed) {
    std::vector<std::string> lines;
    for (size_t i : matching_commands(table, typed, rule, true))
        lines.push_back(command_line_text(table[i]));
    return lines;
}

// Each program's own examples run on its record in its line of the conformance
// suite; these are the rules themselves.
TEST(CommandPalette, BlankTextListsEveryCommandOrNoneAsTheRecordSays) {
    const std::vector<CommandDefinition> table = {row("Options", "Control+Comma", {}),
                                                  row("Close", "", {"exit"})};
    for (MatchRule rule : {MatchRule::AllWords, MatchRule::WholeText}) {
        // A tab among spaces is still blank, so both rows come back under either rule.
        EXPECT_EQ(matching_commands(table, " \t ", rule, true).size(), 2u);
        EXPECT_TRUE(matching_commands(table, "   ", rule, false).empty());
    }
}

TEST(CommandPalette, AllWordsTakesWordsInAnyOrderWholeTextOneUnbrokenPiece) {
    const std::vector<CommandDefinition> table = {
        row("Copy phone", "", {"phone", "telephone"}),
        row("Create email", "", {"mailto", "send email"}),
        row("Move favourite up", "Alt+U", {"favourite", "order"}),
    };
    // A typed word may be only part of a word: "fav" is found in "favourite".
    EXPECT_EQ(listed_lines(table, MatchRule::AllWords, "fav up"),
              (std::vector<std::string>{"Move favourite up, Alt+U"}));
    EXPECT_EQ(listed_lines(table, MatchRule::AllWords, "phone copy"),
              (std::vector<std::string>{"Copy phone"}));
    // The shortcut is searched as well; "alt+u" is in neither the name nor the aliases.
    EXPECT_EQ(listed_lines(table, MatchRule::AllWords, "alt+u"),
              (std::vector<std::string>{"Move favourite up, Alt+U"}));
    EXPECT_TRUE(listed_lines(table, MatchRule::WholeText, "phone copy").empty());
    // "email" ends the name and "mailto" is the first alias, so a match must not run from one into
    // the other.
    EXPECT_TRUE(listed_lines(table, MatchRule::WholeText, "email mailto").empty());
    // Blanks around the typed text and differences of case are ignored.
    EXPECT_EQ(listed_lines(table, MatchRule::WholeText, "  Copy Phone "),
              (std::vector<std::string>{"Copy phone"}));
}

TEST(CommandPalette, FoldingIsFullUnicodeFolding) {
    const std::vector<CommandDefinition> table = {row("Straßenkarte öffnen", "", {"Ärger"})};
    // The sharp s folds to two letters, so lowering case one character at a time would miss this
    // row.
    EXPECT_EQ(listed_lines(table, MatchRule::AllWords, "STRASSENKARTE").size(), 1u);
    EXPECT_EQ(listed_lines(table, MatchRule::WholeText, "ärger").size(), 1u);
    // WholeText keeps the typed text in one piece but does not need it to be the whole name; this
    // word is the name's second.
    EXPECT_EQ(listed_lines(table, MatchRule::WholeText, "ÖFFNEN").size(), 1u);
}

TEST(CommandPalette, TableRowsSplitTheirAliasesAndShowTheirShortcut) {
    // Here the aliases come as one string, split at runs of blanks. The leading space and the
    // trailing tab must not produce empty aliases.
    const CommandDefinition c = command("Sort Entries", "Control+Shift+S", {}, " sort  order\t");
    EXPECT_EQ(c.aliases, (std::vector<std::string>{"sort", "order"}));
    EXPECT_TRUE(command("Advanced Filter", "", {}, "").aliases.empty());
    EXPECT_EQ(command_line_text(c), "Sort Entries, Control+Shift+S");
    EXPECT_EQ(command_line_text(command("Advanced Filter", "", {}, "")), "Advanced Filter");
}

TEST(CommandPalette, ACommandThatCannotActSpeaksItsTextInsteadOfRunning) {
    bool player_open = false;
    int ran = 0;
    std::vector<std::string> said;
    CommandDefinition c = row("Player volume up", "Up Arrow", {});
    c.handler = [&] { ++ran; };
    // Captured by reference, so changing player_open below changes the answer without rebuilding
    // the command.
    c.enabled = [&] { return player_open; };
    c.disabled_text = "No player window is open.";
    auto say = [&](const std::string& text) { said.push_back(text); };
    run_command(c, say);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(said, (std::vector<std::string>{"No player window is open."}));
    player_open = true;
    run_command(c, say);
    EXPECT_EQ(ran, 1);
    // Still the one message from the refused run: a command that runs adds none of its own.
    EXPECT_EQ(said.size(), 1u);
}

TEST(WhereAmIText, ListSentencesAndCountedWords) {
    const ListState empty;
    const ListState unselected{3, std::nullopt, ""};
    // The index counts from zero, the spoken place from one: index 1 of 3 is said as "2 of 3".
    const ListState second{3, 1, "Jazz FM"};
    EXPECT_EQ(selected_list_message("Playlists", empty), "Playlists, no item selected.");
    EXPECT_EQ(selected_list_message("Radio stations", unselected),
              "Radio stations, no item selected.");
    EXPECT_EQ(selected_list_message("Radio stations", second), "Radio stations, Jazz FM, 2 of 3.");
    EXPECT_EQ(list_position_text(empty), "no selection, 0 items");
    EXPECT_EQ(list_position_text(ListState{1, std::nullopt, ""}), "no selection, 1 item");
    EXPECT_EQ(list_position_text(second), "Jazz FM, 2 of 3");
    // A stale selection past the end counts as none.
    EXPECT_EQ(list_position_text(ListState{2, 5, "gone"}), "no selection, 2 items");
    EXPECT_EQ(count_word(1, "condition"), "condition");
    // Only a count of one takes the singular, so zero is plural.
    EXPECT_EQ(count_word(0, "condition"), "conditions");
    EXPECT_EQ(count_word(2, "entry", "entries"), "entries");
    // Text of blanks alone gives way to the fallback; other text is kept, trimmed.
    EXPECT_EQ(text_or("  ", "blank"), "blank");
    EXPECT_EQ(text_or(" Books ", "blank"), "Books");
}

TEST(WhereAmIText, TemplatesFillKnownKeysAndKeepTheRest) {
    EXPECT_EQ(fill_template("{database} results{position}. Enter reads the record.",
                            {{"database", "Books"}, {"position", ", record 2 of 3"}}),
              "Books results, record 2 of 3. Enter reads the record.");
    // An unknown key stays with its braces, a repeated key is filled each time, and a lone opening
    // brace is left as it is.
    EXPECT_EQ(fill_template("{unknown} {a}{a} {", {{"a", "x"}}), "{unknown} xx {");
    // A value holding braces is not filled again.
    EXPECT_EQ(fill_template("{a}{b}", {{"a", "{b}"}, {"b", "y"}}), "{b}y");
}

}  // namespace
