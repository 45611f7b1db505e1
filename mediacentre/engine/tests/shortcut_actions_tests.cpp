/*
 * Checks the shortcut table, the text form of a shortcut and the stored settings built from both.
 * Shortcut text goes through parse_hotkey to a modifier mask and a neutral key, and from there to
 * canonical text, an X key combination or a toolkit accelerator. The settings tests work on a JSON
 * object that the calls change in place: its "shortcuts" map holds an entry per visible action,
 * and "global_hotkeys" mirrors the global rows under their older names. Repairs depend on the file
 * version and on flags kept in that same object, so what a call does depends on what earlier calls
 * left there.
 */
#include <gtest/gtest.h>

#include <set>

#include <nlohmann/json.hpp>

#include "mediacentre/engine/shortcut_actions.h"

namespace quilmo::media {
namespace {

using json = nlohmann::ordered_json;

// Positions matter here: rows 0 to 77 come first, then nine percent rows at 78 to 86, then 26
// global rows at 87 to 112, which makes 113. Adding or moving a row shifts the indexes below it,
// so these numbers must be changed with the table.
TEST(ShortcutTable, RowsAndGeneratedRows) {
    const auto& table = shortcut_action_table();
    ASSERT_EQ(table.size(), 113u);
    std::set<std::string> keys;
    // insert().second is false when the key is already in the set, so a repeated key is reported
    // by name.
    for (const auto& a : table) EXPECT_TRUE(keys.insert(a.key).second) << "duplicate " << a.key;

    EXPECT_EQ(table[0].key, "task_radio");
    EXPECT_EQ(table[77].key, "player_increase_skip_amount");
    EXPECT_EQ(table[78].key, "player_10_percent");
    EXPECT_EQ(table[78].name, "Player 10 percent");
    EXPECT_EQ(table[78].default_shortcut, "1");
    // The percent rows count up with the digit keys: row 78 + i moves to (i + 1) * 10 percent on
    // key i + 1, so row 86 (i = 8) is 90 percent on "9".
    EXPECT_EQ(table[86].default_shortcut, "9");
    EXPECT_EQ(table[86].description, "Moves to 90 percent through the current seekable item.");
    EXPECT_EQ(table[87].key, "global_play_pause");
    EXPECT_EQ(table[87].legacy_global_key, "play_pause");
    EXPECT_EQ(table[87].scope, "global");
    EXPECT_TRUE(table[87].default_global);
    EXPECT_EQ(table[112].key, "global_delete_bookmark");
    EXPECT_FALSE(table[112].default_global);
    EXPECT_EQ(
        table[112].description,
        "Runs delete bookmark from anywhere on the desktop while Quilmo Media Centre is running.");
    EXPECT_EQ(table[13].command_id, "ID_STOP");
    EXPECT_EQ(table[64].command_id, "");  // player_volume_up: handled by the player's own keys

    // Rows before the generated global ones must not start as desktop-wide hotkeys; of the global
    // rows some do (87) and some do not (112).
    for (std::size_t i = 0; i < 87; ++i) EXPECT_FALSE(table[i].default_global) << table[i].key;
    for (const auto& a : table) EXPECT_FALSE(a.description.empty()) << a.key;
}

// The visible list is the table less task_cd_import, hence 112 against 113. Lookup by key gives a
// null pointer for the hidden row, so callers must check the result.
TEST(ShortcutTable, VisibleRowsAreSortedByNameWithoutTheHiddenTask) {
    const auto& visible = shortcut_actions();
    ASSERT_EQ(visible.size(), 112u);
    EXPECT_EQ(shortcut_action_by_key("task_cd_import"), nullptr);
    ASSERT_NE(shortcut_action_by_key("recent_stations"), nullptr);
    ASSERT_NE(shortcut_action_by_key("song_history"), nullptr);
    // The cast to unsigned char is needed because tolower is undefined for negative char values.
    auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    for (std::size_t i = 1; i < visible.size(); ++i)
        EXPECT_LE(lower(visible[i - 1].name), lower(visible[i].name)) << visible[i].name;

    // ordered_json keeps insertion order, so the first key shows that the defaults are built in
    // the order of the visible list; a plain json object would sort its keys instead.
    const json defaults = default_shortcut_settings();
    ASSERT_EQ(defaults.size(), 112u);
    EXPECT_EQ(defaults.begin().key(), visible.front().key);
    EXPECT_EQ(defaults["global_stop"], json({{"shortcut", "Ctrl+Alt+Win+S"}, {"global", true}}));
    EXPECT_EQ(defaults["options"], json({{"shortcut", "Ctrl+,"}, {"global", false}}));
}

// Each default must survive normalisation unchanged, since settings are compared as text: a
// default written in another form would no longer equal its own stored entry.
TEST(ShortcutText, EveryDefaultShortcutIsCanonical) {
    int with_shortcut = 0;
    for (const auto& a : shortcut_action_table()) {
        if (a.default_shortcut.empty()) continue;
        ++with_shortcut;
        EXPECT_TRUE(parse_hotkey(a.default_shortcut).has_value()) << a.key;
        EXPECT_EQ(normalize_shortcut_text(a.default_shortcut), a.default_shortcut) << a.key;
    }
    // Keeps the loop from passing on nothing, as it skips rows with an empty shortcut.
    EXPECT_GT(with_shortcut, 90);
    for (const auto& g : global_hotkey_actions())
        if (!g.default_shortcut.empty()) {
            EXPECT_EQ(normalize_shortcut_text(g.default_shortcut), g.default_shortcut);
        }
}

// Both '+' and '-' separate parts, blanks around a part are dropped, a repeated modifier counts
// once, and modifiers come out in a fixed order whatever the input order. An empty result means
// the text was refused: no key, an unknown part, a function key outside F1 to F24, or a key that
// is itself a separator. The last case is a two-byte UTF-8 letter, which is not a single ASCII
// character.
TEST(ShortcutText, Normalisation) {
    struct Case {
        const char* text;
        const char* canonical;
    };
    const Case cases[] = {
        {"ctrl-alt-win-p", "Ctrl+Alt+Win+P"},
        {"Control+Alt+Windows+P", "Ctrl+Alt+Win+P"},
        {" Control + Alt + Windows + P ", "Ctrl+Alt+Win+P"},
        {"Win+Alt+Ctrl+p", "Ctrl+Alt+Win+P"},
        {"shift+ctrl+shift+a", "Ctrl+Shift+A"},
        {"Ctrl+Page Down", "Ctrl+PageDown"},
        {"ctrl+pagedown", "Ctrl+PageDown"},
        {"Up Arrow", "Up"},
        {"Esc", "Escape"},
        {"Return", "Enter"},
        {"f5", "F5"},
        {"F05", "F5"},
        {"F24", "F24"},
        {"ctrl+,", "Ctrl+,"},
        {"P", "P"},
        {"space", "Space"},
        {"Alt+Insert", "Alt+Insert"},
        {"Tab", "Tab"},
        {"Ctrl+#", "Ctrl+#"},  // the '#' key, not End
        {"(", "("},            // the '(' key, not Down
        {"&", "&"},
        {"Ctrl+Alt", ""},
        {"Ctrl+Hyper+P", ""},
        {"F25", ""},
        {"F0", ""},
        {"Ctrl+Bogus", ""},
        {"Ctrl+-", ""},
        {"Ctrl++", ""},
        {"control+p", ""},  // only "Control" with a capital C is the long form
        {"", ""},
        {"+", ""},
        {"Ctrl+\xc3\xa9", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_shortcut_text(c.text), c.canonical) << c.text;
}

// Windows numbers End, Up and Down 35, 38 and 40, which are also the character codes of '#', '&'
// and '('. Named keys therefore need values apart from the character keys, or one would be taken
// for the other.
TEST(ShortcutText, KeysAreNeutralNotVirtualKeyNumbers) {
    auto up = parse_hotkey("Up");
    ASSERT_TRUE(up);
    EXPECT_EQ(up->key, Key::Up);
    EXPECT_NE(up->key, character_key('&'));
    EXPECT_EQ(parse_hotkey("&")->key, character_key('&'));
    EXPECT_NE(parse_hotkey("Ctrl+End")->key, parse_hotkey("Ctrl+#")->key);
    EXPECT_EQ(parse_hotkey("Ctrl+Alt+Win+P"),
              (Hotkey{MOD_CONTROL | MOD_ALT | MOD_WIN, character_key('P')}));
    EXPECT_EQ(parse_hotkey("Shift+F10"), (Hotkey{MOD_SHIFT, function_key(10)}));
    // Letters are held in upper case, so "a" and "A" give the same key.
    EXPECT_EQ(key_name_to_code("a"), character_key('A'));
    EXPECT_EQ(key_name_to_code(","), character_key(','));
    EXPECT_EQ(key_name_to_code("Down Arrow"), Key::Down);
    EXPECT_FALSE(key_name_to_code("").has_value());
    EXPECT_EQ(display_key_name(Key::PageUp), "PageUp");
    EXPECT_EQ(display_key_name(function_key(12)), "F12");
    // A value that stands for no key gives an empty name instead of an error.
    EXPECT_EQ(display_key_name(static_cast<Key>(7)), "");
}

TEST(ShortcutText, GlobalHotkeyCombinations) {
    // Dereferences the parse result unchecked, so pass only texts that parse.
    auto combination = [](const char* text) { return hotkey_combination(*parse_hotkey(text)); };
    EXPECT_EQ(combination("Ctrl+Alt+Win+P"), "ctrl+alt+super+p");
    // X calls PageUp "Prior". Letters go out in lower case and punctuation by its keysym name, as
    // with "numbersign" below.
    EXPECT_EQ(combination("Ctrl+Alt+Win+PageUp"), "ctrl+alt+super+Prior");
    EXPECT_EQ(combination("Ctrl+Alt+Win+Up"), "ctrl+alt+super+Up");
    EXPECT_EQ(combination("Alt+Win+1"), "alt+super+1");
    EXPECT_EQ(combination("Shift+F5"), "shift+F5");
    EXPECT_EQ(combination("Ctrl+#"), "ctrl+numbersign");
    EXPECT_EQ(combination("Ctrl+,"), "ctrl+comma");
    EXPECT_EQ(combination("Space"), "space");
    // Every key a text can name has an X name.
    for (int c = 33; c < 127; ++c) {
        // These two are separators in shortcut text, so no text can name them as keys.
        if (c == '+' || c == '-') continue;
        EXPECT_FALSE(keysym_name(character_key(static_cast<char>(std::toupper(c)))).empty())
            << char(c);
    }
}

// A text with the Win modifier yields no accelerator, just as unreadable text does. The flags are
// bits: 1 is Alt, 2 is Ctrl and 4 is Shift, so Alt+Shift+T has flags 5.
TEST(ShortcutText, Accelerators) {
    EXPECT_FALSE(parse_accelerator("Ctrl+Alt+Win+P").has_value());
    EXPECT_FALSE(parse_accelerator("nonsense").has_value());
    EXPECT_EQ(parse_accelerator("Ctrl+,"), (Accelerator{2, 44}));
    EXPECT_EQ(parse_accelerator("Alt+Shift+T"), (Accelerator{1 | 4, 'T'}));
    EXPECT_EQ(parse_accelerator("C"), (Accelerator{0, 'C'}));
    // The toolkit's own numbers for named keys, never the character codes 35..40.
    auto end = parse_accelerator("Ctrl+End");
    ASSERT_TRUE(end);
    EXPECT_EQ(end->key_code, to_wx_key_code(Key::End));
    // Codes above 255 cannot collide with a character: End must differ from '#', which is 35.
    // Space stays an ordinary character, 32.
    EXPECT_GT(end->key_code, 255);
    EXPECT_EQ(parse_accelerator("Ctrl+#")->key_code, '#');
    EXPECT_GT(parse_accelerator("Up")->key_code, 255);
    EXPECT_EQ(parse_accelerator("Space")->key_code, 32);
}

// Builds an entry in its stored shape. The key order counts, because ordered_json compares objects
// member by member in sequence.
json entry(const char* shortcut, bool global) {
    return json({{"shortcut", shortcut}, {"global", global}});
}

// The result has exactly the visible actions: stored values win where usable, and text is
// normalised on the way ("ctrl+o" becomes "Ctrl+O"). Two actions may end up with the same
// shortcut, as options and open_file do here; the rebuild does not settle conflicts.
TEST(ShortcutSettings, RebuildKeepsStoredEntriesAndFillsTheRest) {
    json data = json::object();
    data["shortcuts"] = json::object();
    data["shortcuts"]["options"] = json({{"shortcut", "ctrl+o"}});  // no "global": the default's
    data["shortcuts"]["find"] = json({{"global", true}});           // no "shortcut": empty
    data["shortcuts"]["task_cd_import"] = entry("Alt+5", false);    // hidden: dropped
    data["shortcuts"]["no_such_action"] = entry("Alt+9", false);
    data["shortcuts"]["open_file"] = "Ctrl+O";  // not a map: the default
    json rebuilt = migrate_shortcut_settings(data);
    EXPECT_EQ(rebuilt["options"], entry("Ctrl+O", false));
    EXPECT_EQ(rebuilt["find"], entry("", true));
    EXPECT_EQ(rebuilt["open_file"], entry("Ctrl+O", false));
    EXPECT_FALSE(rebuilt.contains("task_cd_import"));
    EXPECT_FALSE(rebuilt.contains("no_such_action"));
    EXPECT_EQ(rebuilt.size(), 112u);
    // The rebuilt map is both returned and written back into data.
    EXPECT_EQ(data["shortcuts"], rebuilt);
    EXPECT_EQ(data["global_hotkeys"].size(), 26u);
    // Nothing was stored for this action, so the mirror shows the default that the rebuild filled
    // in.
    EXPECT_EQ(data["global_hotkeys"]["elapsed_time"], "Alt+Shift+T");
}

TEST(ShortcutSettings, LegacyGlobalHotkeysImportedFromAVersion3File) {
    json data = json::object();
    json globals = default_global_hotkeys();
    globals["stop"] = "Ctrl+Alt+S";
    data["global_hotkeys"] = globals;
    // With these arguments the older map is the source: each value is copied to its "global_"
    // entry and marked global, even where it is empty.
    EXPECT_TRUE(repair_shortcut_settings(data, 3, true));
    const json& s = data["shortcuts"];
    EXPECT_EQ(s["global_stop"], entry("Ctrl+Alt+S", true));
    EXPECT_EQ(s["global_play_pause"], entry("Ctrl+Alt+Win+P", true));
    EXPECT_EQ(s["global_cart"], entry("", true));  // imported empty and global
    EXPECT_EQ(s["global_elapsed_time"], entry("", true));
    EXPECT_EQ(data["global_hotkeys"]["stop"], "Ctrl+Alt+S");
}

// A dated repair replaces an entry that still holds an outdated value for that particular action.
// Text decides the match for player_go_bookmark: it is replaced although its global mark is set,
// and the new entry clears that mark.
TEST(ShortcutSettings, DatedRepairsRunOncePerFile) {
    json data = json::object();
    data["shortcuts"] = default_shortcut_settings();
    auto& s = data["shortcuts"];
    s["player_set_bookmark"] = entry("Ctrl+B", false);
    s["player_resume_position"] = entry("Ctrl+K", false);
    s["player_go_bookmark"] = entry("Ctrl+G", true);
    s["player_delete_bookmark"] = entry("Ctrl+D", false);
    s["find"] = entry("Ctrl+B", false);  // someone else's Ctrl+B stays
    s["global_show_hide"] = entry("Ctrl+Alt+Win+T", true);
    s["global_copy_track"] = entry("Ctrl+Alt+Win+C", true);
    s["global_resume_position"] = entry("Alt+Win+K", false);
    s["global_next_track"] = entry("Ctrl+Alt+Win+End", false);
    s["global_previous_track"] = entry("", false);
    s["player_share_to_quilmo_social"] = entry("F1", false);
    s["recent_stations"] = entry("Ctrl+Shift+L", false);
    s["player_clear_item_volume"] = entry("Ctrl+Alt+Shift+V", false);
    s["player_clear_item_speed"] = entry("Ctrl+Alt+Shift+Y", true);
    s["global_play_pause"] = entry("", false);

    EXPECT_TRUE(repair_shortcut_settings(data, 8, false));
    // Taken again after the repair, because the repair adds flags to data and ordered_json keeps
    // members in a vector; growth can move them and leave the earlier reference dangling.
    const json& r = data["shortcuts"];
    EXPECT_EQ(r["player_set_bookmark"], entry("Ctrl+K", false));
    EXPECT_EQ(r["player_resume_position"], entry("Ctrl+Shift+K", false));
    EXPECT_EQ(r["player_go_bookmark"], entry("Ctrl+Shift+G", false));
    EXPECT_EQ(r["player_delete_bookmark"], entry("", false));
    EXPECT_EQ(r["find"], entry("Ctrl+B", false));
    EXPECT_EQ(r["global_show_hide"], entry("Ctrl+Alt+Win+Z", true));
    EXPECT_EQ(r["global_copy_track"], entry("", false));
    EXPECT_EQ(r["global_resume_position"], entry("", false));
    EXPECT_EQ(r["global_next_track"], entry("Ctrl+Alt+Win+End", true));
    EXPECT_EQ(r["global_previous_track"], entry("Ctrl+Alt+Win+Home", true));
    EXPECT_EQ(r["player_share_to_quilmo_social"], entry("Ctrl+Shift+S", false));
    EXPECT_EQ(r["recent_stations"], entry("Ctrl+Alt+R", false));
    EXPECT_EQ(r["player_clear_item_volume"], entry("Ctrl+Alt+V", false));
    EXPECT_EQ(r["player_clear_item_speed"], entry("Ctrl+Alt+Y", false));
    EXPECT_EQ(r["global_play_pause"], entry("", false));  // version 8: no version-6 repair
    // The flags sit at the top level of data, so they are saved with the file and stop the repairs
    // from running again.
    for (auto flag : shortcut_repair_flags()) EXPECT_EQ(data[std::string(flag)], true) << flag;
    EXPECT_EQ(data["global_hotkeys"]["show_hide"], "Ctrl+Alt+Win+Z");

    // Once flagged, a user's own choice of an old key is left alone.
    data["shortcuts"]["player_set_bookmark"] = entry("Ctrl+B", false);
    EXPECT_FALSE(repair_shortcut_settings(data, 8, false));
    EXPECT_EQ(data["shortcuts"]["player_set_bookmark"], entry("Ctrl+B", false));
}

TEST(ShortcutSettings, VersionSixRepairRestoresEmptyDefaultGlobals) {
    json data = json::object();
    // Setting the flags beforehand switches the dated repairs off, so the changes below come from
    // the version check alone.
    for (auto flag : shortcut_repair_flags()) data[std::string(flag)] = true;
    data["shortcuts"] = default_shortcut_settings();
    data["shortcuts"]["global_mute"] = entry("", false);
    data["shortcuts"]["global_stop"] = entry("Ctrl+Alt+Win+S", false);
    data["shortcuts"]["global_speak_track"] = entry("Ctrl+Alt+Win+Q", false);
    EXPECT_TRUE(repair_shortcut_settings(data, 5, false));
    EXPECT_EQ(data["shortcuts"]["global_mute"], entry("Ctrl+Alt+Win+M", true));
    // The text was already the default, so only the global mark is restored; global_speak_track
    // keeps its false mark, so not every global row is switched on.
    EXPECT_EQ(data["shortcuts"]["global_stop"], entry("Ctrl+Alt+Win+S", true));
    EXPECT_EQ(data["shortcuts"]["global_speak_track"], entry("Ctrl+Alt+Win+Q", false));
    // Nothing left to change: no change reported.
    EXPECT_FALSE(repair_shortcut_settings(data, 5, false));
}

// Reading can write: the first lookup fills an empty object with the defaults, so data must be
// changeable even for a read. An unknown key gives an empty entry.
TEST(ShortcutSettings, EntryReadAndWrite) {
    json data = json::object();
    EXPECT_EQ(shortcut_entry(data, "global_cart"), (ShortcutEntry{"", false}));
    EXPECT_TRUE(data.contains("shortcuts"));  // the defaults were stored first
    EXPECT_EQ(shortcut_entry(data, "no_such"), (ShortcutEntry{}));

    // The setter normalises the text and updates the mirror as well, under the name without
    // "global_".
    set_shortcut_entry(data, "global_cart", "ctrl-alt-win-c", true);
    EXPECT_EQ(shortcut_entry(data, "global_cart"), (ShortcutEntry{"Ctrl+Alt+Win+C", true}));
    EXPECT_EQ(data["global_hotkeys"]["cart"], "Ctrl+Alt+Win+C");

    // Text that cannot be read is stored as an empty shortcut, which drops the previous one. This
    // action has no global row, so the mirror gains no entry.
    set_shortcut_entry(data, "options", "Ctrl+Hyper+O", false);
    EXPECT_EQ(shortcut_entry(data, "options"), (ShortcutEntry{"", false}));
    EXPECT_FALSE(data["global_hotkeys"].contains("options"));
}

}  // namespace
}  // namespace quilmo::media
