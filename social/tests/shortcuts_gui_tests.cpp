// The main window's keys on the virtual desktop: the key table without
// shortcut settings, the digit and quick navigation keys as heard, a global
// hotkey pressed while another program has the focus, the Command Centre, the
// context help of the posts list and the reading keys over real rows.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <nlohmann/json.hpp>

#include <quilmo/platform/processes.h>
#include <quilmo/platform/windows.h>

#include "base/text.h"
#include "platform/tests/desk_support.h"
#include "shell/tests/conformance.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/recording_prompts.h"
#include "shell/wx_scheduler.h"
#include "social/core/constants.h"
#include "social/posting/pick_dialogs.h"
#include "social/settings/command_palette_dialog.h"
#include "social/settings/options_dialog.h"
#include "social/settings/prompt_dialogs.h"
#include "social/tests/add_account_canceller.h"
#include "social/tests/recorder_browser.h"
#include "social/tests/social_test_env.h"
#include "social/timeline/main_frame.h"
#include "social/timeline/timeline_items.h"
#include "social/ui/activation.h"
#include "social/ui/speaker.h"

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::social;
using namespace std::chrono_literals;
using nlohmann::ordered_json;
using shell::testing::HeardLog;
using shell::testing::wait_until;

namespace {

// Each test gets its own data folder and window. The usual order is write_settings, open, then
// keys or direct calls, with the results read from what was spoken, the status bar and the
// window's own state. The members exist before SetUp and last until after TearDown, so the window
// closes while the folder, the speech log and the prompt recorder are still there.
class SocialShortcutsWindow : public ::testing::Test {
  protected:
    // Settings has to exist before write_settings puts its file there, and both folders before
    // open passes the data folder to the window.
    void SetUp() override {
        data = dir.path / "QuilmoSocial";
        fs::create_directories(data / "Settings");
        fs::create_directories(data / "Cache");
    }
    // wxWidgets destroys a closed top-level window later, from the event loop, so the wait lets
    // that finish. A window left over would otherwise be found by the next test's searches through
    // wxTopLevelWindows.
    void TearDown() override {
        if (frame) frame->Close(true);
        wait_until([] { return wxTopLevelWindows.empty(); }, 5s);
    }
    // Call this before open, so that the file is in place when the window is built on the data
    // folder.
    void write_settings(const ordered_json& settings) {
        social::testing::write_all(data / "Settings" / "settings.json", settings.dump());
    }
    MainFrame* open() {
        MainFrame::Services services;
        services.data_folder = data;
        services.scheduler = &shell::ui_scheduler();
        services.speaker = &speaker();
        // A fixed answer, so that the result does not depend on whether the machine running the
        // test has a screen reader.
        services.screen_reader_check = [] { return true; };
        frame = new MainFrame(std::move(services));
        frame->Show();
        // The window manager's own activation of the new window goes first: one that
        // came in the middle of a test's keys took the focus for a moment, and a key
        // sent then was lost.
        EXPECT_TRUE(in_front()) << "the window did not come to the front";
        return frame;
    }
    // Both views must agree: wxWidgets learns of an activation from an event, while the desktop
    // may already name another window as the foreground one, or the reverse.
    bool in_front() {
        return wait_until(
            [&] {
                return frame->IsActive() &&
                       platform::foreground_window() == platform::handle_of(frame);
            },
            10s);
    }
    // Compares the whole utterance, so a test expecting only the start of a text uses wait_heard
    // with its own condition.
    bool said(const std::string& text) {
        return heard.wait_heard([&](const std::string& t) { return t == text; });
    }
    // Counts what has been spoken since the last mark and does not wait, so a caller expecting
    // more speech polls it. Entries of other kinds are passed over, and rfind with position 0
    // matches at the start of the text alone.
    int said_count(const std::string& prefix) {
        int count = 0;
        for (const auto& entry : heard.since_mark())
            if (entry.kind == "speak" && entry.text.rfind(prefix, 0) == 0) ++count;
        return count;
    }
    // Rows shown in Home as a loaded timeline would show them.
    void show_home(const std::vector<ordered_json>& posts) {
        // Rows keep the order of the posts given, so a test can select a post by its place in the
        // list. A failed ASSERT here leaves this helper but not the test that called it.
        TimelineItems items;
        for (const auto& post : posts) items.push_back(make_item(post));
        frame->show_statuses("Home", items, false, false);
        ASSERT_EQ(frame->posts_count(), int(posts.size()));
    }
    social::testing::TempDir dir;
    fs::path data;
    MainFrame* frame = nullptr;
    HeardLog heard;
    social::testing::AddAccountCanceller no_sign_in;
    // Without an account a switch's load is an error box: recorded, not shown.
    shell::testing::RecordingPrompts prompts;
};

// The html goes in as it is, so the caller writes the markup and any escaping. The date and counts
// are fixed, and the account's id is derived from the post's: post 1 by ann belongs to account a1.
ordered_json shortcuts_post(const std::string& id, const std::string& author,
                            const std::string& html) {
    return {{"id", id},
            {"created_at", "2026-03-01T10:00:00Z"},
            {"account", {{"id", "a" + id}, {"acct", author}, {"display_name", author}}},
            {"content", html},
            {"url", "https://social.example/@" + author + "/" + id},
            {"visibility", "public"},
            {"favourites_count", 1},
            {"reblogs_count", 0},
            {"replies_count", 2}};
}

TEST_F(SocialShortcutsWindow, WithoutShortcutSettingsTheTableHoldsTheFixedRowsAndNothingIsGrabbed) {
    open();
    const auto& rows = frame->accelerator_table_rows();
    // front and back below need at least one row, so an empty table ends the test here.
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front().key_code, 'X');
    EXPECT_EQ(rows.front().id, frame->command_ids()[CommandId::ID_TOGGLE_QUICK_NAVIGATION]);
    EXPECT_EQ(rows.back().key_code, 'Z');
    EXPECT_EQ(rows.back().id, frame->command_ids()[CommandId::ID_CONTEXT_HELP]);
    // With no settings file, no command has a key of its own, so nothing is registered with the
    // desktop and the window has no shortcut actions beyond the fixed rows.
    EXPECT_TRUE(frame->registered_hotkeys().empty());
    EXPECT_TRUE(frame->app_shortcut_actions().empty());

    shell::testing::keys_to(frame, frame->posts(), "ctrl+2");
    EXPECT_TRUE(said("Mentions timeline"));
    EXPECT_EQ(frame->current_area(), "Mentions");
    shell::testing::keys_to(frame, frame->posts(), "ctrl+alt+x");
    EXPECT_TRUE(said("Quick Navigation on"));
    EXPECT_TRUE(frame->quick_navigation_enabled());
    // Quick navigation's digits switch; a letter of no command is used up.
    shell::testing::keys_to(frame, frame->posts(), "3");
    EXPECT_TRUE(said("Notifications timeline"));
    // The switches so far leave Home, Mentions, Notifications as the history. One step back gives
    // Mentions, the next Home, and the third has nowhere to go and says so.
    shell::testing::keys_to(frame, frame->posts(), "alt+Left");
    EXPECT_TRUE(said("Mentions timeline"));
    frame->navigate_timeline_history(-1);
    EXPECT_TRUE(said("Home timeline"));
    heard.mark();
    frame->navigate_timeline_history(-1);
    EXPECT_TRUE(said("No previous timeline"));
    // The status bar's text ends with a full stop and the spoken one does not, so the two are
    // compared separately.
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(), "No previous timeline.");

    // Wrapping from the first timeline to the last.
    frame->move_timeline_by(-1);
    // Compared with the window's own order instead of a name, so the check holds whichever
    // timeline comes last.
    EXPECT_EQ(frame->current_area(), frame->timeline_order().back());
    frame->close_active_item();
    EXPECT_TRUE(said("No open item"));
}

TEST_F(SocialShortcutsWindow,
       AGlobalNextTimelineWorksFromAnotherProgramAndASecondOnItsKeyIsReported) {
    // Both commands ask for the same key, written in different case. They must be recognised as
    // one combination: the first gets it and the second is reported.
    write_settings({{"command_shortcuts",
                     {{"special:next_timeline", {{"shortcut", "Ctrl+Alt+N"}, {"global", true}}},
                      {"special:timeline_up", {{"shortcut", "ctrl+alt+n"}, {"global", true}}}}}});
    open();
    EXPECT_TRUE(said("Some global shortcut keys could not be registered"));
    // Exactly one registration is needed before begin is dereferenced on the next line.
    ASSERT_EQ(frame->registered_hotkeys().size(), 1u);
    EXPECT_EQ(frame->registered_hotkeys().begin()->second, "special:next_timeline");
    // A global key is not in the window's own table.
    for (const auto& row : frame->accelerator_table_rows())
        EXPECT_FALSE(row.key_code == 'N' && row.flags == (wxMOD_CONTROL | wxMOD_ALT));

    // The other program comes once the window manager has put this one in front: a
    // front it gave this window late would be taken for the hotkey's.
    ASSERT_TRUE(shell::testing::bring_to_front(frame));
    // A path in the test's own folder, given to the other program as its argument.
    const fs::path typed = dir.path / "typed";
    platform::ChildProcess other(
        {platform::testing::test_program("desk_other_window"), typed.string()});
    platform::WindowHandle window = 0;
    // The window appears some time after the process starts. It is recognised by its process id,
    // and a handle of 0 means it has not been found yet.
    ASSERT_TRUE(wait_until(
        [&] {
            for (const auto& w : platform::top_level_windows())
                if (w.pid == other.pid()) window = w.handle;
            return window != 0;
        },
        10s));
    platform::raise_and_activate(window);
    // The key must not be sent until the other window really is in front, or the test would show
    // only that the shortcut works from inside this one.
    ASSERT_TRUE(wait_until([&] { return platform::foreground_window() == window; }, 10s));
    heard.mark();
    // Sent through the desktop to whatever has the focus, unlike keys_to, which is given this
    // window and its list as the target.
    platform::testing::run("xdotool key ctrl+alt+n");
    EXPECT_TRUE(said("Mentions timeline"));
    EXPECT_EQ(frame->current_area(), "Mentions");
    // Handling the hotkey must leave the focus where the user was working: the timeline changes
    // and is spoken, but the window does not come forward.
    EXPECT_EQ(platform::foreground_window(), window);
}

TEST_F(SocialShortcutsWindow, TheCommandCentreFindsByAliasAndRunsTheChoiceOnceItHasGone) {
    open();
    std::vector<std::string> unboost;
    size_t ctrl_shift_rows = 0;
    bool dialog_gone_before_run = false;
    // Set up before the command is run, because the Centre is worked while run_command has not yet
    // returned. The function is called again until it returns true, so everything after the check
    // for the dialog happens once.
    shell::testing::Poller drive(
        [&] {
            CommandPaletteDialog* centre = nullptr;
            for (wxWindow* window : wxTopLevelWindows)
                if (auto* d = dynamic_cast<CommandPaletteDialog*>(window); d && d->IsShown())
                    centre = d;
            if (!centre) return false;
            // filtered_commands holds positions in the list of commands, not names. Looking them
            // up here relies on this call giving the same rows in the same order as the dialog
            // has.
            const auto rows = frame->command_palette_commands(true);
            centre->field()->ChangeValue("unboost");
            centre->update_matches();
            for (size_t at : centre->filtered_commands()) unboost.push_back(rows[at].name);
            // Typed in capitals while the rows write Ctrl+Shift, so this also shows that the
            // search ignores case and covers the shortcut text.
            centre->field()->ChangeValue("CTRL+SHIFT");
            centre->update_matches();
            ctrl_shift_rows = centre->filtered_commands().size();
            centre->field()->ChangeValue("options");
            centre->update_matches();
            shell::testing::press(centre->ok_button());
            return true;
        },
        [] {}, 20s);
    // Options opens once the Centre has gone; it is cancelled at once.
    bool centre_gone_when_options_opened = false;
    // This too must be waiting before the command runs, since Options is modal and would hold the
    // test until someone ended it.
    shell::testing::Poller options(
        [&] {
            for (wxWindow* window : wxTopLevelWindows)
                if (auto* d = dynamic_cast<OptionsDialog*>(window); d && d->IsModal()) {
                    // Taken at the moment Options is found; a check made after the wait would not
                    // show which dialog went first.
                    centre_gone_when_options_opened = std::none_of(
                        wxTopLevelWindows.begin(), wxTopLevelWindows.end(), [](wxWindow* w) {
                            return dynamic_cast<CommandPaletteDialog*>(w) && w->IsShown();
                        });
                    d->EndModal(wxID_CANCEL);
                    return true;
                }
            return false;
        },
        [] {}, 20s);
    frame->run_command(frame->command_ids()[CommandId::ID_COMMANDS]);
    EXPECT_FALSE(drive.timed_out());
    // The word typed is not in the name found, so the match comes from an alias, and no other
    // command may share it.
    EXPECT_EQ(unboost, std::vector<std::string>{"Remove Boost"});
    // Counted from the rows themselves, so adding a command with such a shortcut changes both
    // sides alike. Each comparison adds 0 or 1.
    size_t expected = 0;
    for (const auto& row : frame->command_palette_commands(true))
        expected += row.shortcut.find("Ctrl+Shift") != std::string::npos;
    EXPECT_EQ(ctrl_shift_rows, expected);
    // The choice waits for the next turn of the loop, after the Centre has gone.
    dialog_gone_before_run = std::none_of(
        wxTopLevelWindows.begin(), wxTopLevelWindows.end(),
        [](wxWindow* w) { return dynamic_cast<CommandPaletteDialog*>(w) && w->IsShown(); });
    EXPECT_TRUE(dialog_gone_before_run);
    // The wait also keeps the event loop turning, which the postponed command needs in order to
    // run.
    EXPECT_TRUE(wait_until([&] { return options.done(); }, 20s));
    EXPECT_FALSE(options.timed_out());
    EXPECT_TRUE(centre_gone_when_options_opened);
}

TEST_F(SocialShortcutsWindow, ContextHelpFollowsTheFocusAndQuickNavigation) {
    open();
    frame->posts()->SetFocus();
    // The focus arrives through an event after SetFocus, and the help text depends on it, so
    // asking at once could describe another control.
    ASSERT_TRUE(wait_until([&] { return wxWindow::FindFocus() == frame->posts(); }, 5s));
    // The line breaks on both sides make this match a whole line of the help, not part of a longer
    // one.
    EXPECT_NE(frame->context_help_text().find("\nControl+C copies the focused post.\n"),
              std::string::npos);
    frame->on_toggle_quick_navigation();
    EXPECT_NE(frame->context_help_text().find("Quick Navigation Keys are on.\n\nN creates"),
              std::string::npos);
    wxButton* view = nullptr;
    // The button has no accessor, so it is looked up by its label among the controls beside the
    // posts list.
    for (wxWindow* child : frame->posts()->GetParent()->GetChildren())
        if (auto* button = dynamic_cast<wxButton*>(child); button && button->GetLabel() == "View")
            view = button;
    ASSERT_TRUE(view);
    view->SetFocus();
    ASSERT_TRUE(wait_until([&] { return wxWindow::FindFocus() == view; }, 5s));
    // Quick navigation is still on here, yet the whole text is compared: its keys belong to the
    // help for the list and must not appear for a button.
    EXPECT_EQ(frame->context_help_text(),
              "This is the View button on the main screen.\n\n"
              "Enter or Space opens Post Details for the focused post.\n"
              "Enter also opens Post Details from the Posts list.\n"
              "Tab moves to the next main-screen control.\n"
              "Shift+Tab moves to the previous main-screen control.");
}

TEST_F(SocialShortcutsWindow, ReadingKeysOverRowsColumnsFindAndCopy) {
    open();
    // Each Find answers its dialog with "ann" once the desktop has it in front, and
    // the test goes on once the main window is back there: a dialog ended before the
    // desktop had shown it was activated late, and took keys meant for the list.
    const auto find_dialog = []() -> FindDialog* {
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* d = dynamic_cast<FindDialog*>(window); d && d->IsModal()) return d;
        return nullptr;
    };
    // on_find holds the test in a modal dialog, so the poller that answers it has to exist first.
    // The result is true only if the dialog was answered in time and the main window came back to
    // the front.
    auto find_ann = [&] {
        int waits = 0;
        shell::testing::Poller answer(
            [&] {
                FindDialog* d = find_dialog();
                if (!d) return false;
                if (!d->IsActive()) {
                    // The window manager's own activation first; asked for only once
                    // it is late, as a request of ours would come on top of it.
                    if (++waits % 25 == 0) force_foreground_window(d, d->field());
                    return false;
                }
                d->field()->ChangeValue("ann");
                d->EndModal(wxID_OK);
                return true;
            },
            [&] {
                // Ends the dialog at the time-out, so that on_find returns and the test fails
                // instead of hanging.
                if (FindDialog* d = find_dialog()) d->EndModal(wxID_CANCEL);
            },
            10s);
        frame->on_find();
        return !answer.timed_out() && in_front();
    };
    // Home has no rows yet. The dialog still opens and takes the text, and the message about
    // having nothing to search comes afterwards.
    ASSERT_TRUE(find_ann());
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_EQ(prompts.shown.back().first, "No posts to search.");

    // Two votes and one out of three give the 67% and 33% expected in the copied text further
    // down.
    ordered_json poll = shortcuts_post("3", "dan", "<p>Tea or coffee?</p>");
    poll["poll"] = {
        {"options",
         {{{"title", "Tea"}, {"votes_count", 2}}, {{"title", "Coffee"}, {"votes_count", 1}}}},
        {"votes_count", 3},
        {"voters_count", 3},
        {"multiple", false},
        {"expired", true}};
    ordered_json boost = shortcuts_post("4", "bob", "");
    // The assignment copies the poll post, so it must be complete by now. The boost's own content
    // is empty, and what is read or copied comes from the inner post.
    boost["reblog"] = poll;
    // Row 0 is ann, row 1 carl and row 2 bob's boost of dan. Only row 0 contains "ann", which the
    // Find steps below depend on.
    show_home({shortcuts_post("1", "ann", "<p>Annual report</p>"),
               shortcuts_post("2", "carl", "<p>Lunch</p>"), boost});

    // Right at the last column names the end each time.
    frame->posts()->SetFocus();
    frame->posts()->SetSelection(2);
    // said_count counts from this mark, so earlier speech cannot add to the total.
    heard.mark();
    shell::testing::keys_to(frame, frame->posts(),
                            "Right Right Right Right Right Right Right Right");
    ASSERT_TRUE(
        heard.wait_heard([](const std::string& t) { return t.rfind("End of Columns, ", 0) == 0; }));
    // Two announcements show that a further Right at the end repeats the message instead of
    // staying silent. Waiting is needed because speech may still be arriving after the first one.
    ASSERT_TRUE(wait_until([&] { return said_count("End of Columns, Replies") >= 2; }, 5s))
        << HeardLog::joined(heard.texts());

    // Find "ann" from the first row wraps over the others and tries the start row last.
    frame->posts()->SetSelection(0);
    heard.mark();
    ASSERT_TRUE(find_ann());
    EXPECT_EQ(frame->find_text(), "ann");
    EXPECT_EQ(frame->actual_selected_post_index(), 0);
    // Repeats the search with the remembered text and no dialog, so no poller is needed. The only
    // match is the row it starts from, and the selection comes back to it.
    frame->on_find_next();
    EXPECT_EQ(frame->actual_selected_post_index(), 0);
    EXPECT_TRUE(said("Found ann"));

    // Copy Post of the boost, as another program reads the clipboard.
    frame->posts()->SetSelection(2);
    frame->on_copy_post();
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(), "Post copied.");
    // The expected text is written by another program with an empty newline setting, which keeps
    // each CR LF pair as it is. The file then holds exactly the bytes the clipboard should give.
    const fs::path golden = dir.path / "golden.txt";
    ASSERT_EQ(platform::testing::run(
                  "python3 -c \"import sys; open(sys.argv[1], 'w', newline='').write("
                  "'\\r\\n'.join(['bob boosted dan', '', 'Tea or coffee?', '', 'Poll', "
                  "'1. Tea. 2 votes, 67%', '2. Coffee. 1 vote, 33%', 'Total votes: 3', "
                  "'Voters: 3', 'Single selection', 'Poll closed']))\" " +
                  platform::testing::quoted(golden.string()))
                  .exit_code,
              0);
    const auto clip = platform::testing::run("xclip -selection clipboard -o");
    EXPECT_EQ(clip.output, social::testing::read_all(golden));

    // The comparison stops after "Date: ", so the wording of the date itself is left open.
    frame->posts()->SetSelection(1);
    frame->run_command(frame->command_ids()[CommandId::ID_SPEAK_FULL_POST]);
    EXPECT_TRUE(heard.wait_heard(
        [](const std::string& t) { return t.rfind("Author: carl, Post: Lunch, Date: ", 0) == 0; }));
}

TEST_F(SocialShortcutsWindow, OpenLinksOpensTheOrdinaryLinkAloneAndOnlyWebAddresses) {
    social::testing::RecorderBrowser browser;
    // With this setting a post with a single link opens it without showing the list of links.
    write_settings({{"open_single_link_without_dialog", true}});
    open();
    // The first post has two anchors, but the hashtag does not count as an ordinary link, so one
    // is left and no dialog appears. The second post's only link is a file address.
    show_home({shortcuts_post("1", "ann",
                              "<p>See <a href=\"https://example.org/page\">example.org/page</a> "
                              "<a href=\"https://social.example/tags/tea\" class=\"mention "
                              "hashtag\">#<span>tea</span></a></p>"),
               shortcuts_post("2", "bob", "<p><a href=\"file:///etc/hosts\">hosts</a></p>")});
    frame->posts()->SetSelection(0);
    frame->on_open_links();
    EXPECT_TRUE(said("Opened link"));
    // The address can reach the recorder later than the spoken message, so it is waited for.
    EXPECT_TRUE(wait_until([&] { return !browser.opened().empty(); }, 10s));
    EXPECT_EQ(browser.opened(), std::vector<std::string>{"https://example.org/page"});
    // Another kind of address is not handed to the desktop at all.
    frame->posts()->SetSelection(1);
    frame->on_open_links();
    EXPECT_TRUE(said("No external links found in this post"));
    // Still the one address from the first post, so the second call added nothing.
    EXPECT_EQ(browser.opened().size(), 1u);
}

TEST_F(SocialShortcutsWindow, CopyLinkCopiesTheChosenLinkByItsButtonsOwnKey) {
    open();
    show_home({shortcuts_post("1", "ann",
                              "<p><a href=\"https://example.org/one\">one</a> and "
                              "<a href=\"https://example.org/two\">two</a></p>")});
    // Set once the keys have been sent. From then on the poller waits for the dialog to go, and
    // does not send them a second time.
    bool pressed = false;
    std::string key;
    std::vector<std::string> mnemonics;
    shell::testing::Poller chooser(
        [&] {
            LinkListDialog* list = nullptr;
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = dynamic_cast<LinkListDialog*>(w); d && d->IsModal()) list = d;
            // Done once the dialog has gone; still there at the time-out, it is ended.
            if (!list || pressed) return pressed && !list;
            if (!list->IsActive()) {
                // Keys go to the active window, so they are held back until a later poll finds the
                // dialog active.
                force_foreground_window(list, list->listbox);
                return false;
            }
            // The key the Copy button's label gives it, and every button's.
            std::vector<wxButton*> buttons;
            // Buttons may sit inside panels, so the search goes down through all children. It is a
            // named std::function because a plain lambda cannot call itself by name.
            const std::function<void(wxWindow*)> collect = [&](wxWindow* window) {
                for (wxWindow* child : window->GetChildren()) {
                    if (auto* button = dynamic_cast<wxButton*>(child)) buttons.push_back(button);
                    collect(child);
                }
            };
            collect(list);
            for (wxButton* button : buttons) {
                {
                    const std::string label = button->GetLabel().utf8_string();
                    // The character after the ampersand is the button's Alt key: a label such as
                    // "Cop&y" gives "y". A label without an ampersand gives an empty text.
                    const auto amp = label.find('&');
                    const std::string letter = amp == std::string::npos
                                                   ? ""
                                                   : base::to_lower_ascii(label.substr(amp + 1, 1));
                    mnemonics.push_back(letter);
                    if (button->GetId() == wxID_OK) key = letter;
                }
            }
            // Down moves from the first link to the second, so the copied address shows that the
            // selection was used and not just the first row.
            shell::testing::send_keys("Down alt+" + key);
            pressed = true;
            return false;
        },
        [] { shell::testing::end_every_modal_dialog(); }, 15s);
    shell::testing::keys_to(frame, frame->posts(), "ctrl+alt+c");
    ASSERT_TRUE(wait_until([&] { return chooser.done(); }, 20s));
    EXPECT_FALSE(chooser.timed_out());
    // The list includes the Copy button's own letter, so a count of 1 means that no other button
    // in the dialog shares it.
    EXPECT_EQ(std::count(mnemonics.begin(), mnemonics.end(), key), 1) << "Alt+" << key;
    EXPECT_TRUE(
        wait_until([&] { return frame->GetStatusBar()->GetStatusText() == "Link copied."; }, 10s));
    // Read by a separate program, which shows that the address really reached the desktop's
    // clipboard.
    EXPECT_EQ(platform::testing::run("xclip -selection clipboard -o").output,
              "https://example.org/two");
    shell::testing::end_every_modal_dialog();
}

TEST_F(SocialShortcutsWindow, MinimisingWithTheTrayOptionHidesToTheTrayAndRestoreBringsItBack) {
    write_settings({{"minimize_to_tray", true}});
    open();
    frame->Raise();
    // Minimising starts from a window that is really active, not one still being raised.
    ASSERT_TRUE(wait_until([&] { return frame->IsActive(); }, 5s));
    frame->Iconize(true);
    EXPECT_TRUE(said("QuilmoSocial minimized to system tray"));
    // Both must hold together: a window hidden without its tray icon would leave the user no way
    // back to it.
    EXPECT_TRUE(wait_until([&] { return !frame->IsShown() && frame->has_taskbar_icon(); }, 5s));
    // The window is hidden, so the toggle brings it back, and the tray icon goes with it.
    frame->toggle_tray_visibility();
    EXPECT_TRUE(said("QuilmoSocial restored"));
    EXPECT_TRUE(frame->IsShown());
    EXPECT_FALSE(frame->has_taskbar_icon());

    // Changed in the running window without reopening it, so the option has to be read at the time
    // of minimising.
    frame->settings()["minimize_to_tray"] = false;
    frame->Iconize(true);
    EXPECT_TRUE(wait_until([&] { return frame->IsIconized(); }, 5s));
    // There is no event to wait for when nothing should happen, so the loop runs a little longer
    // to give a late hide the chance to show up.
    platform::testing::pump(300ms);
    // A minimised window still counts as shown in wxWidgets, which tells an ordinary minimise from
    // hiding to the tray.
    EXPECT_TRUE(frame->IsShown());
    EXPECT_FALSE(frame->has_taskbar_icon());
}

}  // namespace
