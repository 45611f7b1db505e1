// QuilmoSocial's Options on the virtual desktop: its tab and Enter keys sent by
// xdotool, the getters and the data-location rule, the cache clearing through
// the host, the timeline, column, speech and sound tabs, the shortcut keys tab
// on the shell's page, and where-am-I and help as the stand-in hears them.
#include <functional>

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include <quilmo/platform/audio.h>

#include "shell/context_help.h"
#include "shell/shortcut_keys_page.h"
#include "shell/tests/dialog_script.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/recording_prompts.h"
#include "social/core/constants.h"
#include "social/core/sound_manager.h"
#include "social/settings/options_dialog.h"
#include "social/tests/host_frame.h"
#include "social/tests/social_test_env.h"
#include "social/ui/activation.h"
#include "social/ui/sound_pack_dialogs.h"

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::social;
using namespace quilmo::social::testing;
using namespace std::chrono_literals;
using shell::testing::HeardLog;
using shell::testing::Poller;
using shell::testing::RecordingPrompts;
using shell::testing::send_keys;
using shell::testing::wait_until;

namespace {

// Opens the real Options dialog over a host window and works it with desktop keys, with button
// events sent straight to it, or by calling its methods. Values go in through one structure, and
// results are read back from the dialog's getters, from the host's settings and counters, from
// recorded prompts that stand in for message boxes, and from a log of what a screen reader would
// hear. Tests that need keys run inside the dialog's modal loop, and each key is followed by a
// wait, because it arrives later through the desktop.
const std::string ALICE = "alice@mastodon.test";
const std::string ALICE_POSTS = "Posts by alice";

// The values mix good data with entries the dialog must drop or repair: a padded label, a label
// for an unlisted timeline, a number among names, an empty choice, an unknown column and a
// shortcut that is no map. Tests copy this and change only what they need.
OptionsValues sample_values() {
    OptionsValues v;
    v.current_data_folder = default_data_dir();
    v.timeline_order = {"Home", "Mentions", "Notifications", "Messages", "Sent", ALICE_POSTS};
    v.timeline_labels = {{ALICE_POSTS, "  Alice  "}, {"Gone", "Not listed"}};
    v.unified_view_sources = {"Home", "Mentions", 7};
    // The blank and the United View itself get no box, so three boxes remain: Home, Mentions and
    // Notifications.
    v.unified_source_choices = {"Home", "Mentions", "", UNIFIED_VIEW_NAME, "Notifications"};
    v.speech_settings = {{"Notifications", false}};
    v.shortcut_actions = {
        {"command:1", 1, "Boost", "Ctrl+B", "", "Boosts the selected post."},
        {"command:2", 2, "Edit My Profile", "", "", "Edits your profile."},
        {"command:3", 3, "Reply", "Ctrl+R", "", "Replies to the selected post."},
        {"special:next_timeline", 0, "Next timeline", "", "", "Moves to the next timeline."},
    };
    // No action has this key, and its value has the wrong type. It still comes out of the getter,
    // as an empty shortcut that is not global.
    v.command_shortcuts = {{"command:9", "not a map"}};
    v.active_account_label = ALICE;
    v.post_columns = {"Post", "Nonsense", "Author"};
    return v;
}

// The handler runs before this returns, so the result can be checked on the next line. No focus or
// key press is involved, which also makes it work for a button on a tab that is not in front.
void click(wxButton* button) {
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

// Holds one host window and at most one current dialog for each test. Both are raw pointers to
// windows that the toolkit deletes after Destroy, so they are released in TearDown and not by a
// destructor.
class OptionsGui : public ::testing::Test {
  protected:
    void SetUp() override {
        shell::testing::print_wx_asserts();
        fs::create_directories(dir / "Settings");
        host = new HostFrame(dir.path);
        host->Show();
        // Dialogs open over a main window that is in front: a parent mapped after
        // its dialog takes the focus from it for a moment.
        ASSERT_TRUE(shell::testing::wait_focus(host->field, 10s));
    }
    void TearDown() override {
        // The dialog goes before its parent. A test that never opened one leaves the pointer null.
        if (dialog) dialog->Destroy();
        host->Destroy();
        // Destroying a top-level window only queues its deletion, so the event loop must turn for
        // a moment to carry it out before the next test.
        platform::testing::pump(20ms);
    }
    // The dialog is built but not shown, which is enough for tests that only use getters and
    // handlers. A second call overwrites the pointer, so a test that opens two must destroy the
    // first itself.
    OptionsDialog& open(OptionsValues values = sample_values()) {
        dialog = new OptionsDialog(host, std::move(values));
        return *dialog;
    }
    // Shows Options modally, as the main window does, and runs `act` inside its
    // loop; returns how the dialog ended (Cancel when `act` leaves it open).
    int show_modal(const std::function<void()>& act) {
        return shell::testing::show_modal(*dialog, [&] {
            // The dialog's own focus steps on Data location run for a while after it
            // shows: the reader falls quiet once the last has landed.
            ASSERT_TRUE(
                wait_until([&] { return wxWindow::FindFocus() == dialog->data_location_text; }));
            // Waits out what the reader still says about the opening, so that it does not land in
            // the log of the code run next.
            HeardLog().settle(std::chrono::milliseconds(600));
            act();
        });
    }
    // In front with the focus on `control` (the keys go where the desktop's focus is).
    void in_front(wxWindow* control) {
        // A control on a tab not in front takes the toolkit's focus but no keys.
        ASSERT_TRUE(control->IsShownOnScreen()) << shell::testing::describe_window(control);
        // The focus is asked for again on each round only while it is missing, since another
        // window may take it for a moment. A failed assertion returns from this helper alone,
        // which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(wait_until(
            [&] {
                if (!dialog->IsActive() || wxWindow::FindFocus() != control)
                    force_foreground_window(dialog, control);
                return dialog->IsActive() && wxWindow::FindFocus() == control;
            },
            10s));
    }
    std::vector<std::string> labels(const std::vector<wxCheckBox*>& boxes) {
        std::vector<std::string> out;
        // This is the raw label, in which an ampersand marks an access key or is doubled. Names
        // that hold one need GetLabelText instead.
        for (auto* box : boxes) out.push_back(box->GetLabel().utf8_string());
        return out;
    }
    // A pack whose every event is a tone of `seconds`.
    void make_pack(const std::string& name, double seconds) {
        const fs::path pack = dir / "Sounds" / name;
        fs::create_directories(pack);
        // One tone file in the test folder is overwritten for each pack. The packs keep copies, so
        // an earlier pack is not changed by a later length.
        const fs::path tone = dir / "tone.wav";
        ASSERT_EQ(run_shell("sox -n -r 44100 -b 16 -c 1 " + quoted(tone.string()) + " synth " +
                            std::to_string(seconds) + " sine 440 2>/dev/null"),
                  0);
        for (const auto& event : labelled_sound_events())
            fs::copy_file(tone, pack / (std::string(event.file_stem) + ".wav"),
                          fs::copy_options::overwrite_existing);
    }

    // The folder outlives the windows: TearDown runs before the fixture's members are destroyed.
    TempDir dir;
    HostFrame* host = nullptr;
    OptionsDialog* dialog = nullptr;
};

TEST_F(OptionsGui, TabKeysMoveAndSpeakAndEnterOnBrowseIsOk) {
    OptionsDialog& d = open();
    RecordingPrompts prompts;
    const int code = show_modal([&] {
        ASSERT_NO_FATAL_FAILURE(in_front(d.data_location_text));
        EXPECT_EQ(d.notebook->GetSelection(), 0);
        HeardLog log;
        // The digits count from one and the notebook from zero, so 3 opens page 2 and puts the
        // focus on that page's first box.
        send_keys("ctrl+shift+3");
        EXPECT_TRUE(wait_until([&] { return wxWindow::FindFocus() == d.united_checks.at(0); }));
        EXPECT_EQ(d.notebook->GetSelection(), 2);
        EXPECT_TRUE(log.wait_heard("United")) << HeardLog::joined(log.texts());
        // Nine has no tab; the keypad's five, sent after it, shows the keys arrived in turn.
        log.mark();
        send_keys("ctrl+shift+9 ctrl+shift+KP_5");
        EXPECT_TRUE(wait_until([&] { return wxWindow::FindFocus() == d.columns_list; }));
        EXPECT_EQ(d.notebook->GetSelection(), 4);
        EXPECT_TRUE(log.wait_heard("Columns"));
        // The wait above returns on the first match, so this goes through the whole stretch since
        // the mark to show that the unused nine caused no speech of its own.
        for (const auto& heard : log.since_mark()) {
            if (heard.kind == "speak") {
                EXPECT_EQ(heard.text, "Columns");
            }
        }

        d.activate_options_tab(0);
        ASSERT_NO_FATAL_FAILURE(in_front(d.browse_button));
        // Enter on Browse acts as OK and does not press the button, which the empty list of folder
        // requests confirms after the dialog has closed.
        send_keys("Return");
        EXPECT_TRUE(wait_until([&] { return !d.IsModal(); }));
    });
    EXPECT_EQ(code, wxID_OK);
    EXPECT_TRUE(prompts.folder_requests.empty());
}

// The tokens live in the data folder: it never goes where the user did not mean.
TEST_F(OptionsGui, EnterRefusesADataLocationThatIsEmptyRelativeAFileOrInsideTheDataAndStays) {
    const fs::path data = dir / "Data";
    // The current data folder must really exist here, as the last case names a place below it.
    fs::create_directories(data / "Settings");
    write_all(dir / "notes.txt", "not a folder");
    // The texts in `said` are parts of the expected message. The fourth case names a path below a
    // file, so the message must speak of a file found further up the path.
    const struct {
        std::string typed;
        std::string said;
    } cases[] = {
        {"", "The data location is empty."},
        {"rel/dir", "\"rel/dir\" is not a full path."},
        {(dir / "notes.txt").string(), (dir / "notes.txt").string() + " is a file, not a folder."},
        {(dir / "notes.txt" / "below").string(), " is a file, not a folder."},
        {(data / "Inside").string(), "The new data folder is inside the current data folder"},
    };
    OptionsValues values = sample_values();
    values.current_data_folder = data;
    OptionsDialog& d = open(values);
    RecordingPrompts prompts;
    // These two carry the script from one poll to the next: `next` is the case in hand, and `sent`
    // says that its Enter is on the way and its message still awaited.
    size_t next = 0;
    bool sent = false;
    // Each case typed into the field and Enter pressed on the desktop; the
    // refusal must come while the dialog stays open.
    Poller script(
        [&] {
            if (!d.IsModal()) return false;
            if (sent) {
                // The count of messages passes `next` only when this case has been refused, so a
                // later case cannot start on an earlier case's message.
                if (prompts.shown.size() <= next) return false;
                sent = false;
                ++next;
            }
            if (next == std::size(cases)) {
                d.EndModal(wxID_CANCEL);
                return true;
            }
            // When the focus is elsewhere, this round only asks for it back and types nothing. The
            // next round looks again.
            if (!d.IsActive() || wxWindow::FindFocus() != d.data_location_text) {
                force_foreground_window(&d, d.data_location_text);
                return false;
            }
            d.data_location_text->SetValue(wxString::FromUTF8(cases[next].typed));
            send_keys("Return");
            // Without this mark the next poll would type the same case again before its message
            // had come.
            sent = true;
            return false;
        },
        [&] {
            // Reached when the script runs out of time. Ending the dialog lets ShowModal return,
            // and the abort code differs from both Cancel and OK.
            if (d.IsModal()) d.EndModal(wxID_ABORT);
        },
        60s);
    // This blocks until the script ends the dialog. An accepted location would end it with OK
    // instead and show up in the code below.
    const int code = d.ShowModal();
    EXPECT_FALSE(script.timed_out());
    EXPECT_EQ(code, wxID_CANCEL) << "a refused location closed Options";
    ASSERT_EQ(prompts.shown.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(prompts.shown_kinds[i], shell::MessageKind::Error) << cases[i].typed;
        // Each message opens with the same sentence and goes on with the reason, so the two halves
        // are checked apart.
        EXPECT_EQ(prompts.shown[i].first.rfind("Could not change data location. ", 0), 0u)
            << prompts.shown[i].first;
        EXPECT_NE(prompts.shown[i].first.find(cases[i].said), std::string::npos)
            << prompts.shown[i].first;
    }
    EXPECT_EQ(d.get_data_folder(), data);
    // A refusal must also leave the disk alone, so the rejected folder was not created along the
    // way.
    EXPECT_FALSE(fs::exists(data / "Inside"));
}

TEST_F(OptionsGui, GettersFollowTheDataLocationRuleAndFallBackToDefaults) {
    const fs::path def = default_data_dir();
    // A plain folder gets both levels added, one already named QuilmoData in either letter case
    // gets only the last, and a complete path stays as it is. Quotes and blanks around the typed
    // text are dropped. Empty or relative text gives the current folder.
    const struct {
        std::string typed;
        fs::path expected;
    } cases[] = {
        {"/d/Stuff", "/d/Stuff/QuilmoData/QuilmoSocial"},
        {"/d/QuilmoData", "/d/QuilmoData/QuilmoSocial"},
        {"/d/quilmodata/", "/d/quilmodata/QuilmoSocial"},
        {"/d/QuilmoData/QuilmoSocial", "/d/QuilmoData/QuilmoSocial"},
        {" \"/d/Stuff\" ", "/d/Stuff/QuilmoData/QuilmoSocial"},
        // Refused on OK: nothing moves, whatever the working folder is.
        {"rel/Stuff", def},
        {"", def},
        {def.string(), def},
    };
    OptionsValues values = sample_values();
    // 150 is not a choice on either list, so each falls back to its own default: 100 for loading
    // and 2000 for display.
    values.timeline_limit = 150;
    values.timeline_display_limit = 150;
    // An unknown mode selects "Show post text only". The getter later returns the stored word for
    // the chosen row, not its label.
    values.content_warning_mode = "whatever";
    OptionsDialog& d = open(values);
    for (const auto& c : cases) {
        d.data_location_text->SetValue(c.typed);
        EXPECT_EQ(d.get_data_folder(), c.expected) << c.typed;
    }
    EXPECT_EQ(d.timeline_limit_choice->GetStringSelection(), "100");
    EXPECT_EQ(d.get_timeline_limit(), 100);
    EXPECT_EQ(d.display_limit_choice->GetStringSelection(), "2000");
    EXPECT_EQ(d.get_timeline_display_limit(), 2000);
    EXPECT_EQ(d.content_warning_choice->GetStringSelection(), "Show post text only");
    d.content_warning_choice->SetSelection(2);
    EXPECT_EQ(d.get_content_warning_mode(), "warning_only");
    ASSERT_NE(d.sync_home_check, nullptr);
    d.sync_home_check->SetValue(true);
    EXPECT_TRUE(d.get_sync_home_position());
    EXPECT_TRUE(d.get_provide_confirmations());
    // The number 7 among the sources is skipped, and the two names around it keep their order.
    EXPECT_EQ(d.get_unified_view_sources(), (std::vector<std::string>{"Home", "Mentions"}));
    EXPECT_EQ(labels(d.united_checks),
              (std::vector<std::string>{"Home", "Mentions", "Notifications"}));
    EXPECT_EQ(d.get_timeline_labels(),
              (std::map<std::string, std::string>{{ALICE_POSTS, "Alice"}}));
    EXPECT_EQ(d.get_post_columns(), (std::vector<std::string>{"Post", "Author"}));

    // Browse resolves the chosen folder; Restore puts the default back.
    RecordingPrompts prompts;
    // Answers the folder question with a plain path. The field must then show the finished path
    // with both levels added, so the user sees where the data will really go.
    prompts.folder = [](const std::string&, const std::string&) { return "/d/Chosen"; };
    d.on_browse();
    ASSERT_EQ(prompts.folder_requests.size(), 1u);
    EXPECT_EQ(prompts.folder_requests[0].first, "Choose data base folder");
    EXPECT_EQ(d.data_location_text->GetValue(), "/d/Chosen/QuilmoData/QuilmoSocial");
    EXPECT_EQ(d.get_data_folder(), "/d/Chosen/QuilmoData/QuilmoSocial");
    d.on_restore_location_default();
    EXPECT_EQ(d.get_data_folder(), def);
    d.on_manage_accounts();
    EXPECT_EQ(host->account_managers, 1);
    // The next open() takes over the pointer that TearDown destroys, so this first dialog has to
    // be released here.
    d.Destroy();

    OptionsValues bluesky = sample_values();
    bluesky.active_account_platform = "bluesky";
    bluesky.sync_home_position = true;
    // This platform has no box for the synced home position, so its pointer is null. The getter
    // must allow for that and answer false, although the value passed in was true.
    OptionsDialog& b = open(bluesky);
    EXPECT_EQ(b.sync_home_check, nullptr);
    EXPECT_FALSE(b.get_sync_home_position());
}

TEST_F(OptionsGui, ClearingTheCacheAlwaysAsksAndReloadsOnlyWhatWasCleared) {
    // Confirmations are switched off on purpose: clearing the cache must ask all the same.
    host->settings["provide_confirmations"] = false;
    OptionsDialog& d = open();
    show_modal([&] {
        ASSERT_NO_FATAL_FAILURE(in_front(d.clear_cache_button));
        const fs::path cache = dir / "Cache" / "default";
        fs::create_directories(cache);
        write_all(cache / "Home.json", "[]");
        HeardLog log;
        {
            // Nothing is set to answer yes here, so the question ends in its default, No, and the
            // cache folder must survive. The block ends this recorder before the next one takes
            // over.
            RecordingPrompts no;
            click(d.clear_cache_button);
            ASSERT_EQ(no.questions.size(), 1u);
            EXPECT_EQ(no.questions[0].title, "Clear Timeline Cache");
            EXPECT_EQ(no.questions[0].default_answer, shell::Answer::No);
            EXPECT_TRUE(fs::exists(cache));
        }
        RecordingPrompts yes;
        yes.answer_all(true);
        // The button has had the focus since the start of this block, so the space bar presses it
        // through the desktop. The outcome is therefore waited for and not read at once.
        send_keys("space");
        ASSERT_TRUE(wait_until([&] { return yes.shown.size() == 1; }));
        EXPECT_EQ(yes.shown[0], std::make_pair(std::string("Timeline cache cleared."),
                                               std::string("Clear Timeline Cache")));
        EXPECT_FALSE(fs::exists(cache));
        EXPECT_TRUE(log.wait_heard("Timeline cache cleared."));
        EXPECT_TRUE(wait_until([&] { return host->area_loads == 1; }));
        EXPECT_TRUE(d.IsModal());

        // The folder is gone by now, so the same button finds nothing, and that counts as neither
        // a success nor an error.
        click(d.clear_cache_button);
        ASSERT_EQ(yes.shown.size(), 2u);
        EXPECT_EQ(yes.shown[1].first, "There was no timeline cache to clear.");
        EXPECT_TRUE(log.wait_heard("There was no timeline cache to clear."));
        // A wrongly queued reload would arrive through the event loop, so the loop is given time
        // before the count is found unchanged at 1.
        platform::testing::pump(100ms);
        EXPECT_EQ(host->area_loads, 1);

        // A failure is shown with its reason, and nothing is said or reloaded.
        host->cache_failure = "Permission denied";
        // Sets the log's starting point after the earlier announcements, so that the loop below
        // judges only this failure.
        log.mark();
        click(d.clear_cache_button);
        ASSERT_EQ(yes.shown.size(), 3u);
        EXPECT_EQ(yes.shown[2],
                  std::make_pair(std::string("Timeline cache could not be cleared.\n\n"
                                             "Permission denied"),
                                 std::string("Clear Timeline Cache")));
        EXPECT_EQ(yes.shown_kinds[2], shell::MessageKind::Error);
        platform::testing::pump(100ms);
        EXPECT_EQ(host->area_loads, 1);
        for (const auto& heard : log.since_mark()) EXPECT_NE(heard.kind, "speak") << heard.text;
    });
}

TEST_F(OptionsGui, TimelineAndColumnEdits) {
    OptionsValues values = sample_values();
    // Notifications is left out, which fixes the rows used below: Messages at 2, Sent at 3 and the
    // custom timeline at 4.
    values.timeline_order = {"Home", "Mentions", "Messages", "Sent", ALICE_POSTS};
    OptionsDialog& d = open(values);
    d.activate_options_tab(3);
    const int code = show_modal([&] {
        ASSERT_NO_FATAL_FAILURE(in_front(d.timelines_list));
        HeardLog log;
        RecordingPrompts prompts;

        d.timelines_list->SetSelection(0);
        click(d.rename_button);
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(prompts.shown[0],
                  std::make_pair(std::string("Home is built in and cannot be renamed."),
                                 std::string("QuilmoSocial")));
        // The refusal comes first: no text was asked for, so the user does not type a name only to
        // have it turned down.
        EXPECT_TRUE(prompts.text_requests.empty());
        EXPECT_TRUE(log.wait_heard("Home cannot be renamed"));
        EXPECT_EQ(d.timelines_list->GetString(4), "Alice");

        // A custom timeline takes a label; its own name or blanks give the name back.
        d.timelines_list->SetSelection(4);
        // The first name is trimmed and becomes the label "Ally". The second equals the timeline's
        // own name and the third is blank, and either one removes the label.
        for (const char* typed : {" Ally ", ALICE_POSTS.c_str(), "   "}) {
            prompts.text = [typed](const std::string&) { return std::string(typed); };
            click(d.rename_button);
        }
        ASSERT_EQ(prompts.text_requests.size(), 3u);
        EXPECT_EQ(prompts.text_requests[0].second, "Rename Timeline");
        EXPECT_TRUE(log.wait_heard(ALICE_POSTS + " renamed to Ally"));
        EXPECT_TRUE(log.wait_heard(ALICE_POSTS + " restored"));
        EXPECT_EQ(d.timelines_list->GetString(4), ALICE_POSTS);
        EXPECT_TRUE(d.get_timeline_labels().empty());
        // From here a request for text is answered with no value, in place of the last typed
        // blanks.
        prompts.text = [](const std::string&) { return std::optional<std::string>(); };

        // The Delete key asks before removing, except where nothing may be removed.
        d.timelines_list->SetSelection(3);
        send_keys("Delete");
        ASSERT_TRUE(wait_until([&] { return prompts.shown.size() == 2; }));
        EXPECT_EQ(prompts.shown[1].first, "Sent is required and cannot be removed.");
        // A required timeline is refused before any question, so nothing was asked yet.
        EXPECT_TRUE(prompts.asked.empty());
        d.timelines_list->SetSelection(4);
        send_keys("Delete");
        ASSERT_TRUE(wait_until([&] { return prompts.asked.size() == 1; }));
        EXPECT_EQ(prompts.asked[0],
                  std::make_pair("Remove " + ALICE_POSTS + " from the timelines list?",
                                 std::string("Remove Timeline")));
        // The question was answered with its default and not with yes, so all five timelines are
        // still there.
        EXPECT_EQ(d.current_timelines().size(), 5u);

        // Messages goes with its mark at once, and the mark outlives Cancel.
        d.timelines_list->SetSelection(2);
        // Prompts still do not answer yes at this point and Messages goes all the same, so its
        // removal does not hang on a confirmation.
        click(d.remove_timeline_button);
        EXPECT_EQ(host->settings["accounts"]["default"]["messages_timeline_seen"], true);
        EXPECT_TRUE(log.wait_heard("Messages removed"));
        // The speech boxes are rebuilt from the list as it changes, so the box for Messages has
        // gone without Options being closed.
        EXPECT_EQ(labels(d.speech_checks),
                  (std::vector<std::string>{"Home", "Mentions", "Sent", ALICE_POSTS}));

        click(d.add_united_button);
        EXPECT_EQ(
            d.current_timelines(),
            (std::vector<std::string>{"Home", "Mentions", "Sent", ALICE_POSTS, UNIFIED_VIEW_NAME}));
        // Adding it twice makes no second row. The existing one is selected instead, here row 4.
        click(d.add_united_button);
        EXPECT_TRUE(log.wait_heard("United View is already in the timelines list"));
        EXPECT_EQ(d.timelines_list->GetSelection(), 4);

        // Two boxes are cleared first, so that the checks after the restore show them ticked again
        // and not merely left as they were.
        d.speech_checks.at(1)->SetValue(false);
        d.sound_timeline_checks.at(0)->SetValue(false);
        prompts.answer_all(true);
        click(d.restore_timelines_button);
        EXPECT_EQ(prompts.asked.back().second, "Restore Timeline Defaults");
        EXPECT_EQ(d.current_timelines(), default_timeline_order());
        EXPECT_EQ(d.speech_checks.size(), 9u);
        for (auto* box : d.speech_checks) EXPECT_TRUE(box->GetValue()) << box->GetLabel();
        for (auto* box : d.sound_timeline_checks) EXPECT_TRUE(box->GetValue()) << box->GetLabel();
        EXPECT_TRUE(log.wait_heard("Timeline defaults restored"));

        // Columns: moved, removed down to the last, which stays.
        d.columns_list->SetSelection(0);
        // The selection moves along with the field. That is why the removal that follows takes
        // Post from its new place and leaves Author.
        click(d.column_down_button);
        EXPECT_TRUE(log.wait_heard("Post moved below Author"));
        click(d.remove_column_button);
        EXPECT_EQ(d.get_post_columns(), (std::vector<std::string>{"Author"}));
        // Remembers how many messages there were, so that the refusal below must add exactly one,
        // whatever came before.
        const size_t boxes = prompts.shown.size();
        click(d.remove_column_button);
        ASSERT_EQ(prompts.shown.size(), boxes + 1);
        EXPECT_EQ(prompts.shown.back().first, "At least one post field must remain.");
        EXPECT_EQ(d.get_post_columns(), (std::vector<std::string>{"Author"}));
        click(d.restore_columns_button);
        EXPECT_EQ(d.get_post_columns(), post_columns());

        // Escape cancels from the list on the tab in front.
        ASSERT_NO_FATAL_FAILURE(in_front(d.timelines_list));
        send_keys("Escape");
        EXPECT_TRUE(wait_until([&] { return !d.IsModal(); }));
    });
    EXPECT_EQ(code, wxID_CANCEL);
    // Cancel drops the edits made in the dialog, but this mark was written to the host's settings
    // at the moment of removal and stays.
    EXPECT_EQ(host->settings["accounts"]["default"]["messages_timeline_seen"], true);
}

// Delete in a list takes the row away and leaves the focus on the row now in its
// place, which the reader says once, like any other change of the list.
TEST_F(OptionsGui, DeleteInAListLeavesTheNextRowReadOnce) {
    OptionsValues values = sample_values();
    values.timeline_order = {"Home", "Mentions", "Messages", "Sent", ALICE_POSTS};
    OptionsDialog& d = open(values);
    // One deletion to try: the tab and list, the row to delete, the words announced for it, and
    // the text of the row that moves up into its place.
    struct Case {
        int tab;
        wxListBox* list;
        int row;
        std::string removed, next;
    };
    // Removing row 2 brings Sent up to 2, and removing row 0 brings Author up to 0, so the
    // selection must still have its old number afterwards.
    const std::vector<Case> cases = {{3, d.timelines_list, 2, "Messages removed", "Sent"},
                                     {4, d.columns_list, 0, "Post removed", "Author"}};
    show_modal([&] {
        RecordingPrompts prompts;
        prompts.answer_all(true);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.removed);
            d.activate_options_tab(c.tab);
            ASSERT_NO_FATAL_FAILURE(in_front(c.list));
            c.list->SetSelection(c.row);
            // Selecting the row may itself be read aloud, so the reader is left to fall quiet
            // before a new log starts listening.
            HeardLog().settle();
            HeardLog log;
            send_keys("Delete");
            ASSERT_TRUE(log.wait_heard(c.removed)) << HeardLog::joined(log.texts());
            ASSERT_TRUE(log.wait_heard([&](const std::string& t) {
                return t.find(c.next) != std::string::npos;
            })) << HeardLog::joined(log.texts());
            // A second reading would come after the first, so the count below waits until the
            // reader has finished.
            log.settle();
            int read = 0;
            // Each match adds one. Only entries of the kind "read" count, which keeps the spoken
            // removal message out of the sum.
            for (const auto& h : log.since_mark())
                read += h.kind == "read" && h.text.find(c.next) != std::string::npos;
            EXPECT_EQ(read, 1) << HeardLog::joined(log.texts());
            EXPECT_EQ(c.list->GetSelection(), c.row);
            EXPECT_EQ(wxWindow::FindFocus(), c.list);
        }
    });
}

TEST_F(OptionsGui, SpeechAndSoundBoxesFollowTheListAndPreviewPlaysUnsavedChoices) {
    ::setenv("PULSE_SINK", "Speakers", 1);
    // The two packs differ in length: the one previewed below lasts a full second, which leaves
    // the capture time to pick it up.
    make_pack("Default", 0.05);
    make_pack("Tone", 1.0);
    fs::create_directories(dir / "Sounds" / "Empty");
    OptionsValues values = sample_values();
    // The volume is out of range and must be held at 100, while the pack named two lines down does
    // not exist and must fall back to None.
    values.sound_volume = 150;
    values.sounds_muted = true;
    values.account_output_muted = true;
    values.sound_packs = host->sound_manager().available_packs();
    values.selected_sound_pack = "Gone";
    values.sound_timeline_settings = {{"United View", false}, {"Home", false}};
    // A list's name may hold an ampersand, which is no access key here.
    values.timeline_order.push_back("Tea & Cake");
    values.speech_settings["Tea & Cake"] = false;
    OptionsDialog& d = open(values);
    EXPECT_EQ(d.volume_slider->GetValue(), 100);
    EXPECT_EQ(d.sound_pack_choice->GetStringSelection(), "None");
    EXPECT_EQ(d.get_sound_pack(), "");
    EXPECT_EQ(d.sounds_list->GetString(0), "No soundpack selected");

    // Mentions off survives Home moving down; the boxes keep timeline names.
    d.speech_checks.at(1)->SetValue(false);
    // Choosing a row from code sends no event, so the move handler is called directly. With Home
    // moved down, Mentions is first and must still be off.
    d.timelines_list->SetSelection(0);
    d.on_move_timeline(1);
    EXPECT_EQ(labels(d.speech_checks).at(0), "Mentions");
    EXPECT_FALSE(d.speech_checks.at(0)->GetValue());
    // GetLabelText drops access key marks, so the full name comes back only if the ampersand was
    // escaped when the box was made.
    EXPECT_EQ(d.sound_timeline_checks.back()->GetLabelText(), "Tea & Cake");
    EXPECT_FALSE(d.speech_checks.back()->GetValue());
    d.on_add_united_view();
    const auto speech = d.get_speech_settings();
    EXPECT_EQ(speech.at(0), std::make_pair(std::string("Mentions"), false));
    EXPECT_EQ(speech.back(), std::make_pair(std::string("Tea & Cake"), false));
    // Seven timelines have a speech setting, as the United View has none. The sound settings below
    // do include it and so count eight.
    EXPECT_EQ(speech.size(), 7u);
    const auto sounds = d.get_sound_timeline_settings();
    EXPECT_EQ(sounds.size(), 8u);
    EXPECT_EQ(sounds.at(1), std::make_pair(std::string("Home"), false));
    // It was placed right after Notifications, at position 3. Added in this dialog, it comes back
    // switched on, although the values passed in had it off.
    EXPECT_EQ(sounds.at(3), std::make_pair(std::string(UNIFIED_VIEW_NAME), true));

    RecordingPrompts prompts;
    // Setting the choice from code raises no event either, so the handler that refills the sound
    // list has to be called by hand.
    d.sound_pack_choice->SetStringSelection("Empty");
    d.on_sound_pack_chosen();
    EXPECT_EQ(d.sounds_list->GetString(0), "No sounds found in this soundpack");
    click(d.preview_button);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0],
              std::make_pair(std::string("No preview sound is selected."), std::string(APP_NAME)));

    // A muted account's preview still plays the pack chosen, at the slider's volume.
    d.sound_pack_choice->SetStringSelection("Tone");
    d.on_sound_pack_chosen();
    ASSERT_EQ(d.sound_preview_events().size(), labelled_sound_events().size());
    // Recording starts before the button is pressed, so the beginning of the tone is not lost.
    auto capture =
        platform::audio()->open_capture("Speakers", true, platform::AudioFormat{8000, 1});
    ASSERT_TRUE(capture);
    d.volume_slider->SetValue(90);
    click(d.preview_button);
    int loudest = 0;
    std::vector<int16_t> samples(2000);  // a quarter of a second
    // At 8000 samples a second each part is 2000 samples, so eight parts listen for two seconds,
    // twice the length of the tone. The loop stops as soon as something loud enough is heard.
    for (int part = 0; part < 8 && loudest <= 1000; ++part) {
        // The size is passed and returned in bytes, two to a sample, hence the doubling here and
        // the halving in the next loop.
        const size_t got = capture->read(samples.data(), samples.size() * 2);
        // Widening to int before taking the absolute value matters for the lowest sample, -32768,
        // whose positive form does not fit in 16 bits.
        for (size_t i = 0; i < got / 2; ++i) loudest = std::max(loudest, std::abs(int(samples[i])));
    }
    // Lets the preview finish before the pack it plays from is deleted further down.
    EXPECT_TRUE(host->sound_manager().wait_until_idle(10s));
    EXPECT_GT(loudest, 1000);

    // The chosen pack deleted in the manager leaves the no-pack item chosen.
    host->settings["provide_confirmations"] = false;
    // The manager dialog blocks its caller, so the steps inside it must be set up beforehand and
    // run from the poller once the dialog shows.
    Poller poller(
        [&] {
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* manager = dynamic_cast<SoundpacksManagerDialog*>(w);
                    manager && manager->IsShown()) {
                    manager->packs_list()->SetStringSelection("Tone");
                    manager->on_delete();
                    manager->EndModal(wxID_CLOSE);
                    return true;
                }
            return false;
        },
        [] {
            // If time runs out, a manager still open is closed here, because otherwise the call
            // below would never return.
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* manager = dynamic_cast<SoundpacksManagerDialog*>(w))
                    if (manager->IsModal()) manager->EndModal(wxID_CLOSE);
        });
    d.on_manage_soundpacks();
    EXPECT_FALSE(poller.timed_out());
    EXPECT_FALSE(fs::exists(dir / "Sounds" / "Tone"));
    EXPECT_EQ(d.sound_pack_choice->GetStringSelection(), "None");
    EXPECT_EQ(d.get_sound_pack(), "");
    // The three items left are None, Default and Empty.
    EXPECT_EQ(d.sound_pack_choice->GetCount(), 3u);
    EXPECT_EQ(d.sounds_list->GetString(0), "No soundpack selected");
}

TEST_F(OptionsGui, ShortcutKeysAssignClearResetAndConflicts) {
    OptionsDialog& d = open();
    shell::ShortcutKeysPage& page = *d.shortcut_page;
    show_modal([&] {
        ASSERT_NO_FATAL_FAILURE(in_front(d.data_location_text));
        send_keys("ctrl+shift+8");
        // The eighth tab is the shell's own page, and its key must put the focus in the list of
        // actions and not merely switch the page.
        ASSERT_TRUE(wait_until([&] { return wxWindow::FindFocus() == page.actions_list; }));
        EXPECT_EQ(page.actions_list->GetString(0), "Boost, Ctrl+B, app shortcut");
        EXPECT_EQ(page.actions_list->GetString(1), "Edit My Profile, no shortcut, unassigned");
        EXPECT_EQ(page.description_text->GetValue(), "Boosts the selected post.");
        HeardLog log;
        RecordingPrompts prompts;

        page.actions_list->SetSelection(2);
        // A selection made from code sends no event, so the page is told by hand to show the
        // chosen action in its fields.
        page.load_selected();
        page.shortcut_text->SetFocus();
        ASSERT_TRUE(shell::testing::wait_focus(page.shortcut_text));
        page.shortcut_text->Clear();
        // The name is spelled key by key in lower case with hyphens, to show that loose spelling
        // is accepted and turned into "Ctrl+Shift+D" on assigning.
        send_keys("c o n t r o l minus s h i f t minus d");
        EXPECT_TRUE(wait_until([&] { return page.shortcut_text->GetValue() == "control-shift-d"; }))
            << page.shortcut_text->GetValue();
        // The access key presses Assign. It must do only that, and the check for a modal dialog
        // below shows that Options did not close with it.
        send_keys("alt+a");
        ASSERT_TRUE(wait_until([&] { return d.get_command_shortcuts().contains("command:3"); }));
        EXPECT_EQ(d.get_command_shortcuts()["command:3"],
                  nlohmann::ordered_json({{"shortcut", "Ctrl+Shift+D"}, {"global", false}}));
        EXPECT_EQ(page.shortcut_text->GetValue(), "Ctrl+Shift+D");
        EXPECT_EQ(page.actions_list->GetString(2), "Reply, Ctrl+Shift+D, app shortcut");
        EXPECT_TRUE(log.wait_heard("Shortcut assigned"));
        EXPECT_TRUE(d.IsModal());

        // A global key without a modifier, modifiers without a key, and a combination another
        // action holds. The last is typed in lower case and still found to clash.
        const struct {
            const char* typed;
            bool global;
            const char* box;
        } refused[] = {
            {"F5", true,
             "Global shortcut keys need at least one modifier, such as Control, Alt, Shift or "
             "Windows."},
            {"Ctrl+Shift", false,
             "That shortcut key was not understood. Type something like Control+Shift+D."},
            {"ctrl+b", false, "That shortcut is already assigned to Boost."},
        };
        for (const auto& c : refused) {
            page.shortcut_text->SetValue(c.typed);
            page.global_check->SetValue(c.global);
            click(page.assign_button);
            EXPECT_EQ(prompts.shown.back(),
                      std::make_pair(std::string(c.box), std::string(APP_NAME)))
                << c.typed;
        }
        EXPECT_EQ(prompts.shown.size(), 3u);
        // The three refusals changed nothing: the shortcut assigned earlier is still in force.
        EXPECT_EQ(d.get_command_shortcuts()["command:3"]["shortcut"], "Ctrl+Shift+D");
        // The same keys as a global shortcut do not clash with Boost's app shortcut.
        page.shortcut_text->SetValue("Ctrl+B");
        page.global_check->SetValue(true);
        click(page.assign_button);
        EXPECT_EQ(page.actions_list->GetString(2), "Reply, Ctrl+B, global");

        page.actions_list->SetSelection(0);
        page.load_selected();
        // Clearing leaves the action without any shortcut, even its default. Reset, further down,
        // brings the default back and removes the action's own entry from the map.
        click(page.clear_button);
        EXPECT_EQ(page.actions_list->GetString(0), "Boost, no shortcut, unassigned");
        EXPECT_TRUE(log.wait_heard("Shortcut cleared"));
        click(page.reset_button);
        EXPECT_EQ(page.actions_list->GetString(0), "Boost, Ctrl+B, app shortcut");
        EXPECT_FALSE(d.get_command_shortcuts().contains("command:1"));

        page.actions_list->SetSelection(3);
        page.load_selected();
        page.shortcut_text->SetValue("alt+ctrl+n");
        page.global_check->SetValue(true);
        click(page.assign_button);
        // A global shortcut of a special action appears in both maps. This one drops the
        // "special:" prefix from the key, while the other keeps it. The modifiers stay in the
        // order they were typed.
        EXPECT_EQ(d.get_global_shortcuts(),
                  (std::map<std::string, std::string>{{"next_timeline", "Alt+Ctrl+N"}}));
        EXPECT_EQ(d.get_command_shortcuts()["special:next_timeline"],
                  nlohmann::ordered_json({{"shortcut", "Alt+Ctrl+N"}, {"global", true}}));
        EXPECT_EQ(d.get_command_shortcuts()["command:9"],
                  nlohmann::ordered_json({{"shortcut", ""}, {"global", false}}));

        prompts.answer_all(true);
        click(page.restore_button);
        EXPECT_EQ(prompts.asked.back(),
                  std::make_pair(std::string("Restore all shortcut keys to their defaults?"),
                                 std::string("Restore Shortcut Defaults")));
        // Restoring empties the map completely, the odd "command:9" entry included.
        EXPECT_EQ(d.get_command_shortcuts(), nlohmann::ordered_json::object());
        EXPECT_TRUE(d.get_global_shortcuts().empty());
    });
}

TEST_F(OptionsGui, WhereAmIHelpAndTheAccessibilityCheckOnEveryTab) {
    // These lines end the help for each control tested, so they are kept once here and compared
    // both whole and as a part.
    const std::string fixed =
        "Control+Tab moves to the next Options tab.\n"
        "Shift+Control+Tab moves to the previous Options tab.\n"
        "Control+Shift+1 through to Control+Shift+8 move directly to a tab.\n"
        "Tab to OK and press Enter or Space to save changes.\n"
        "Escape cancels Options.";
    OptionsDialog& d = open();
    d.notebook->SetSelection(4);
    show_modal([&] {
        ASSERT_NO_FATAL_FAILURE(in_front(d.column_up_button));
        std::string help;
        // The help window is modal and holds up the dialog behind it, so the poller copies its
        // text and closes it from inside the loop.
        Poller poller(
            [&] {
                for (wxWindow* w : wxTopLevelWindows)
                    if (auto* shown = dynamic_cast<shell::ContextHelpDialog*>(w);
                        shown && shown->IsShown()) {
                        help = shown->help_text_control()->GetValue().utf8_string();
                        shown->EndModal(wxID_CLOSE);
                        return true;
                    }
                return false;
            },
            {});
        send_keys("ctrl+alt+z");
        ASSERT_TRUE(wait_until([&] { return poller.done(); }, 15s));
        // The whole text is compared once, in its order: the tab and the focused control, what
        // that control does, the general keys, and how to close the window.
        EXPECT_EQ(help,
                  "This is the Columns tab in Options. Focus is on Move Up.\n\n"
                  "Move Up moves the selected field earlier in the speaking and Braille "
                  "order.\n\n" +
                      fixed + "\n\nPress Escape to close this window.");

        d.notebook->SetSelection(3);
        ASSERT_NO_FATAL_FAILURE(in_front(d.timelines_list));
        HeardLog log;
        // The answer names the dialog, the tab, the account and then the control, so the account
        // label given in the values must be part of it.
        send_keys("ctrl+shift+i");
        EXPECT_TRUE(log.wait_heard("Options, Timelines tab, " + ALICE + ", Timelines"))
            << HeardLog::joined(log.texts());

        // Texts made for generated boxes and by kind of control.
        const struct {
            int tab;
            wxWindow* focus;
            const char* part;
        } texts[] = {
            {2, d.united_checks.at(1), "whether the Mentions timeline is included in United View"},
            {6, d.sound_timeline_checks.at(0), "new-item sounds play for the Home timeline"},
            {5, d.speech_checks.at(2), "from the Notifications timeline are spoken and Brailled"},
            {0, d.ok_button, "Focus is on OK.\n\nPress Enter or Space to accept the current"},
            {7, d.shortcut_page->description_text, "read-only, so you can review it"},
            {6, d.volume_slider, "Left Arrow lowers it."},
        };
        for (const auto& c : texts) {
            d.activate_options_tab(c.tab);
            ASSERT_NO_FATAL_FAILURE(in_front(c.focus));
            // The text is taken straight from the dialog, which spares opening and closing the
            // help window for each row.
            const std::string text = d.context_help_text();
            EXPECT_NE(text.find(c.part), std::string::npos) << text;
            EXPECT_NE(text.find(fixed), std::string::npos) << text;
        }

        for (int tab = 0; tab < int(OptionsTab::Count); ++tab) {
            d.activate_options_tab(tab);
            // The names are read from outside through the accessibility tree, so the new tab gets
            // a moment to appear there before the check.
            platform::testing::pump(100ms);
            // Zero is the result wanted on each tab, and the tab's number is printed when the
            // check finds something.
            EXPECT_EQ(shell::testing::atspi_names_check("Options"), 0) << tab;
        }
    });
}

}  // namespace
