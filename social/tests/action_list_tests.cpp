// The command rows, the shortcut actions, the stored shortcut settings and the
// key tables made from them, and the main window's help texts.
#include <gtest/gtest.h>

#include <wx/defs.h>

#include <algorithm>
#include <set>

#include <quilmo/platform/hotkeys.h>

#include "base/text.h"
#include "social/commands/action_list.h"
#include "social/commands/shortcut_table.h"
#include "social/core/help_texts.h"

using namespace quilmo::social;
using Json = nlohmann::ordered_json;

namespace {

// Numbers come in sequence from 6000. The lambda refers to a local counter, so the numbers have to
// be drawn while the constructor runs; a call after the return would touch a dead variable.
CommandIdentifiers action_list_ids() {
    int next = 6000;
    return CommandIdentifiers([&next] { return next++; });
}

// Nine timeline ids from 7000 and nine account ids from 7100, one for each digit key 1 to 9. The
// index is the digit less one, so 7001 stands for Ctrl+2 and 7101 for Alt+2. The two fixed keys
// reuse real command numbers.
AcceleratorIds action_list_accelerator_ids(const CommandIdentifiers& ids) {
    AcceleratorIds result;
    result.quick_navigation = ids[CommandId::ID_TOGGLE_QUICK_NAVIGATION];
    for (int i = 0; i < 9; ++i) {
        result.timelines.push_back(7000 + i);
        result.accounts.push_back(7100 + i);
    }
    result.context_help = ids[CommandId::ID_CONTEXT_HELP];
    return result;
}

// The result refers into the caller's vector, which must outlive it. An absent name throws, so the
// test fails naming the action instead of reading past the end.
const ShortcutAction& action_named(const std::vector<ShortcutAction>& actions,
                                   std::string_view name) {
    const auto found = std::find_if(actions.begin(), actions.end(),
                                    [&](const ShortcutAction& a) { return a.name == name; });
    if (found == actions.end()) throw std::runtime_error("no action " + std::string(name));
    return *found;
}

TEST(SocialActionList, CommandCentreRowsAndTheShortcutActionsMadeOfThem) {
    const auto ids = action_list_ids();
    const auto rows = command_palette_rows(ids);
    ASSERT_EQ(rows.size(), 84u);
    EXPECT_EQ(rows.front().name, "New Post");
    EXPECT_EQ(rows.front().id, wxID_NEW);
    EXPECT_EQ(rows[8].name, "Remove Boost");
    EXPECT_NE(std::find(rows[8].aliases.begin(), rows[8].aliases.end(), "unboost"),
              rows[8].aliases.end());
    EXPECT_EQ(rows[82].name, "Options");
    EXPECT_EQ(rows[82].shortcut, "Ctrl+Comma");
    EXPECT_EQ(rows[82].id, wxID_PREFERENCES);
    EXPECT_EQ(rows.back().name, "Minimize or restore from system tray");
    EXPECT_EQ(rows.back().id, ids[CommandId::ID_TOGGLE_TRAY]);
    // Passing false leaves out the tray row, the last of the 84, and the shortcut actions are made
    // from the 83 that remain.
    EXPECT_EQ(command_palette_rows(ids, false).size(), 83u);
    std::set<std::string> names;
    std::set<int> numbers;
    for (const auto& row : rows) {
        // insert gives false in second for a repeat. Names must differ because action_named stops
        // at the first match, and numbers must differ because a stored shortcut is filed under
        // "command:" and the number.
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        EXPECT_TRUE(numbers.insert(row.id).second) << row.name;
        // Every default key is a key the accelerator table can hold.
        if (!row.shortcut.empty()) {
            // A default has to be in normal form already: normalizing it again changes nothing, so
            // defaults and normalized stored keys are spelled alike.
            EXPECT_EQ(normalize_shortcut_text(row.shortcut), row.shortcut);
            EXPECT_TRUE(parse_accelerator(row.shortcut)) << row.shortcut;
        }
    }

    const auto actions = shortcut_actions(ids);
    // 83 command rows without the tray, plus nine special actions, one of them the tray: 92 in
    // all.
    ASSERT_EQ(actions.size(), 83u + 9u);
    // Order by name without regard to case is more than display: when two actions want one key,
    // the earlier in this order gets it. The loop starts at 1 because each step looks back one
    // place.
    for (size_t i = 1; i < actions.size(); ++i)
        EXPECT_LE(quilmo::base::casefold(actions[i - 1].name),
                  quilmo::base::casefold(actions[i].name));
    // The tray is the special action there, not the command row.
    const auto& tray = action_named(actions, "Minimize or restore from system tray");
    EXPECT_EQ(tray.key, "special:toggle_tray");
    // A special action has no command number, so its id is 0 and its key tells it apart.
    EXPECT_EQ(tray.id, 0);
    // If the tray also stood here under its command number, a user could give the one action two
    // different stored keys.
    EXPECT_EQ(std::count_if(actions.begin(), actions.end(),
                            [](const auto& a) {
                                return a.key ==
                                       "command:" +
                                           std::to_string(6000 + int(CommandId::ID_TOGGLE_TRAY));
                            }),
              0);
    const auto& reply = action_named(actions, "Reply");
    EXPECT_EQ(reply.key, "command:" + std::to_string(ids[CommandId::ID_REPLY]));
    EXPECT_EQ(reply.default_shortcut, "Ctrl+R");
    // Reply and Close item carry sentences of their own, while Options shows the built form, made
    // of the command's name and its search terms.
    EXPECT_EQ(reply.description, "Replies to the author of the focused post.");
    EXPECT_EQ(action_named(actions, "Close item").description,
              "Closes the currently open item, matching Escape.");
    EXPECT_EQ(action_named(actions, "Options").description,
              "Runs the Options command. Search terms include: settings preferences.");
    EXPECT_EQ(action_named(actions, "Remove Boost").aliases,
              "remove boost unboost undo repost unrepost");
    // The sign is kept in the key, and action_target reads such negative numbers back.
    EXPECT_EQ(command_action_key(-5), "command:-5");
}

TEST(SocialActionList, OlderGlobalShortcutsMoveIntoAnEmptyCommandShortcuts) {
    // A value that is not an object, such as "broken", counts as having no entries and is
    // replaced. Of the three older shortcuts one survives: "control-alt-n" is normalized to
    // Ctrl+Alt+N and marked global, while "Ctrl+[" and the number 3 are dropped without an error.
    Json settings = {{"command_shortcuts", "broken"},
                     {"global_shortcuts",
                      {{"next_timeline", "control-alt-n"}, {"item_open", "Ctrl+["}, {"x", 3}}}};
    // This is a reference into settings, not a copy, so the caller sees and edits the stored
    // member itself.
    const Json& migrated = command_shortcuts_setting(settings);
    EXPECT_EQ(migrated,
              (Json{{"special:next_timeline", {{"shortcut", "Ctrl+Alt+N"}, {"global", true}}}}));
    EXPECT_EQ(settings["command_shortcuts"], migrated);
    // Once there are entries, the older form is only kept, never copied again.
    settings["global_shortcuts"]["previous_timeline"] = "Ctrl+Alt+P";
    // Still one entry: previous_timeline was added to the older form after the move, and a
    // command_shortcuts with content is left as it is.
    EXPECT_EQ(command_shortcuts_setting(settings).size(), 1u);

    // With neither member present, both are created as empty objects, so later code can index them
    // directly.
    Json missing = Json::object();
    EXPECT_EQ(command_shortcuts_setting(missing), Json::object());
    EXPECT_EQ(missing["global_shortcuts"], Json::object());
    // Adding the older form beside it may move the new member (at 1, 2, 4 and 8
    // members here): what is given back is the member as stored.
    for (int others = 0; others < 9; ++others) {
        Json settings = Json::object();
        for (int i = 0; i < others; ++i) settings["setting_" + std::to_string(i)] = i;
        const Json& given = command_shortcuts_setting(settings);
        // Addresses are compared, not contents: ordered_json keeps its members in a vector, so
        // adding one can move the rest and leave an earlier reference dangling. Indexing here
        // finds an existing member and moves nothing.
        EXPECT_EQ(&given, &settings["command_shortcuts"]) << others;
    }
}

TEST(SocialActionList, EffectiveShortcutsTakeTheStoredEntryOverTheDefault) {
    const auto actions = shortcut_actions(action_list_ids());
    const auto& reply = action_named(actions, "Reply");
    // An entry replaces the default as a whole. An empty, unknown or non-string shortcut therefore
    // means no key, and does not bring Ctrl+R back. The global mark is read separately, so it
    // stays true beside the unusable "Ctrl+Nothing". Normalizing fixes the capitals but keeps the
    // order of the modifiers, as in Shift+Ctrl+Y.
    const struct {
        Json stored;
        const char* shortcut;
        bool global;
    } cases[] = {
        {Json::object(), "Ctrl+R", false},
        {{{"shortcut", "shift+ctrl+y"}}, "Shift+Ctrl+Y", false},
        {{{"shortcut", "Ctrl+Alt+R"}, {"global", true}}, "Ctrl+Alt+R", true},
        {{{"shortcut", ""}}, "", false},
        {{{"shortcut", "Ctrl+Nothing"}, {"global", true}}, "", true},
        {{{"shortcut", 5}}, "", false},
    };
    for (const auto& c : cases) {
        Json shortcuts = Json::object();
        // An empty case is not stored at all, so the first row tests an action without an entry
        // rather than one with an empty entry.
        if (!c.stored.empty()) shortcuts[reply.key] = c.stored;
        const auto effective = effective_command_shortcut(shortcuts, reply);
        EXPECT_EQ(effective.shortcut, c.shortcut) << c.stored.dump();
        EXPECT_EQ(effective.global, c.global) << c.stored.dump();
    }
}

TEST(SocialShortcutTable, WithoutSettingsTheTableHoldsEveryDefaultKeyAndTheFixedRows) {
    const auto ids = action_list_ids();
    const auto actions = shortcut_actions(ids);
    const auto aids = action_list_accelerator_ids(ids);
    const auto rows = accelerator_rows(actions, Json::object(), aids);
    const unsigned ctrl_alt = wxMOD_CONTROL | wxMOD_ALT;
    // Stops the test before the counting from the end below, which goes back 18 places and would
    // wrap around on a shorter table.
    ASSERT_GE(rows.size(), 20u);
    EXPECT_EQ(rows.front().flags, ctrl_alt);
    EXPECT_EQ(rows.front().key_code, 'X');
    EXPECT_EQ(rows.front().id, aids.quick_navigation);
    EXPECT_EQ(rows.back().flags, ctrl_alt);
    EXPECT_EQ(rows.back().key_code, 'Z');
    EXPECT_EQ(rows.back().id, aids.context_help);
    size_t with_keys = 0;
    for (const auto& row : command_palette_rows(ids, false)) {
        if (row.shortcut.empty()) continue;
        ++with_keys;
        // Dereferenced without a check, which relies on every default key being parseable; the
        // command row test verifies that. The pair holds the modifier flags, then the key code.
        const auto key = *parse_accelerator(row.shortcut);
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const AcceleratorRow& r) {
            return r.id == row.id && r.flags == key.first && r.key_code == key.second;
        })) << row.name;
    }
    // Quick navigation, the command defaults, nine timelines, nine accounts and context help. The
    // exact sum also shows that the special actions add no rows until the user gives them keys.
    EXPECT_EQ(rows.size(), 1 + with_keys + 9 + 9 + 1);
    // Counted from the end: context help is last, the nine accounts stand before it and the nine
    // timelines before those. Going back 1 + 9 + 8 places lands on the second timeline, Ctrl+2;
    // going back 1 + 8 lands on the second account, Alt+2.
    const AcceleratorRow& ctrl2 = rows[rows.size() - 1 - 9 - 8];
    EXPECT_EQ(ctrl2.flags, unsigned(wxMOD_CONTROL));
    EXPECT_EQ(ctrl2.key_code, '2');
    EXPECT_EQ(ctrl2.id, 7001);
    const AcceleratorRow& alt2 = rows[rows.size() - 1 - 8];
    EXPECT_EQ(alt2.flags, unsigned(wxMOD_ALT));
    EXPECT_EQ(alt2.id, 7101);
    // Default keys work inside the window; a system-wide hotkey needs an entry marked global.
    EXPECT_TRUE(global_hotkey_plan(actions, Json::object()).hotkeys.empty());
}

TEST(SocialShortcutTable, StoredKeysDecideTheTableAndTheHotkeys) {
    const auto ids = action_list_ids();
    const auto actions = shortcut_actions(ids);
    const auto aids = action_list_accelerator_ids(ids);
    // Each entry takes a different way through the two builders: keys already taken, a plain
    // special action, a Windows key without the global mark, two global entries on one combination
    // under different spellings, and global F9 with and without modifiers.
    const Json shortcuts = {
        // Ctrl+Alt+X stays with quick navigation.
        {command_action_key(ids[CommandId::ID_REPLY]), {{"shortcut", "Ctrl+Alt+X"}}},
        // Two actions on one key: "Boost" sorts before "Quote".
        {command_action_key(ids[CommandId::ID_QUOTE]), {{"shortcut", "Ctrl+B"}}},
        {"special:timeline_down", {{"shortcut", "Ctrl+Alt+J"}}},
        {"special:timeline_up", {{"shortcut", "Win+J"}}},
        {"special:next_timeline", {{"shortcut", "Ctrl+Alt+N"}, {"global", true}}},
        {"special:previous_timeline", {{"shortcut", "control+alt+n"}, {"global", true}}},
        {"special:item_open", {{"shortcut", "F9"}, {"global", true}}},
        {"special:item_close", {{"shortcut", "Win+Shift+F9"}, {"global", true}}},
    };
    const auto rows = accelerator_rows(actions, shortcuts, aids);
    // Collects every row on a key, so a key handed out twice shows up as a size of 2 instead of
    // hiding behind the first match.
    auto rows_for = [&](unsigned flags, int key) {
        std::vector<AcceleratorRow> found;
        for (const auto& row : rows)
            if (row.flags == flags && row.key_code == key) found.push_back(row);
        return found;
    };
    const unsigned ctrl_alt = wxMOD_CONTROL | wxMOD_ALT;
    ASSERT_EQ(rows_for(ctrl_alt, 'X').size(), 1u);
    EXPECT_EQ(rows_for(ctrl_alt, 'X')[0].id, aids.quick_navigation);
    // Reply lost Ctrl+Alt+X to quick navigation and does not fall back to Ctrl+R: its entry had
    // already replaced the default.
    EXPECT_TRUE(rows_for(wxMOD_CONTROL, 'R').empty());
    ASSERT_EQ(rows_for(wxMOD_CONTROL, 'B').size(), 1u);
    EXPECT_EQ(rows_for(wxMOD_CONTROL, 'B')[0].id, ids[CommandId::ID_BOOST]);
    EXPECT_TRUE(rows_for(wxMOD_CONTROL, 'Q').empty());
    ASSERT_EQ(rows_for(ctrl_alt, 'J').size(), 1u);
    // A special action's row has id 0, so whoever handles the key must go by special_key.
    EXPECT_EQ(rows_for(ctrl_alt, 'J')[0].id, 0);
    EXPECT_EQ(rows_for(ctrl_alt, 'J')[0].special_key, "special:timeline_down");
    // A Windows key gives no window row, and global entries stay out of this table even when, like
    // plain F9, they do not become a hotkey either.
    EXPECT_TRUE(std::none_of(rows.begin(), rows.end(), [](const AcceleratorRow& r) {
        return r.special_key == "special:timeline_up" ||
               (r.flags == (wxMOD_CONTROL | wxMOD_ALT) && r.key_code == 'N') ||
               r.key_code == WXK_F9;
    }));

    // The plan follows the actions' name order, so Close item comes before Next timeline. Next
    // timeline also comes before Previous timeline and claims Ctrl+Alt+N; the loser is reported by
    // its display name, not its key.
    const auto plan = global_hotkey_plan(actions, shortcuts);
    ASSERT_EQ(plan.hotkeys.size(), 2u);
    EXPECT_EQ(plan.hotkeys[0].action_key, "special:item_close");
    // Modifiers are written in a fixed order whatever the stored text says: "Win+Shift+F9" becomes
    // shift, then super.
    EXPECT_EQ(plan.hotkeys[0].combination, "shift+super+F9");
    EXPECT_EQ(plan.hotkeys[1].action_key, "special:next_timeline");
    EXPECT_EQ(plan.hotkeys[1].combination, "ctrl+alt+n");
    // F9 alone has no modifier: skipped without being a failure.
    EXPECT_EQ(plan.failures, std::vector<std::string>{"Previous timeline"});
}

// Reads back what command_action_key writes. At most one of the two results is set, and a number
// must fill the whole rest of the key: "12x" gives nothing rather than 12.
TEST(SocialShortcutTable, ActionKeysNameASpecialActionOrACommandNumber) {
    const struct {
        const char* key;
        std::optional<std::string> special;
        std::optional<int> command;
    } cases[] = {
        {"special:next_timeline", "next_timeline", std::nullopt},
        {"command:6012", std::nullopt, 6012},
        {"command:-3", std::nullopt, -3},
        {"command:12x", std::nullopt, std::nullopt},
        {"command:", std::nullopt, std::nullopt},
        {"other:5", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto target = action_target(c.key);
        EXPECT_EQ(target.special, c.special) << c.key;
        EXPECT_EQ(target.command, c.command) << c.key;
    }
    // Keys other than letters are spelled by name here: Page Up is "Prior", its X11 name, and the
    // comma is a word.
    EXPECT_EQ(hotkey_combination(quilmo::platform::HOTKEY_CONTROL, WXK_PAGEUP), "ctrl+Prior");
    EXPECT_EQ(hotkey_combination(quilmo::platform::HOTKEY_ALT, ','), "alt+comma");
}

TEST(SocialHelpTexts, MainWindowHelpFollowsTheFocusAndQuickNavigation) {
    const std::string on = main_window_help_text(MainHelpTarget::Posts, true);
    const std::string off = main_window_help_text(MainHelpTarget::Posts, false);
    // rfind from position 0 can match only at the very start, so this is a test of the prefix.
    EXPECT_EQ(on.rfind("This is the Posts list.\n\nUp Arrow moves to the previous post.", 0), 0u);
    EXPECT_NE(on.find("Control+Right Arrow moves to the next timeline.\n\nQuick Navigation Keys "
                      "are on.\n\nN creates a new post."),
              std::string::npos);
    // With quick navigation off its whole section must be gone, heading included, not just its
    // keys.
    EXPECT_EQ(off.find("Quick Navigation"), std::string::npos);
    EXPECT_NE(off.find("\nControl+C copies the focused post.\n"), std::string::npos);
    EXPECT_NE(off.find("F5 refreshes the current timeline.\n\nFrom the posts list, ChatGPT"),
              std::string::npos);
    // The third argument is the button's label. It goes into the first sentence and also picks the
    // instructions: View describes Post Details, Browse the file or folder dialog.
    EXPECT_EQ(main_window_help_text(MainHelpTarget::Button, false, "View"),
              "This is the View button on the main screen.\n\n"
              "Enter or Space opens Post Details for the focused post.\n"
              "Enter also opens Post Details from the Posts list.\n"
              "Tab moves to the next main-screen control.\n"
              "Shift+Tab moves to the previous main-screen control.");
    EXPECT_NE(main_window_help_text(MainHelpTarget::Button, false, "Browse")
                  .find("\n\nPress Enter or Space to open a file or folder selection dialog.\n"),
              std::string::npos);
    EXPECT_EQ(
        main_window_help_text(MainHelpTarget::Accounts).rfind("This is the Accounts list.", 0), 0u);
    EXPECT_EQ(main_window_help_text(MainHelpTarget::Window)
                  .rfind("This is the QuilmoSocial main window.\n\n", 0),
              0u);
}

}  // namespace
