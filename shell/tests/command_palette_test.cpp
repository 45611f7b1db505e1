#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/command_palette_rules.h"
#include "shell/command_table.h"
#include "shell/tests/palette_specs.h"
#include "shell/where_am_i_text.h"

using namespace quilmo::shell;
using namespace quilmo::shell::testing;

namespace {

std::vector<std::string> listed_lines(const std::vector<CommandDefinition>& table,
                                      const CommandCentreSpec& spec, const std::string& typed) {
    std::vector<std::string> lines;
    for (size_t row : matching_commands(table, typed, spec.rules.match, spec.rules.blank_lists_all))
        lines.push_back(command_line_text(table[row]));
    return lines;
}

struct MatchCase {
    const char* program;
    CommandCentreSpec spec;
    std::vector<CommandDefinition> table;
    std::string typed;
    std::vector<std::string> expected;  // list lines, in order
};

TEST(CommandPalette, EachProgramsRuleKeepsTheRowsItsOwnExamplesName) {
    const std::vector<MatchCase> cases = {
        {"media",
         media_centre_palette(),
         media_centre_rows(),
         "fav up",
         {"Move favourite up, Alt+U"}},
        {"media",
         media_centre_palette(),
         media_centre_rows(),
         "alt+p",
         {"Add preset, Alt+P", "Play podcast episode, Alt+P", "Playlist list, Alt+P",
          "Play track, Alt+P", "Player play or pause, Alt+P"}},
        {"media",
         media_centre_palette(),
         media_centre_rows(),
         "control+comma",
         {"Options, Control+Comma", "Player options, Control+Comma"}},
        {"media",
         media_centre_palette(),
         media_centre_rows(),
         "global",
         {"Global Play or pause, Ctrl+Alt+Win+P", "Global Stop, Ctrl+Alt+Win+S"}},
        {"media",
         media_centre_palette(),
         media_centre_rows(),
         "winamp",
         {"Player play or pause, C"}},
        {"database",
         database_manager_palette(),
         database_manager_rows(),
         "record delete",
         {"Delete Entry, Delete"}},
        {"database",
         database_manager_palette(),
         database_manager_rows(),
         "comma",
         {"Options, Control+Comma"}},
        {"database",
         database_manager_palette(),
         database_manager_rows(),
         "CONTROL+SHIFT",
         {"Sort Entries, Control+Shift+S", "Where Am I, Control+Shift+I"}},
        {"database", database_manager_palette(), database_manager_rows(), "zzz", {}},
        {"cuts", cuts_palette(), cuts_rows(), "open loc", {"Open Location, Control+O"}},
        {"cuts", cuts_palette(), cuts_rows(), "LOC OPEN", {"Open Location, Control+O"}},
        {"cuts", cuts_palette(), cuts_rows(), "nothing like it", {}},
        {"connect",
         connect_palette(),
         connect_rows(),
         "ctrl+shift",
         {"Add custom field, Ctrl+Shift+A", "Manage custom fields, Ctrl+Shift+M",
          "Where Am I, Ctrl+Shift+I"}},
        {"connect", connect_palette(), connect_rows(), "mailto", {"Create email"}},
        {"connect", connect_palette(), connect_rows(), "  Copy Phone ", {"Copy phone"}},
        // One unbroken piece: the words in another order, or split between the name and
        // a keyword, find nothing.
        {"connect", connect_palette(), connect_rows(), "phone copy", {}},
        {"connect", connect_palette(), connect_rows(), "email mailto", {}},
        {"main menu", launch_menu_palette(), main_menu_rows(), "down move", {"Move Down, Alt+D"}},
        {"main menu",
         launch_menu_palette(),
         main_menu_rows(),
         "z",
         {"Sort Alphabetically, Control+Shift+S"}},
        {"main menu", launch_menu_palette(), main_menu_rows(), "QUIT", {"Close, Escape"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(listed_lines(c.table, c.spec, c.typed), c.expected)
            << c.program << ": " << c.typed;
}

TEST(CommandPalette, BlankTextListsEveryCommandExceptWhereTheProgramStartsEmpty) {
    for (const auto& spec : {media_centre_palette(), database_manager_palette(), cuts_palette(),
                             launch_menu_palette()}) {
        EXPECT_EQ(matching_commands(database_manager_rows(), " \t ", spec.rules.match,
                                    spec.rules.blank_lists_all)
                      .size(),
                  19u);
    }
    EXPECT_TRUE(matching_commands(connect_rows(), "   ", connect_palette().rules.match,
                                  connect_palette().rules.blank_lists_all)
                    .empty());
}

TEST(CommandPalette, FoldingIsFullUnicodeFolding) {
    const std::vector<CommandDefinition> table = {row("Straßenkarte öffnen", "", {"Ärger"})};
    EXPECT_EQ(listed_lines(table, cuts_palette(), "STRASSENKARTE").size(), 1u);
    EXPECT_EQ(listed_lines(table, connect_palette(), "ärger").size(), 1u);
    EXPECT_EQ(listed_lines(table, connect_palette(), "ÖFFNEN").size(), 1u);
}

TEST(CommandPalette, TableRowsSplitTheirAliasesAndShowTheirShortcut) {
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
    c.enabled = [&] { return player_open; };
    c.disabled_text = "No player window is open.";
    auto say = [&](const std::string& text) { said.push_back(text); };
    run_command(c, say);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(said, (std::vector<std::string>{"No player window is open."}));
    player_open = true;
    run_command(c, say);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(said.size(), 1u);
}

struct EnterCase {
    const char* program;
    PaletteRules rules;
    EnterSource source;
    std::string field;
    size_t listed;
    std::optional<size_t> selected;
    EnterChoice::Kind kind;
    size_t row;
};

TEST(CommandPalette, EnterTakesWhatEachProgramsRuleSays) {
    const auto media = media_centre_palette().rules;
    const auto db = database_manager_palette().rules;
    const auto cuts = cuts_palette().rules;
    const auto connect = connect_palette().rules;
    const auto menu = launch_menu_palette().rules;
    const auto field = EnterSource::Field;
    const auto list = EnterSource::List;
    const auto run = EnterChoice::Run;
    const auto none = EnterChoice::NothingToRun;
    const auto ignore = EnterChoice::Ignore;
    const std::vector<EnterCase> cases = {
        {"media: field takes the selected row", media, field, "play", 5, 2, run, 2},
        {"media: no selection", media, field, "play", 5, std::nullopt, none, 0},
        {"media: nothing kept", media, field, "zzz", 0, std::nullopt, none, 0},
        {"media: selection beyond the kept rows", media, list, "", 2, 4, none, 0},
        {"db: blank field runs the selected first row", db, field, "", 19, 0, run, 0},
        {"db: typed text runs the first row, not the selection", db, field, "entry", 4, 3, run, 0},
        {"db: the list runs its selection", db, list, "entry", 4, 3, run, 3},
        {"db: no selection takes row 0", db, list, "entry", 4, std::nullopt, run, 0},
        {"db: nothing listed", db, field, "zzz", 0, std::nullopt, none, 0},
        {"cuts: field takes the selection", cuts, field, "open", 2, 1, run, 1},
        {"cuts: or the first row", cuts, field, "open", 2, std::nullopt, run, 0},
        {"cuts: empty list", cuts, field, "nothing", 0, std::nullopt, none, 0},
        {"connect: one match runs", connect, field, "mailto", 1, 0, run, 0},
        {"connect: two matches do nothing", connect, field, "contact", 2, 0, ignore, 0},
        {"connect: no match does nothing", connect, field, "zzz", 0, std::nullopt, ignore, 0},
        {"connect: the list runs its selection", connect, list, "contact", 2, 1, run, 1},
        {"connect: the list without selection", connect, list, "contact", 2, std::nullopt, none, 0},
        {"main menu: field takes the selection", menu, field, "move", 2, 1, run, 1},
        {"main menu: nothing listed", menu, field, "zzz", 0, std::nullopt, none, 0},
    };
    for (const auto& c : cases) {
        const EnterChoice got = choose_on_enter(c.rules, c.source, c.field, c.listed, c.selected);
        EXPECT_EQ(got.kind, c.kind) << c.program;
        if (got.kind == EnterChoice::Run) {
            EXPECT_EQ(got.row, c.row) << c.program;
        }
    }
}

struct WhereCase {
    const char* program;
    PaletteWhereAmITexts texts;
    PaletteState state;
    std::string expected;
};

PaletteState focus_state(PaletteFocus focus, std::string text, size_t listed,
                         std::optional<size_t> selected = std::nullopt, std::string name = "",
                         std::string line = "", std::string control = "") {
    PaletteState s;
    s.focus = focus;
    s.field_text = std::move(text);
    s.listed = listed;
    s.selected = selected;
    s.selected_name = std::move(name);
    s.selected_line = std::move(line);
    s.control_name = std::move(control);
    return s;
}

TEST(CommandPalette, WhereAmISaysEachProgramsSentenceForTheFocus) {
    const auto media = media_centre_palette().texts.where_am_i;
    const auto db = database_manager_palette().texts.where_am_i;
    const auto cuts = cuts_palette().texts.where_am_i;
    const auto connect = connect_palette().texts.where_am_i;
    const auto menu = launch_menu_palette().texts.where_am_i;
    using F = PaletteFocus;
    const std::vector<WhereCase> cases = {
        {"media", media, focus_state(F::Field, " fav up ", 1),
         "Quilmo Command Centre, Command, fav up, 1 matching commands."},
        {"media", media, focus_state(F::Field, "", 135),
         "Quilmo Command Centre, Command, 135 commands."},
        {"media", media, focus_state(F::List, "", 5, 1, "Play podcast episode"),
         "Quilmo Command Centre, Matching commands, Play podcast episode, 2 of 5."},
        {"media", media, focus_state(F::List, "zzz", 0),
         "Quilmo Command Centre, Matching commands, no command selected."},
        {"media", media, focus_state(F::Button, "", 5, 0, "", "", "OK"),
         "Quilmo Command Centre, OK."},
        {"media", media, focus_state(F::Other, "", 5), "Quilmo Command Centre, dialog."},
        {"db", db, focus_state(F::Field, "zzz", 0),
         "Quilmo Command Centre, Command, zzz, 0 matching commands"},
        {"db", db, focus_state(F::Field, "record delete", 1),
         "Quilmo Command Centre, Command, record delete, 1 matching command"},
        {"db", db, focus_state(F::Button, "", 19),
         "Quilmo Command Centre, Command, 19 matching commands"},
        {"db", db, focus_state(F::List, "", 19, 0, "Add Entry"),
         "Quilmo Command Centre, Matching commands, Add Entry, 1 of 19"},
        {"db", db, focus_state(F::List, "zzz", 0),
         "Quilmo Command Centre, Matching commands, no matches"},
        {"cuts", cuts,
         focus_state(F::List, "open", 2, 1, "Open Location", "Open Location, Control+O"),
         "Quilmo Command Centre, Matching commands, Open Location, Control+O, 2 of 2"},
        {"cuts", cuts, focus_state(F::List, "x", 1),
         "Quilmo Command Centre, Matching commands, no selection, 1 item"},
        {"cuts", cuts, focus_state(F::Field, "", 21),
         "Quilmo Command Centre, Command, blank, 21 matching commands"},
        {"cuts", cuts, focus_state(F::Button, "open loc", 1, 0, "", "", "Cancel"),
         "Quilmo Command Centre, Command, open loc, 1 matching command"},
        {"connect", connect, focus_state(F::Field, "", 0),
         "Quilmo Command Centre, Command, blank, 0 matching commands."},
        {"connect", connect, focus_state(F::Field, "mailto", 1),
         "Quilmo Command Centre, Command, mailto, 1 matching commands."},
        {"connect", connect, focus_state(F::List, "", 0),
         "Quilmo Command Centre, Matching commands, no matches."},
        {"connect", connect, focus_state(F::List, "copy", 2),
         "Quilmo Command Centre, Matching commands, 2 available."},
        {"connect", connect, focus_state(F::List, "copy", 2, 1, "Copy phone"),
         "Quilmo Command Centre, Matching commands, Copy phone, 2 of 2."},
        {"connect", connect, focus_state(F::Button, "", 0, std::nullopt, "", "", "Cancel"),
         "Quilmo Command Centre, Cancel."},
        {"connect", connect, focus_state(F::Other, "", 0), "Quilmo Command Centre."},
        {"main menu", menu, focus_state(F::Field, "down move", 1),
         "Quilmo Command Centre, Command, down move, 1 matching command"},
        {"main menu", menu, focus_state(F::Field, "", 14),
         "Quilmo Command Centre, Command, blank, 14 matching commands"},
        {"main menu", menu, focus_state(F::List, "zzz", 0),
         "Quilmo Command Centre, Matching commands, 0 commands"},
        {"main menu", menu, focus_state(F::List, "", 14, 13, "Close"),
         "Quilmo Command Centre, Matching commands, Close, 14 of 14"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(palette_where_am_i(c.texts, c.state), c.expected) << c.program;
}

TEST(WhereAmIText, ListSentencesAndCountedWords) {
    const ListState empty;
    const ListState unselected{3, std::nullopt, ""};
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
    EXPECT_EQ(count_word(0, "condition"), "conditions");
    EXPECT_EQ(count_word(2, "entry", "entries"), "entries");
    EXPECT_EQ(text_or("  ", "blank"), "blank");
    EXPECT_EQ(text_or(" Books ", "blank"), "Books");
}

TEST(WhereAmIText, TemplatesFillKnownKeysAndKeepTheRest) {
    EXPECT_EQ(fill_template("{database} results{position}. Enter reads the record.",
                            {{"database", "Books"}, {"position", ", record 2 of 3"}}),
              "Books results, record 2 of 3. Enter reads the record.");
    EXPECT_EQ(fill_template("{unknown} {a}{a} {", {{"a", "x"}}), "{unknown} xx {");
    // A value holding braces is not filled again.
    EXPECT_EQ(fill_template("{a}{b}", {{"a", "{b}"}, {"b", "y"}}), "{b}y");
}

}  // namespace
