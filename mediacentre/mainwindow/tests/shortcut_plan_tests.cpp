// The landed shortcut table turned into both windows' accelerators and the
// system-wide hotkeys, and the Command Centre's entries under its filter.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mediacentre/mainwindow/command_centre_table.h"
#include "mediacentre/mainwindow/shortcut_plan.h"
#include "shell/command_table.h"

using namespace quilmo;
using namespace quilmo::media;

namespace {

std::vector<std::string> keys_of(const std::vector<ConfiguredAccelerator>& table) {
    std::vector<std::string> out;
    for (const auto& entry : table) out.push_back(entry.action_key);
    return out;
}

// Compares parsed keys and not their spelling, and returns the first entry that has the key, or
// null. The shortcut must be one that parse_accelerator accepts. The pointer leads into the table
// passed in, so that table has to outlive it.
const ConfiguredAccelerator* owner_of(const std::vector<ConfiguredAccelerator>& table,
                                      std::string_view shortcut) {
    const auto accelerator = parse_accelerator(shortcut);
    for (const auto& entry : table)
        if (entry.flags == accelerator->flags && entry.key_code == accelerator->key_code)
            return &entry;
    return nullptr;
}

TEST(ShortcutTable, DefaultsGiveTheMainWindowItsTableAndGlobalRowsStayOut) {
    // An empty object holds no choices of the user, so each row falls back to its default.
    UserData data = UserData::object();
    const auto main = configured_accelerators("main", data);
    // With the help key and the hidden task's key appended, the window holds 28.
    EXPECT_EQ(main.size() + 2, 28u);
    const std::set<std::string> expected = {"task_radio",
                                            "task_podcasts",
                                            "podcast_feed_list",
                                            "task_audio",
                                            "task_sound",
                                            "where_am_i",
                                            "command_centre",
                                            "options",
                                            "find",
                                            "open_file",
                                            "stop_playback_main",
                                            "station_list",
                                            "category_list",
                                            "add_favourite_or_files",
                                            "view_favourites",
                                            "playlist_list",
                                            "new_playlist",
                                            "edit_tags",
                                            "check_new_podcasts",
                                            "recent_stations",
                                            "song_history",
                                            "recording_schedules_app",
                                            "recording_schedules_alt",
                                            "player_share_to_quilmo_social",
                                            "global_elapsed_time",
                                            "global_remaining_time"};
    const auto keys = keys_of(main);
    // Together with the count of 26 above, equal sets also prove that no key is listed twice.
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()), expected);
    EXPECT_EQ(owner_of(main, "Alt+5"), nullptr);

    // Every row that is global by default is in neither window's table, nor is any
    // row the user marks global; its key is free for the next row.
    const auto player = configured_accelerators("player", data);
    for (const auto* table : {&main, &player})
        for (const auto& entry : *table)
            EXPECT_FALSE(shortcut_entry(data, entry.action_key).global) << entry.action_key;
    // The "global_" in a key is only part of its name; the row's global flag decides. This row is
    // not global by default, so it takes Alt+Shift+T in the window ahead of player_elapsed_time,
    // which has the same key.
    EXPECT_EQ(owner_of(player, "Alt+Shift+T")->action_key, "global_elapsed_time");
    EXPECT_EQ(owner_of(player, "Ctrl+Shift+T")->action_key, "player_remaining_time");
    EXPECT_EQ(owner_of(player, "Ctrl+Shift+T")->command_id, "ID_REMAINING_TIME");
    EXPECT_EQ(owner_of(player, "Ctrl+Space")->command_id, "ID_PLAY");
    // Rows served by the player's fixed keys never become accelerators.
    EXPECT_EQ(owner_of(player, "Up"), nullptr);
    EXPECT_EQ(owner_of(player, "5"), nullptr);

    set_shortcut_entry(data, "global_elapsed_time", "Alt+Shift+T", true);
    set_shortcut_entry(data, "find", "Ctrl+F", true);
    // A percent row stays out of the accelerators even with a key of its own and the global flag
    // off, as the last check of this test shows.
    set_shortcut_entry(data, "player_10_percent", "Ctrl+Alt+1", false);
    // The tables are snapshots of the data at the time of the call and have to be built again
    // after a change.
    const auto main_after = configured_accelerators("main", data);
    const auto player_after = configured_accelerators("player", data);
    EXPECT_EQ(owner_of(main_after, "Alt+Shift+T"), nullptr);
    EXPECT_EQ(owner_of(main_after, "Ctrl+F"), nullptr);
    // With the first claimant now global, the key passes to the next row that wants it.
    EXPECT_EQ(owner_of(player_after, "Alt+Shift+T")->action_key, "player_elapsed_time");
    EXPECT_EQ(owner_of(player_after, "Ctrl+Alt+1"), nullptr);
}

// The order by name is more than display: when two rows want one key, the earlier name gets it and
// the later one is listed as failed.
TEST(ShortcutTable, HotkeyPlanTakesTheGlobalRowsInNameOrderAndNamesEachFailure) {
    UserData data = UserData::object();
    std::vector<std::string> names;
    HotkeyPlan plan = global_hotkey_plan(data);
    for (const auto& hotkey : plan.hotkeys) names.push_back(hotkey.name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"Close Quilmo Media Centre", "Mute or unmute", "Next track",
                                        "Play or pause", "Previous track",
                                        "Show or hide Media Centre", "Skip back", "Skip forward",
                                        "Speak track name", "Stop", "Volume down", "Volume up"}));
    EXPECT_TRUE(plan.failures.empty());
    // Index 3 is "Play or pause" in the sorted names above.
    EXPECT_EQ(plan.hotkeys[3].hotkey,
              (Hotkey{MOD_CONTROL | MOD_ALT | MOD_WIN, character_key('P')}));

    // A second row on a taken key and a key without modifier fail by name; a
    // player row marked global joins the plan; an unparseable one is skipped.
    set_shortcut_entry(data, "global_normal_speed", "Ctrl+Alt+Win+P", true);
    set_shortcut_entry(data, "player_10_percent", "Ctrl+Alt+1", true);
    set_shortcut_entry(data, "global_cart", "F9", true);
    // Written straight into the data, so that the unreadable text reaches the plan as it stands.
    // It must show up neither among the hotkeys nor among the failures.
    data["shortcuts"]["global_focus_player"] = {{"shortcut", "Ctrl+Nonsense"}, {"global", true}};
    plan = global_hotkey_plan(data);
    // "Play or pause" fails although it held the key by default, because global_normal_speed now
    // claims it and comes first. "Play cart file" fails because F9 has no modifier.
    EXPECT_EQ(plan.failures, (std::vector<std::string>{"Play cart file", "Play or pause"}));
    // Twelve defaults, plus the normal speed and 10 percent rows, less "Play or pause".
    EXPECT_EQ(plan.hotkeys.size(), 13u);
    EXPECT_TRUE(std::any_of(plan.hotkeys.begin(), plan.hotkeys.end(),
                            [](const auto& h) { return h.action_key == "player_10_percent"; }));
    EXPECT_TRUE(std::any_of(plan.hotkeys.begin(), plan.hotkeys.end(),
                            [](const auto& h) { return h.action_key == "global_normal_speed"; }));
    EXPECT_EQ(percent_of_action_key("player_10_percent"), 10);
    // Only a number between the prefix and the suffix counts; other player keys give no value and
    // not zero.
    EXPECT_EQ(percent_of_action_key("player_x_percent"), std::nullopt);
    EXPECT_EQ(percent_of_action_key("player_volume_up"), std::nullopt);
}

// Turns the entries into shell commands, aliases included, so the tests search them with the
// shell's own matcher.
std::vector<shell::CommandDefinition> palette(UserData& data) {
    std::vector<shell::CommandDefinition> out;
    for (const auto& entry : command_centre_entries(data))
        out.push_back(shell::command(entry.name, entry.shortcut, {}, entry.aliases));
    return out;
}

// The matcher returns positions in the list it was given, so the lines are read from that same
// list, in the order of the matches.
std::vector<std::string> shown(UserData& data, const std::string& typed) {
    const auto commands = palette(data);
    std::vector<std::string> out;
    for (size_t row : shell::matching_commands(commands, typed, shell::MatchRule::AllWords, true))
        out.push_back(shell::command_line_text(commands[row]));
    return out;
}

TEST(CommandCentreTable, TypedWordsKeepTheEntriesThatHoldEveryWord) {
    UserData data = UserData::object();
    // The 19 are the global entries, counted on their own further down.
    EXPECT_EQ(command_centre_entries(data).size(), 116u + 19u);
    const struct {
        const char* typed;
        std::vector<std::string> rows;
    } cases[] = {
        {"fav up", {"Move favourite up, Alt+U"}},
        {"up fav", {"Move favourite up, Alt+U"}},
        {"alt+p",
         {"Add preset, Alt+P", "Play podcast episode, Alt+P", "Playlist list, Alt+P",
          "Play track, Alt+P", "Player play or pause, Alt+P"}},
        {"control+comma", {"Options, Control+Comma", "Player options, Control+Comma"}},
        {"WINAMP", {"Player play or pause, C"}},
        {"fav nothing", {}},
    };
    // Words match in part, in any order and without regard to case, but all of them must be found.
    // "WINAMP" stands in no line that is shown, so that row can only be found through its aliases.
    // The lists are compared in order as well.
    for (const auto& c : cases) EXPECT_EQ(shown(data, c.typed), c.rows) << c.typed;
    const auto globals = shown(data, "global");
    // More than the 12 default hotkeys, so an entry here does not mean that its row is registered
    // system-wide.
    EXPECT_EQ(globals.size(), 19u);
    EXPECT_EQ(globals.front(), "Global Play or pause, Ctrl+Alt+Win+P");
    EXPECT_TRUE(std::all_of(globals.begin(), globals.end(),
                            [](const std::string& line) { return line.rfind("Global ", 0) == 0; }));

    // A cleared shortcut drops its global entry; one given to a row adds it.
    set_shortcut_entry(data, "global_stop", "", false);
    // The global flag is off, and the entry still appears: having a shortcut is what counts here.
    set_shortcut_entry(data, "global_cart", "Ctrl+Alt+K", false);
    const auto after = shown(data, "global");
    // Whole lines are compared, so the name and the shortcut both have to match for a row to
    // count.
    EXPECT_EQ(std::count(after.begin(), after.end(), "Global Stop, Ctrl+Alt+Win+S"), 0);
    EXPECT_EQ(std::count(after.begin(), after.end(), "Global Play cart file, Ctrl+Alt+K"), 1);
}

TEST(CommandCentreTable, FromThePlayerItsEntriesComeFirstInTheirOrder) {
    UserData data = UserData::object();
    auto entries = command_centre_entries(data);
    // Reorders the list in place, so the iterators below must be taken after this call.
    put_player_entries_first(entries);
    EXPECT_EQ(entries.front().name, "Player play or pause");
    const auto queue = std::find_if(entries.begin(), entries.end(),
                                    [](const auto& e) { return e.name == "Queue Manager"; });
    const auto radio = std::find_if(entries.begin(), entries.end(),
                                    [](const auto& e) { return e.name == "Radio"; });
    // A missing queue manager would give end() and fail here; a missing "Radio" would fail the
    // exact position below.
    EXPECT_LT(queue, radio);
    EXPECT_EQ(radio - entries.begin(), 59);  // 58 player entries and the queue manager
    // The global entries keep their place at the end of the list.
    EXPECT_EQ(entries.back().name, "Global Delete bookmark");
}

}  // namespace
