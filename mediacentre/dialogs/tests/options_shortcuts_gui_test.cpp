/*
 * Checks the editing of shortcut keys at three depths: the working copy on its own, the page's
 * buttons inside a modally shown dialog, and one run from real key presses to the saved file.
 * Edits collect in a ShortcutWorkingCopy and leave it when they are written out, so the tests
 * compare the copy, the controls and the user data separately. Confirmations are read from the
 * test frame's list of spoken texts, refusals from recorded message boxes. The last test needs its
 * order kept: the modal loop ends with OK, then apply() fills the data, then the data is saved and
 * read back.
 */
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <nlohmann/json.hpp>

#include <quilmo/platform/processes.h>
#include "mediacentre/dialogs/options_dialog.h"
#include "mediacentre/dialogs/shortcut_keys_page.h"
#include "mediacentre/dialogs/tests/options_test_support.h"
#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/shortcut_actions.h"
#include "mediacentre/engine/user_data.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/shell_test_env.h"

using quilmo::shell::testing::last_said;

using namespace quilmo;
using namespace quilmo::media;
using namespace quilmo::media::testing;

namespace {

// Registered during static initialisation, so the environment is set up before the first test
// runs. GoogleTest takes ownership of the object, so nothing here deletes it.
const auto* const options_shortcuts_gui_test_home_env =
    ::testing::AddGlobalTestEnvironment(new quilmo::shell::testing::PrivateHome);

// Precondition: the key is in the action table. The result refers to the entry the lookup found,
// not to a copy.
const ShortcutAction& action(std::string_view key) {
    const ShortcutAction* a = shortcut_action_by_key(key);
    EXPECT_NE(a, nullptr) << key;
    return *a;
}

// Each row asks one copy whether giving `shortcut` to `key` would collide, and expects the label
// of the action in the way, or an empty string when the key is free.
TEST(ShortcutWorkingCopy, ConflictRule) {
    UserData data = default_user_data();
    ShortcutWorkingCopy copy(data);
    ShortcutWorkingCopy radio_global(data);
    // Differs from `copy` in one flag: Radio holds Alt+1 in both, but here as a global key. That
    // lets the same candidate be tried against an app-only and a global holder.
    radio_global.set("task_radio", {"Alt+1", true});
    // The expected conflicts follow from these four scopes. Asserting them first stops the test
    // with a clear cause if the table changes, instead of a string of puzzling mismatches.
    ASSERT_EQ(action("task_radio").scope, "main");
    ASSERT_EQ(action("player_mute").scope, "player");
    ASSERT_EQ(action("options").scope, "both");
    ASSERT_EQ(action("global_cart").scope, "global");
    struct Case {
        const ShortcutWorkingCopy* copy;
        const char* key;
        const char* shortcut;
        bool global;
        const char* conflict;
    } cases[] = {
        {&copy, "open_folder", "Alt+1", false, "Radio"},          // main against main
        {&copy, "open_folder", "ALT+1", false, "Radio"},          // case does not matter
        {&copy, "player_mute", "Alt+1", false, ""},               // player against main
        {&copy, "player_mute", "Alt+1", true, "Radio"},           // the candidate is global
        {&radio_global, "player_mute", "Alt+1", false, "Radio"},  // the other one is global
        {&copy, "options", "Alt+1", false, "Radio"},              // both against main
        {&copy, "global_cart", "Alt+1", false, ""},  // app-only global row against main
        {&copy, "global_cart", "Alt+1", true, "Radio"},
        {&copy, "task_radio", "Alt+1", false, ""},  // itself
        {&copy, "open_folder", "", false, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.copy->conflict(c.key, c.shortcut, c.global), c.conflict)
            << c.key << " " << c.shortcut << " " << c.global;
}

// Covers both ends of the copy's life: construction, which already changes the map it is given,
// and write_to, which fills a whole table rather than just the edited rows.
TEST(ShortcutWorkingCopy, OpeningNormalisesTheMapAndApplyWritesTheWholeTable) {
    UserData data = default_user_data();
    // Long modifier name and mixed case on purpose: "Control+alt+o" has to come back as
    // "Ctrl+Alt+O", both in the map and in the copy.
    data["shortcuts"]["open_folder"] = {{"shortcut", "Control+alt+o"}, {"global", false}};
    // This row goes in with Alt+5 and is expected to be written out empty further down, so the
    // copy does not simply carry over every stored key.
    data["shortcuts"]["task_cd_import"] = {{"shortcut", "Alt+5"}, {"global", false}};
    ShortcutWorkingCopy copy(data);
    // The map itself is rewritten at opening, whatever the dialog's end.
    EXPECT_EQ(data["shortcuts"]["open_folder"]["shortcut"], "Ctrl+Alt+O");
    EXPECT_EQ(copy.entry_of("open_folder"), (ShortcutEntry{"Ctrl+Alt+O", false}));
    EXPECT_EQ(copy.list_line(action("open_folder")), "Open folder, Ctrl+Alt+O, app shortcut");
    // set() stores the entry directly, without the page's validation. With an empty key the list
    // line says "unassigned" instead of naming the kind of shortcut.
    copy.set("open_folder", {"", false});
    EXPECT_EQ(copy.list_line(action("open_folder")), "Open folder, no shortcut, unassigned");

    // A fresh target, so whatever differs from the defaults afterwards must have come from the
    // copy and not from `data`.
    UserData out = default_user_data();
    copy.write_to(out);
    const auto& table = shortcut_action_table();
    // Has to be an assertion that stops the test: the loop below indexes the table with a counter
    // that advances once per written entry.
    ASSERT_EQ(out["shortcuts"].size(), table.size());
    size_t i = 0;
    size_t legacy_rows = 0;
    for (const auto& [key, entry] : out["shortcuts"].items()) {
        EXPECT_EQ(key, table[i].key);  // table order
        // Actions with a legacy key are written twice, under "shortcuts" and under
        // "global_hotkeys", and the two texts must agree.
        if (!table[i].legacy_global_key.empty()) {
            ++legacy_rows;
            EXPECT_EQ(out["global_hotkeys"][table[i].legacy_global_key], entry["shortcut"]);
        }
        ++i;
    }
    // Equal counts rule out leftover rows: the loop has shown that each legacy key is present, and
    // this shows that nothing else is.
    EXPECT_EQ(out["global_hotkeys"].size(), legacy_rows);
    EXPECT_EQ(legacy_rows, global_hotkey_actions().size());
    EXPECT_EQ(out["shortcuts"]["task_cd_import"],
              nlohmann::ordered_json({{"shortcut", ""}, {"global", false}}));
    EXPECT_EQ(out["global_hotkeys"]["play_pause"], "Ctrl+Alt+Win+P");
}

// Member order matters. The frame and the data are built before the constructor body hands them to
// the dialog, and `page` is taken from the finished dialog.
struct PageFixture : ::testing::Test {
    PageFixture() : dialog(new OptionsDialog(&frame, data, 4)), page(dialog->shortcut_page) {}
    /// Runs `body` with the dialog shown modally, as the program shows it.
    void shown(const std::function<void()>& body) { show_modal(*dialog, body); }
    // The dialog is closed down with Destroy(), the wxWidgets way for top-level windows, while the
    // frame and data it was given still exist.
    ~PageFixture() override { dialog->Destroy(); }
    // SetSelection called from code sends no selection event, so load_selected() has to be called
    // by hand to bring the fields in line with the row.
    void select(std::string_view key) {
        page->actions_list->SetSelection(action_index(key));
        page->load_selected();
    }
    TestMainFrame frame;
    UserData data = default_user_data();
    OptionsDialog* dialog;
    ShortcutKeysPage* page;
};

// The rows share one dialog, so accepted edits carry over. For example, "Q" is stored as an app
// key first, and the refused global "Q" after it must leave that entry standing.
TEST_F(PageFixture, OpensOnTheFirstRowAndAssignValidates) {
    shown([&] {
        EXPECT_EQ(page->actions_list->GetSelection(), 0);
        EXPECT_EQ(page->description_text->GetValue().utf8_string(),
                  shortcut_actions()[0].description);
        const std::string not_understood =
            "That shortcut key was not understood. Type something like Control+Alt+P, Shift+F6, or "
            "Alt+Left.";
        const std::string needs_modifier =
            "Global shortcut keys need at least one modifier, such as Control, Alt, Shift or "
            "Windows.";
        const std::string no_win =
            "That shortcut cannot be used as an app-only shortcut. Use Control, Alt or Shift, and "
            "do "
            "not use the Windows key.";
        // A non-empty `box` means the input is refused; `stored` and `spoken` are then not looked
        // at. The last row must stay last, because the check after the loop reads the list line it
        // leaves behind.
        struct Case {
            const char* key;
            const char* typed;
            bool global;
            const char* box;     // empty: accepted
            const char* stored;  // shown and stored when accepted
            const char* spoken;
        } cases[] = {
            {"open_folder", "ctrl+alt+p", false, "", "Ctrl+Alt+P", "Shortcut assigned"},
            {"open_folder", " Control+Alt+P ", false, "", "Ctrl+Alt+P", "Shortcut assigned"},
            {"open_folder", "Ctrl+Banana", false, not_understood.c_str(), "", ""},
            {"open_folder", "Q", false, "", "Q", "Shortcut assigned"},
            {"open_folder", "Q", true, needs_modifier.c_str(), "", ""},
            {"open_folder", "Win+P", false, no_win.c_str(), "", ""},
            {"open_folder", "Win+P", true, "", "Win+P", "Shortcut assigned"},
            {"open_folder", "Alt+1", false, "That shortcut is already assigned to Radio.", "", ""},
            {"player_mute", "Alt+1", false, "", "Alt+1", "Shortcut assigned"},
            {"player_mute", "Alt+1", true, "That shortcut is already assigned to Radio.", "", ""},
            {"open_folder", "", true, "", "", "Shortcut cleared."},
        };
        for (const auto& c : cases) {
            // A new recorder for each row, so the count of boxes belongs to this row alone.
            RecordingPrompts boxes;
            select(c.key);
            // Taken by value before the click, so that a refusal can be shown to have left the
            // entry untouched.
            const ShortcutEntry before = page->working_copy().entry_of(c.key);
            page->shortcut_text->SetValue(c.typed);
            page->global_check->SetValue(c.global);
            // Remembering the count, not the last text, lets a refused row prove that nothing at
            // all was spoken.
            const size_t spoken = frame.said.size();
            click(page->assign_button);
            if (*c.box) {
                // Stops here if no box came up, since the next line reads the first one. Inside a
                // lambda an ASSERT leaves just the lambda, not the whole test.
                ASSERT_EQ(boxes.shown.size(), 1u) << c.typed;
                EXPECT_EQ(boxes.shown[0],
                          std::make_pair(std::string(c.box), std::string("Shortcut Keys")));
                EXPECT_EQ(page->working_copy().entry_of(c.key), before) << c.typed;
                EXPECT_EQ(page->shortcut_text->GetValue(), c.typed);  // left as typed
                EXPECT_EQ(frame.said.size(), spoken);
            } else {
                EXPECT_TRUE(boxes.shown.empty()) << c.typed;
                EXPECT_EQ(page->working_copy().entry_of(c.key),
                          (ShortcutEntry{c.stored, c.global}));
                // The field shows the stored spelling, not the typed one: " Control+Alt+P "
                // becomes "Ctrl+Alt+P".
                EXPECT_EQ(page->shortcut_text->GetValue(), c.stored);
                EXPECT_EQ(last_said(frame.said), c.spoken);
                EXPECT_EQ(page->actions_list->GetSelection(), action_index(c.key));
                // The list row is rewritten in place: its text follows the new entry while the
                // selection stays where it was.
                EXPECT_EQ(page->actions_list->GetStringSelection().utf8_string(),
                          page->working_copy().list_line(action(c.key)));
            }
        }
        // An empty assignment keeps the box's flag but reads as unassigned.
        EXPECT_EQ(page->actions_list->GetStringSelection(), "Open folder, no shortcut, unassigned");
    });
}

// One story told in order: each step relies on the key the step before freed or took, so the
// blocks cannot be swapped.
TEST_F(PageFixture, ClearResetAndRestoreDefaults) {
    shown([&] {
        select("task_radio");
        click(page->clear_button);
        EXPECT_EQ(page->working_copy().entry_of("task_radio"), (ShortcutEntry{"", false}));
        EXPECT_EQ(last_said(frame.said), "Shortcut cleared.");
        // Alt+1 is free now; Reset gives it back to Radio although another action took it.
        select("open_folder");
        page->shortcut_text->SetValue("Alt+1");
        click(page->assign_button);
        select("task_radio");
        // Reset runs no conflict check: after this click both Radio and Open folder hold Alt+1.
        click(page->reset_button);
        EXPECT_EQ(page->working_copy().entry_of("task_radio"), (ShortcutEntry{"Alt+1", false}));
        EXPECT_EQ(page->shortcut_text->GetValue(), "Alt+1");
        EXPECT_EQ(last_said(frame.said), "Shortcut reset.");
        {
            // The inner scope ends this recorder before the one that answers yes is created, so
            // the two never overlap.
            RecordingPrompts no;
            no.answer_all(false);
            click(page->restore_button);
            ASSERT_EQ(no.asked.size(), 1u);
            EXPECT_EQ(no.asked[0],
                      std::make_pair(std::string("Restore all shortcut keys to their defaults?"),
                                     std::string("Restore Shortcut Defaults")));
            EXPECT_EQ(page->working_copy().entry_of("open_folder").shortcut, "Alt+1");
        }
        RecordingPrompts yes;
        yes.answer_all(true);
        click(page->restore_button);
        // Open folder has no key by default, so restoring takes away the Alt+1 it was given above.
        EXPECT_EQ(page->working_copy().entry_of("open_folder"), (ShortcutEntry{"", false}));
        EXPECT_EQ(last_said(frame.said), "Shortcut defaults restored.");
        // Cancel drops every edit: nothing reached the map.
        EXPECT_EQ(data["shortcuts"]["open_folder"]["shortcut"], "");
    });
}

// The whole road with keys through the X server: choose an action, type the key,
// Assign, OK; the key is in settings.json and the confirmation was spoken.
TEST(OptionsShortcutsGui, AssignThroughTheKeyboardAndOkSavesIt) {
    TestMainFrame frame;
    UserData data = default_user_data();
    auto* dialog = new OptionsDialog(&frame, data);
    ShortcutKeysPage* page = dialog->shortcut_page;
    const int row = action_index("open_folder");
    // action_index gives -1 for a key that is not in the visible list, and step 1 could not select
    // such a row.
    ASSERT_GE(row, 0);
    // Position in the key script. Even steps from 0 to 6 send keys, and the odd step after each
    // one waits for the effect.
    int step = 0;
    // Time of the last step change or of the last request for the foreground. Both the 500 ms and
    // the 5 s waits are measured from it.
    auto stamp = std::chrono::steady_clock::now();
    auto since_stamp = [&] { return std::chrono::steady_clock::now() - stamp; };
    // The dialog in front, asked for again now and then: keys reach only the
    // window the desktop has made active, and a loaded desktop can be slow to.
    auto in_front = [&] {
        if (dialog->IsActive()) return true;
        if (since_stamp() > 500ms) {
            shell::force_foreground_window(dialog, nullptr, shell::ForegroundVariant{});
            stamp = std::chrono::steady_clock::now();
        }
        return false;
    };
    // Focus asked for and kept, in front, over several polls, so no late focus
    // change eats keys.
    int focused_polls = 0;
    // Counts polls in a row. Losing the foreground or the focus sets the count back to zero, so
    // five good polls must follow each other before keys are sent.
    auto focused_for_a_while = [&](wxWindow* control) {
        if (!in_front()) {
            focused_polls = 0;
            return false;
        }
        if (!control->HasFocus()) {
            control->SetFocus();
            focused_polls = 0;
            return false;
        }
        return ++focused_polls >= 5;
    };
    auto next = [&] {
        ++step;
        focused_polls = 0;
        stamp = std::chrono::steady_clock::now();
    };
    // A key that had no effect for a while was lost (sent while another window
    // was in front): the step before sends it again.
    auto lost = [&] {
        // Leaves the stamp alone when stepping back, so if the dialog is not active, the repeated
        // step asks for the foreground on its first poll instead of waiting another 500 ms.
        if (since_stamp() < 5s) return false;
        --step;
        focused_polls = 0;
        return true;
    };
    // The callback runs inside the dialog's modal loop and returns false to be polled again. On a
    // time-out the dialog is cancelled, so ShowModal() returns and the test fails instead of
    // hanging.
    Poller poller(
        [&] {
            switch (step) {
                case 0:
                    // Starts from a control other than the action list, so that focus on the list
                    // in the next step can only mean the shortcut worked.
                    if (!focused_for_a_while(dialog->player_radio)) return false;
                    send_keys("ctrl+shift+5");
                    next();
                    return false;
                case 1:
                    // The comma runs lost() for its effect on the step and then returns false,
                    // whatever lost() answered.
                    if (!page->actions_list->HasFocus()) return lost(), false;
                    page->actions_list->SetSelection(row);
                    page->load_selected();
                    page->shortcut_text->SetFocus();
                    next();
                    return false;
                case 2:
                    if (!focused_for_a_while(page->shortcut_text)) return false;
                    // The typing runs as a detached process, so this callback returns at once and
                    // the dialog's loop is free to receive the characters as they arrive, 30 ms
                    // apart.
                    platform::ChildProcess(
                        {"xdotool", "type", "--clearmodifiers", "--delay", "30", "ctrl+alt+p"})
                        .detach();
                    next();
                    return false;
                case 3:
                    // Waits for the complete text, as the characters come one by one. If some were
                    // lost, the field is emptied before the step is repeated, or the second try
                    // would be added to the remains of the first.
                    if (page->shortcut_text->GetValue() != "ctrl+alt+p") {
                        if (lost()) page->shortcut_text->Clear();
                        return false;
                    }
                    page->assign_button->SetFocus();
                    next();
                    return false;
                case 4:
                    if (!focused_for_a_while(page->assign_button)) return false;
                    send_keys("Return");  // Enter on a button presses it
                    next();
                    return false;
                case 5:
                    // The emptiness test comes first, because before the first confirmation there
                    // is no last text to read.
                    if (frame.said.empty() || last_said(frame.said) != "Shortcut assigned")
                        return lost(), false;
                    // Focus has to leave the Assign button, where Enter would press it again
                    // instead of accepting the dialog.
                    page->shortcut_text->SetFocus();
                    next();
                    return false;
                case 6:
                    if (!focused_for_a_while(page->shortcut_text)) return false;
                    send_keys("Return");  // Enter outside a button is OK
                    next();
                    return false;
                case 7:
                    if (dialog->IsShown()) return lost(), false;
                    next();
                    return true;
                default:
                    return true;
            }
        },
        [&] { dialog->EndModal(wxID_CANCEL); }, 30s);
    const int result = dialog->ShowModal();
    EXPECT_FALSE(poller.timed_out()) << "stopped at step " << step;
    ASSERT_EQ(result, wxID_OK);
    // The end of the modal loop only hides the dialog; its controls can be read until Destroy().
    EXPECT_EQ(page->shortcut_text->GetValue(), "Ctrl+Alt+P");
    const std::string path = dialog->requested_data_location();
    EXPECT_EQ(path, data_paths().user_data_dir.string());  // nothing to move
    // Carries the accepted edits into `data`. It must come before the save below, which writes
    // `data` and knows nothing of the dialog.
    dialog->apply();
    EXPECT_FALSE(dialog->action.has_value());
    dialog->Destroy();
    save_user_data(data);
    // Reads the file back with a separate parser call, so the checks cover what reached the disk
    // and not the map in memory.
    std::ifstream in(data_paths().user_data_file);
    const auto saved = nlohmann::json::parse(in);
    EXPECT_EQ(saved["shortcuts"]["open_folder"]["shortcut"], "Ctrl+Alt+P");
    EXPECT_EQ(saved["shortcuts"]["open_folder"]["global"], false);
    EXPECT_EQ(saved["player_only_mode"], false);
}

}  // namespace
