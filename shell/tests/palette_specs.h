// The Command Centres of five programs as the kit's tests hold them: each
// program's rules and texts, and the rows of its table the tests need. The
// programs keep their own records in their folders; these stand in for them.
#pragma once

#include <string>
#include <vector>

#include "shell/command_palette_rules.h"
#include "shell/command_table.h"
#include "shell/help_text.h"

namespace quilmo::shell::testing {

// Builds the sample data that the tests share: a complete spec for each of five palettes, and a
// table of command rows to go with each. A palette function starts from the common texts built
// here, overrides what differs through references into its own spec, and returns that spec by
// value. The row functions likewise build a new vector on every call, so a test may change what it
// receives without disturbing another. Nothing in the code ties a palette to its rows, so a test
// must pair them itself; four pairs share a name prefix, while the launch menu palette goes with
// the main menu rows.
inline PaletteTexts common_palette_texts() {
    PaletteTexts t;
    t.title = "Quilmo Command Centre";
    // In wxWidgets labels the ampersand marks the access key. The names hold the same words
    // without it, so a palette that drops the ampersand from a label has no need to touch the
    // name.
    t.field_label = "&Command";
    t.field_name = "Command";
    t.list_label = "&Matching commands";
    t.list_name = "Matching commands";
    t.ok_label = "&OK";
    t.ok_name = "OK";
    t.cancel_label = "&Cancel";
    t.cancel_name = "Cancel";
    return t;
}

// Keeps the common OK and Cancel labels with their access keys, but replaces the field and list
// labels with plain ones.
inline CommandCentreSpec media_centre_palette() {
    CommandCentreSpec s;
    // The values are matched to members by position, here and in the layout and speech lists. Two
    // neighbouring booleans or numbers swapped by mistake would still compile, so check the order
    // against the struct before editing.
    s.rules = {MatchRule::AllWords, true, false, FieldEnterRule::SelectedRow, false, false};
    // The assignment yields s.texts itself, so t is a reference into the spec and later writes
    // through t, and through w below, land in what is returned. With plain auto they would change
    // a copy and be lost.
    auto& t = s.texts = common_palette_texts();
    t.field_label = "Command";
    t.list_label = "Matching commands";
    t.nothing_to_run = "No command selected.";
    auto& w = t.where_am_i;
    // The words in braces are placeholders. With "add" typed and 3 matches, this pattern gives
    // "Quilmo Command Centre, Command, add, 3 matching commands."
    w.field_typed = "Quilmo Command Centre, Command, {text}, {count} matching commands.";
    w.field_blank = "Quilmo Command Centre, Command, {count} commands.";
    w.list_selected = "Quilmo Command Centre, Matching commands, {name}, {position} of {count}.";
    w.list_unselected = "Quilmo Command Centre, Matching commands, no command selected.";
    // This takes the text just set above, so it must stay after that line; moved before it,
    // list_empty would get the earlier value.
    w.list_empty = w.list_unselected;
    w.other = "Quilmo Command Centre, {control}.";
    w.unnamed_control = "dialog";
    // This palette turns on the generic help and supplies one purpose text for it, where the other
    // four write help texts for separate controls.
    t.help.generic = true;
    t.help.generic_purpose =
        help_lines({"Type a command name or related word.", "", "Tab moves to Matching commands.",
                    "Enter runs the selected command.", "Escape closes this window."});
    s.layout = {560, 420, 8, false, 0, -1, -1};
    s.speech = {false, false};
    return s;
}

inline CommandCentreSpec database_manager_palette() {
    CommandCentreSpec s;
    // Typed text and Enter go by the first match here, not the selected row. The help for the edit
    // field below tells the user the same, so the rule and that text must change together.
    s.rules = {MatchRule::AllWords, true, false, FieldEnterRule::FirstWhenTyped, true, false};
    auto& t = s.texts = common_palette_texts();
    t.field_label = "Command";
    t.list_label = "Matching commands";
    t.ok_label = "OK";
    t.cancel_label = "Cancel";
    t.nothing_to_run = "No matching commands";
    auto& w = t.where_am_i;
    // The noun is a placeholder too, so its form can vary with the count, unlike the fixed
    // "commands" in the media centre texts.
    w.field_typed = "Quilmo Command Centre, Command, {text}, {count} matching {commands}";
    w.field_blank = "Quilmo Command Centre, Command, {count} matching {commands}";
    w.list_selected = "Quilmo Command Centre, Matching commands, {name}, {position} of {count}";
    w.list_empty = "Quilmo Command Centre, Matching commands, no matches";
    // The copy runs the other way round from the media centre's: the text for an empty list is
    // written first and then reused when no row is selected.
    w.list_unselected = w.list_empty;
    auto& h = t.help;
    // Commas separate the entries, and the empty one stands between heading and body. The literals
    // after it have no commas between them, so they join into one entry; each needs its trailing
    // space or two words would run together.
    h.list = help_lines({"Quilmo Command Centre, Matching commands list.", "",
                         "Use Up Arrow and Down Arrow to move through the matching commands. "
                         "Press Enter or Numpad Enter to run the selected command. Type in the "
                         "Command edit field to narrow the list. Press Escape to close."});
    h.ok = help_lines(
        {"OK button.", "", "Tab to OK and press Enter or Space to run the selected command."});
    h.cancel = help_lines({"Cancel button.", "",
                           "Tab to Cancel and press Enter or Space to close the Command Centre."});
    // The edit field's help goes into h.other, since this palette sets no h.field.
    h.other = help_lines({"Quilmo Command Centre, Command edit field.", "",
                          "Type part of a command name, shortcut, or related word. Press Enter to "
                          "run the first matching command. Press Tab to move to the list, then "
                          "Up Arrow and Down Arrow to choose. Press Escape to close."});
    s.layout = {520, 420, 5, false, 0, -1, -1};
    s.speech = {false, false};
    return s;
}

inline CommandCentreSpec cuts_palette() {
    CommandCentreSpec s;
    s.rules = {MatchRule::AllWords, true, false, FieldEnterRule::SelectedRow, true, false};
    auto& t = s.texts = common_palette_texts();
    t.nothing_to_run = "No matching commands";
    auto& w = t.where_am_i;
    w.field_typed = "Quilmo Command Centre, Command, {text}, {count} matching {commands}";
    w.field_blank = "Quilmo Command Centre, Command, blank, {count} matching {commands}";
    // Uses {line} where the other palettes use {name}, so a test that expects only the command's
    // name here would be checking the wrong pattern.
    w.list_selected = "Quilmo Command Centre, Matching commands, {line}, {position} of {count}";
    w.list_unselected = "Quilmo Command Centre, Matching commands, no selection, {count} {items}";
    // One pattern serves both cases, and the count tells them apart: with no matches it is 0.
    w.list_empty = w.list_unselected;
    // Only the list and the catch-all text are set, and the catch-all describes the Command field.
    auto& h = t.help;
    h.list =
        "Use Up Arrow and Down Arrow to move through the matching commands. Press Enter or Numpad "
        "Enter to run the selected command. Press Shift+Tab to return to the Command field. Press "
        "Escape to close.";
    h.other =
        "Type part of a command name, shortcut or related word. Press Tab to move to the Matching "
        "commands list. If this field is blank, the Matching commands list shows all available "
        "commands. Press Escape to close.";
    s.layout = {520, 360, 8, false, 0, -1, -1};
    s.speech = {true, false};
    return s;
}

// The odd one out among the five: it alone uses whole-text matching and the only-match Enter rule,
// and it alone sets no nothing_to_run text.
inline CommandCentreSpec connect_palette() {
    CommandCentreSpec s;
    s.rules = {MatchRule::WholeText, false, true, FieldEnterRule::OnlyMatch, false, true};
    auto& t = s.texts = common_palette_texts();
    // Only Cancel loses its ampersand; the field, list and OK labels keep the common ones.
    t.cancel_label = "Cancel";
    auto& w = t.where_am_i;
    w.field_typed = "Quilmo Command Centre, Command, {text}, {count} matching commands.";
    w.field_blank = "Quilmo Command Centre, Command, blank, {count} matching commands.";
    w.list_selected = "Quilmo Command Centre, Matching commands, {name}, {position} of {count}.";
    w.list_unselected = "Quilmo Command Centre, Matching commands, {count} available.";
    // An empty list has its own wording here, while the other four palettes use one text for both
    // an empty list and a list without a selection.
    w.list_empty = "Quilmo Command Centre, Matching commands, no matches.";
    w.button = "Quilmo Command Centre, {control}.";
    w.other = "Quilmo Command Centre.";
    auto& h = t.help;
    // The field has its own help here, so h.other is left for the window as a whole.
    h.field =
        "This is the Command field. Type part of a command name, shortcut or keyword. Press Tab "
        "from a blank field to review all commands.";
    h.list =
        "This is the Matching commands list. Press Enter or Numpad Enter to run the selected "
        "command. Press Shift+Tab to return to the Command field.";
    h.ok =
        "Press Enter or Space to run the selected command. If no command is selected, return to "
        "the Matching commands list first.";
    h.cancel = "Press Enter or Space to close Quilmo Command Centre without running a command.";
    h.other = "This is Quilmo Command Centre. Type in the Command field to find a command.";
    // The first two values are 0 and the last three are positive; the other palettes give a real
    // pair first and end in 0, -1, -1.
    s.layout = {0, 0, 12, true, 8, 460, 220};
    s.speech = {false, false};
    return s;
}

inline CommandCentreSpec launch_menu_palette() {
    CommandCentreSpec s;
    // The same rule values as the cuts palette, so differences between these two in a test come
    // from texts, layout or speech.
    s.rules = {MatchRule::AllWords, true, false, FieldEnterRule::SelectedRow, true, false};
    auto& t = s.texts = common_palette_texts();
    t.ok_label = "OK";
    t.cancel_label = "Cancel";
    t.nothing_to_run = "No command selected";
    // Only this palette sets a text for cancelling.
    t.cancelled = "Command Centre cancelled";
    auto& w = t.where_am_i;
    w.field_typed = "Quilmo Command Centre, Command, {text}, {count} matching {commands}";
    w.field_blank = "Quilmo Command Centre, Command, blank, {count} matching {commands}";
    w.list_selected = "Quilmo Command Centre, Matching commands, {name}, {position} of {count}";
    w.list_unselected = "Quilmo Command Centre, Matching commands, {count} commands";
    w.list_empty = w.list_unselected;
    auto& h = t.help;
    h.list =
        "Matching commands lists the commands matching what you typed. Use Up Arrow and Down "
        "Arrow to move through the list. Press Enter or Num Pad Enter to run the selected "
        "command. Press Escape to leave the Command Centre without running a command.";
    h.other =
        "Command is an edit field for finding Main Menu commands. Type part of a command name, "
        "then press Tab to move to Matching commands. The list narrows as you type. Press Escape "
        "to leave the Command Centre without running a command.";
    s.layout = {520, 420, 10, false, 0, -1, -1};
    // Both speech flags are on only here; the cuts palette has just the first, and the other three
    // have neither.
    s.speech = {true, true};
    return s;
}

/// A row written as the tables write it: aliases as a list of words or phrases.
inline CommandDefinition row(std::string name, std::string shortcut,
                             std::vector<std::string> aliases) {
    // Members not assigned below keep the defaults of CommandDefinition. The arguments arrive by
    // value and are moved in, so the temporaries made from the literals are not copied again here.
    CommandDefinition c;
    c.name = std::move(name);
    c.shortcut = std::move(shortcut);
    c.aliases = std::move(aliases);
    return c;
}

// Neither names nor shortcuts are unique: "Player play or pause" stands in three rows, and Alt+P
// in five. A test should not look up a row by either alone. The alias "winamp" is in just one of
// those three, which lets a query tell it apart. Aliases hold both "favorite" and "favourite",
// though the names use only the second spelling.
inline std::vector<CommandDefinition> media_centre_rows() {
    return {
        row("Options", "Control+Comma", {"settings", "preferences"}),
        row("Add favourite or add files", "Alt+A", {"favorite", "favourite", "add"}),
        row("Add preset", "Alt+P", {"radio", "preset"}),
        row("View favourites", "Alt+V", {"favorite", "favourite"}),
        row("Move favourite up", "Alt+U", {"favorite", "favourite", "order"}),
        row("Move favourite down", "Alt+D", {"favorite", "favourite", "order"}),
        row("Play podcast episode", "Alt+P", {"podcast", "episode"}),
        row("Playlist list", "Alt+P", {"playlists"}),
        row("Move track up", "Alt+U", {"playlist", "order"}),
        row("Play track", "Alt+P", {"audio", "playlist"}),
        row("Player play or pause", "Control+Space", {"player", "pause", "resume"}),
        row("Player play or pause", "C", {"player", "winamp", "pause", "resume"}),
        row("Player play or pause", "Alt+P", {"player", "pause", "resume"}),
        row("Player volume up", "Up Arrow", {"player", "volume", "louder"}),
        row("Player elapsed time", "Alt+Shift+T", {"player", "time"}),
        row("Queue Manager", "Control+Shift+Q", {"player", "queue", "queued"}),
        row("Player options", "Control+Comma", {"player", "settings"}),
        row("Global Play or pause", "Ctrl+Alt+Win+P", {"global", "player", "pause", "resume"}),
        row("Global Stop", "Ctrl+Alt+Win+S", {"global", "player"}),
    };
}

// These rows go through command(), with an empty third argument and the aliases as one run of
// words instead of a list. Order matters to tests that run the first match: "Export Database" is
// also the start of "Export Database Template", so the shorter name must come first for Enter to
// reach it.
inline std::vector<CommandDefinition> database_manager_rows() {
    return {
        command("Add Entry", "Control+N", {}, "new record new item add record create entry"),
        command("Read Record", "Enter", {}, "open view details read item read entry"),
        command("Edit Record", "Alt+E", {}, "edit entry update record change record"),
        command("Delete Entry", "Delete", {}, "remove entry delete record"),
        command("Move Entry Up", "Alt+U", {}, "move record up reorder earlier"),
        command("Move Entry Down", "Alt+D", {}, "move record down reorder later"),
        command("Search", "Control+F", {}, "find filter lookup"),
        command("Choose Database", "Control+D", {},
                "open database switch database select database"),
        command("Manage Databases", "Control+M", {}, "database manager fields change fields"),
        command("Sort Entries", "Control+Shift+S", {}, "sort order arrange"),
        command("Options", "Control+Comma", {}, "settings preferences data location"),
        command("Tools", "Alt+T", {}, "tools menu actions"),
        command("Advanced Filter", "", {}, "filter advanced criteria conditions genre rating"),
        command("Lookup Book Information", "", {},
                "book lookup reading list synopsis author title publication"),
        command("Add Sample Databases", "", {},
                "samples examples starter databases contacts books appointments notes"),
        command("Export Database", "", {}, "export csv text save copy spreadsheet"),
        command("Export Database Template", "", {},
                "export template structure fields trainer share"),
        command("Import Database Template", "", {},
                "import template structure fields trainer create database"),
        command("Where Am I", "Control+Shift+I", {}, "help location current screen orientation"),
    };
}

inline std::vector<CommandDefinition> cuts_rows() {
    return {
        row("New Item", "Control+N", {"add", "create", "shortcut", "cut", "bookmark", "save"}),
        row("Options", "Control+Comma", {"settings", "preferences", "configure"}),
        row("Where Am I", "Control+Shift+I", {"context", "location", "orientation"}),
        row("Open", "Enter", {"launch", "run", "go", "browser", "web", "file", "folder"}),
        row("Open Location", "Control+O", {"containing folder", "location", "explorer"}),
        row("Search Everywhere", "Control+Shift+F", {"find all", "global search", "search all"}),
        row("Edit", "", {"change", "modify", "target", "category"}),
        row("Close", "", {"exit", "dismiss"}),
    };
}

// A shortcut is not always a key combination: "Enter on contact list" is a description. For the
// only-match rule, "custom field" occurs in two rows, while "custom fields" occurs only in the
// managing one.
inline std::vector<CommandDefinition> connect_rows() {
    return {
        row("New contact", "Ctrl+N", {"add contact", "create contact", "new item"}),
        row("View contact", "Enter on contact list",
            {"open contact", "show contact", "review contact"}),
        row("Create email", "", {"email contact", "mailto", "message contact", "send email"}),
        row("Add custom field", "Ctrl+Shift+A", {"new field", "create field", "custom field"}),
        row("Manage custom fields", "Ctrl+Shift+M", {"custom fields", "contact fields", "fields"}),
        row("Copy email", "", {"email", "mail"}),
        row("Copy phone", "", {"phone", "telephone", "mobile"}),
        row("Where Am I", "Ctrl+Shift+I", {"location", "context", "orientation"}),
        row("Close", "Alt+F4", {"exit", "quit"}),
    };
}

// Short queries can overlap inside words: "up" is an alias of Move Up but also part of "startup"
// under Options, and "start" occurs in both Launch and Options. Changing an alias can therefore
// alter the match counts of unrelated queries.
inline std::vector<CommandDefinition> main_menu_rows() {
    return {
        row("Launch", "Enter", {"open", "run", "start"}),
        row("Remove", "Delete", {"delete", "remove shortcut"}),
        row("Reinstate All Main Menu shortcuts provided by Quilmo", "",
            {"default shortcuts", "reinstate", "restore", "quilmo shortcuts"}),
        row("Move Up", "Alt+U", {"reorder", "up"}),
        row("Move Down", "Alt+D", {"reorder", "down"}),
        row("Sort Alphabetically", "Control+Shift+S", {"alphabetical", "sort", "order", "a to z"}),
        row("Options", "Control+Comma",
            {"settings", "data location", "startup", "start automatically"}),
        row("Close", "Escape", {"exit", "quit"}),
    };
}

}  // namespace quilmo::shell::testing
