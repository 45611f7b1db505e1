/*
 * Exercises the options dialog from stored settings to visible controls and back. Most tests build
 * a dialog from a `UserData`, change controls or send events, and then look at the settings, the
 * `action` code, the return code or what the frame was told to say. Values reach the settings
 * through apply(), while `action` tells the caller which follow-up task a button asked for. Tests
 * that depend on focus or real key presses run inside show_modal and wait for each change, since
 * the desktop delivers it later. Prompts and folder choosers are answered by a `RecordingPrompts`
 * object, so no test waits for a person.
 */
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/notebook.h>
#include <wx/radiobox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <nlohmann/json.hpp>

#include <quilmo/platform/paths.h>
#include "mediacentre/dialogs/cart_dialog.h"
#include "mediacentre/dialogs/options_dialog.h"
#include "mediacentre/dialogs/shortcut_keys_page.h"
#include "mediacentre/dialogs/tests/options_test_support.h"
#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/user_data.h"
#include "shell/dialog_help.h"
#include "shell/tests/dialog_script.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/shell_test_env.h"

using quilmo::shell::testing::last_said;

using namespace quilmo;
using namespace quilmo::media;
using namespace quilmo::media::testing;
using quilmo::shell::testing::DialogScript;
using quilmo::shell::testing::show_modal;
using quilmo::shell::testing::wait_focus;
namespace fs = std::filesystem;

namespace {

const auto* const options_dialog_gui_test_home_env =
    ::testing::AddGlobalTestEnvironment(new quilmo::shell::testing::PrivateHome);

// The folder expected when the recording folder is left blank, looked up at run time because it
// differs between machines.
std::string music() { return platform::known_folder(platform::KnownFolder::Music).string(); }

// The volume step is held to 1 through 20: "0" becomes 1 and "35" becomes 20. Caching is held to 0
// through 60000, so "-5" becomes 0 and "90000" becomes 60000. Text that is not a whole number,
// such as "2.5", "abc" or nothing, gives 5 and 3000 instead, while spaces around a number are
// ignored.
TEST(OptionsDialogGui, ApplyClampsNumbersAndFallsBackForEmptyFolders) {
    TestMainFrame frame;
    struct Case {
        std::string volume;
        long long volume_saved;
        std::string caching;
        long long caching_saved;
    } cases[] = {
        {"0", 1, "90000", 60000},   {"35", 20, "-5", 0}, {"abc", 5, "2.5", 3000},
        {" 7 ", 7, " 1500 ", 1500}, {"", 5, "", 3000},   {"2.5", 5, "abc", 3000},
    };
    for (const auto& c : cases) {
        UserData data = default_user_data();
        auto* dialog = new OptionsDialog(&frame, data);
        dialog->volume_step_text->SetValue(c.volume);
        dialog->network_caching_text->SetValue(c.caching);
        // Spaces alone must count as empty, the same as the podcast field below, or a folder named
        // by blanks would be saved.
        dialog->recording_folder_text->SetValue("   ");
        dialog->podcast_folder_text->SetValue("");
        dialog->apply();
        EXPECT_EQ(data["volume_step"], c.volume_saved) << c.volume;
        EXPECT_EQ(data["vlc_network_caching_ms"], c.caching_saved) << c.caching;
        EXPECT_EQ(data["recording_folder"], music());
        EXPECT_EQ(data["podcast_download_folder"], data_paths().podcast_download_dir.string());
        dialog->Destroy();
    }
}

// The settings are chosen to differ from what a fresh dialog would be likely to show, then saved
// unchanged. A control that was filled wrongly, or written back to the wrong key, shows up as a
// difference.
TEST(OptionsDialogGui, ShowsTheSettingsAndOkWritesWhatIsShown) {
    TestMainFrame frame;
    UserData data = default_user_data();
    data["player"] = "VLC";
    data["volume_step"] = 9;
    data["allow_volume_boost"] = true;
    data["speech_messages"] = true;
    data["auto_resume_saved_position"] = true;
    data["auto_resume_minimum_length"] = "1 hour";
    data["recording_folder"] = "/srv/recordings";
    data["recording_format"] = "WAV";
    data["vlc_network_caching_ms"] = 4500;
    data["podcast_episode_order"] = "Newest last";
    data["podcast_download_before_playing"] = true;
    data["detailed_diagnostics"] = true;
    data["player_only_mode"] = true;
    // A device that is no longer present. The list falls back to "Windows default", and apply()
    // then overwrites the stored id with an empty one instead of keeping the missing device.
    data["audio_output_device_id"] = "gone-device";
    data["audio_output_device_name"] = "Gone";
    data.erase("announce_audio_notes");  // a missing key shows cleared
    auto* dialog = new OptionsDialog(&frame, data);
    EXPECT_EQ(dialog->GetTitle(), "Options");
    EXPECT_EQ(dialog->player_radio->GetStringSelection(), "VLC");
    EXPECT_EQ(dialog->volume_step_text->GetValue(), "9");
    EXPECT_TRUE(dialog->volume_boost_check->GetValue());
    EXPECT_FALSE(dialog->audio_notes_check->GetValue());
    EXPECT_EQ(dialog->auto_resume_choice->GetStringSelection(), "1 hour");
    EXPECT_EQ(dialog->auto_resume_choice->GetCount(), 12u);
    EXPECT_EQ(dialog->recording_format_choice->GetStringSelection(), "WAV");
    EXPECT_EQ(dialog->network_caching_text->GetValue(), "4500");
    EXPECT_EQ(dialog->episode_order_choice->GetStringSelection(), "Newest last");
    EXPECT_EQ(dialog->output_choice->GetStringSelection(), "Windows default");
    EXPECT_EQ(dialog->data_location_text->GetValue().utf8_string(),
              data_paths().user_data_dir.string());
    EXPECT_FALSE(dialog->action.has_value());

    // Taken before apply() so that the keys listed below can be compared with their values when
    // the dialog was opened.
    UserData before = data;
    dialog->apply();
    for (const char* key :
         {"player", "volume_step", "allow_volume_boost", "speech_messages",
          "auto_resume_saved_position", "auto_resume_minimum_length", "recording_folder",
          "recording_format", "vlc_network_caching_ms", "podcast_episode_order",
          "podcast_download_before_playing", "detailed_diagnostics", "podcast_download_folder",
          "minimize_to_tray_on_exit", "speech_messages"})
        EXPECT_EQ(data[key], before[key]) << key;
    // The key was erased above, so apply() has to create it with an explicit false.
    EXPECT_EQ(data["announce_audio_notes"], false);
    // Stored as true above, yet false after apply(): this mode does not survive saving the
    // options.
    EXPECT_EQ(data["player_only_mode"], false);
    EXPECT_EQ(data["audio_output_device_id"], "");
    EXPECT_EQ(data["audio_output_device_name"], "Windows default");
    // Plain saving must not leave a follow-up task for the caller; the action buttons do that.
    EXPECT_FALSE(dialog->action.has_value());
    dialog->Destroy();
}

TEST(OptionsDialogGui, UnknownValuesSelectTheFallbacksAndAChosenDeviceIsStoredPlain) {
    TestMainFrame frame;
    UserData data = default_user_data();
    data["player"] = "Something else";
    data["recording_format"] = "OGG";
    data["podcast_episode_order"] = "Random";
    data["auto_resume_minimum_length"] = "7 minutes";
    auto* dialog = new OptionsDialog(&frame, data);
    EXPECT_EQ(dialog->player_radio->GetStringSelection(), "Quilmo Media Player");
    EXPECT_EQ(dialog->recording_format_choice->GetStringSelection(), "MP3 128K");
    EXPECT_EQ(dialog->episode_order_choice->GetStringSelection(), "Newest first");
    EXPECT_EQ(dialog->auto_resume_choice->GetStringSelection(), "5 minutes");
    // Row 0 is the default entry, so row i stands for `output_devices[i - 1]`. The checks below
    // rely on this when they take row 1 for the first device.
    ASSERT_EQ(dialog->output_choice->GetCount(), dialog->output_devices.size() + 1);
    // A machine without audio devices has no row 1, so the rest is skipped there.
    if (!dialog->output_devices.empty()) {
        const AudioOutputDevice device = dialog->output_devices.front();
        EXPECT_EQ(dialog->output_choice->GetString(1).utf8_string(), device.display_name());
        dialog->output_choice->SetSelection(1);
        dialog->apply();
        EXPECT_EQ(data["audio_output_device_id"], device.device_id);
        // The list shows `display_name()` but the settings keep the bare `name`, so text added for
        // display never gets stored.
        EXPECT_EQ(data["audio_output_device_name"], device.name);
        dialog->Destroy();
        // Opened again, the stored device is the one selected.
        dialog = new OptionsDialog(&frame, data);
        EXPECT_EQ(dialog->output_choice->GetSelection(), 1);
    }
    // Destroys whichever dialog the pointer holds now: the reopened one when a device was found,
    // otherwise the first.
    dialog->Destroy();
}

// The requested folder should end in QuilmoData/MediaCentre, and just the missing part is added. A
// path ending in "QuilmoData" gains "MediaCentre", and one that already has both is kept as typed,
// even in lower case. Quotes and outer spaces are dropped, environment variables are expanded, the
// folder in use is returned unchanged, and an empty field means the default. In the last row the
// restore flag is set but the text names another folder, and the text wins.
TEST(OptionsDialogGui, RequestedDataLocation) {
    TestMainFrame frame;
    shell::testing::TempDir dir;
    // The test never creates this folder; the result is worked out for a path that need not exist
    // yet.
    const std::string audio = (dir / "Audio").string();
    const std::string in_use = data_paths().user_data_dir.string();
    const std::string def = default_user_data_dir().string();
    ::setenv("OPTIONS_TEST_AUDIO", audio.c_str(), 1);
    struct Case {
        std::string typed;
        bool restore;
        std::string requested;
    } cases[] = {
        {audio, false, audio + "/QuilmoData/MediaCentre"},
        {"\"" + audio + "/QuilmoData\"", false, audio + "/QuilmoData/MediaCentre"},
        {"  " + audio + "/quilmodata/mediacentre ", false, audio + "/quilmodata/mediacentre"},
        {"$OPTIONS_TEST_AUDIO", false, audio + "/QuilmoData/MediaCentre"},
        {in_use, false, in_use},
        {"", false, def},
        {def, true, def},
        {audio, true, audio + "/QuilmoData/MediaCentre"},
    };
    for (const auto& c : cases) {
        UserData data = default_user_data();
        auto* dialog = new OptionsDialog(&frame, data);
        dialog->data_location_text->SetValue(wxString::FromUTF8(c.typed));
        dialog->restore_data_location_default = c.restore;
        EXPECT_EQ(dialog->requested_data_location(), c.requested) << c.typed;
        dialog->Destroy();
    }
}

TEST(OptionsDialogGui, RestoreDefaultThenBrowseAndTheChoosersStartingFolders) {
    TestMainFrame frame;
    shell::testing::TempDir dir;
    fs::create_directories(dir / "Base");
    UserData data = default_user_data();
    auto* dialog = new OptionsDialog(&frame, data);
    RecordingPrompts prompts;
    // A reference to the recorder's own list, so clearing `asked` later empties the recorder and
    // indexes start again at 0.
    auto& asked = prompts.folder_requests;
    // Empty stands for a cancelled chooser. The callback captures this by reference, so assigning
    // to it decides the outcome of the next click.
    std::optional<std::string> answer;
    prompts.folder = [&](const std::string&, const std::string&) { return answer; };

    // The button merely fills in the field and sets a flag; the announcement tells the user that
    // OK is still needed.
    click(dialog->restore_default_button);
    EXPECT_TRUE(dialog->restore_data_location_default);
    EXPECT_EQ(dialog->data_location_text->GetValue().utf8_string(),
              default_user_data_dir().string());
    EXPECT_EQ(last_said(frame.said), "Data location default selected. Press OK to apply.");
    EXPECT_EQ(frame.GetStatusBar()->GetStatusText(),
              "Data location default selected. Press OK to apply.");
    EXPECT_EQ(dialog->requested_data_location(), default_user_data_dir().string());

    // Cancelling the chooser changes nothing; choosing clears the restore flag.
    click(dialog->data_browse);
    EXPECT_TRUE(dialog->restore_data_location_default);
    answer = (dir / "Base").string();
    click(dialog->data_browse);
    EXPECT_FALSE(dialog->restore_data_location_default);
    // The chosen folder is a base, so the two subfolders are added just as for a typed path.
    EXPECT_EQ(dialog->requested_data_location(),
              (dir / "Base" / "QuilmoData" / "MediaCentre").string());
    // Both clicks asked, the cancelled one and the one that was answered. Entry 0 shows where the
    // chooser started while the field held the default.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].first, "Choose data location");
    // The default folder does not exist yet: the chooser starts at home.
    const std::string home = platform::known_folder(platform::KnownFolder::Home).string();
    // Allows for the default folder existing already, in which case the chooser starts there.
    EXPECT_EQ(asked[0].second,
              fs::is_directory(default_user_data_dir()) ? default_user_data_dir().string() : home);

    asked.clear();
    answer.reset();
    // A folder that does not exist must not be handed to the chooser, which starts at home
    // instead. The quoted podcast path below does exist and is passed on without its quotes.
    dialog->recording_folder_text->SetValue("/no/such/folder");
    click(dialog->recording_browse);
    dialog->podcast_folder_text->SetValue(
        wxString::FromUTF8("\"" + (dir / "Base").string() + "\""));
    click(dialog->podcast_browse);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], std::make_pair(std::string("Choose recording folder"), home));
    EXPECT_EQ(asked[1],
              std::make_pair(std::string("Choose saved podcast folder"), (dir / "Base").string()));
    answer = (dir / "Base").string();
    click(dialog->recording_browse);
    EXPECT_EQ(dialog->recording_folder_text->GetValue().utf8_string(), (dir / "Base").string());
    dialog->Destroy();
}

// Runs once with every question refused and once with every question accepted. Each block has its
// own recorder, so the answers and counts of one do not reach the other.
TEST(OptionsDialogGui, QuestionsGuardTheTrayTheExplorerRemovalAndTheCopies) {
    TestMainFrame frame;
    UserData data = default_user_data();
    {
        RecordingPrompts no;
        no.answer_all(false);
        auto* dialog = new OptionsDialog(&frame, data);
        show_modal(*dialog, [&] {
            // SetValue() does not send an event, so the test ticks the box first and then sends
            // the event, the state a real click leaves behind.
            dialog->tray_check->SetValue(true);
            wxCommandEvent tick(wxEVT_CHECKBOX, dialog->tray_check->GetId());
            tick.SetEventObject(dialog->tray_check);
            tick.SetInt(1);
            dialog->tray_check->GetEventHandler()->ProcessEvent(tick);
            // Refusing the question must take the tick away again, otherwise OK would save a
            // choice the user declined.
            EXPECT_FALSE(dialog->tray_check->GetValue());
            EXPECT_EQ(last_said(frame.said), "Minimise to system tray not enabled.");
            click(dialog->unregister_button);
            EXPECT_FALSE(dialog->action.has_value());
            EXPECT_TRUE(dialog->IsShown());
            // Checked before indexing. The questions are in click order, and `second` is the title
            // of each.
            ASSERT_EQ(no.asked.size(), 2u);
            EXPECT_EQ(no.asked[0].second, "Minimise to System Tray");
            EXPECT_EQ(no.asked[1].second, "Remove File Explorer Entries");
        });
        dialog->Destroy();
    }
    {
        RecordingPrompts yes;
        yes.answer_all(true);
        const fs::path cache = data_paths().podcast_listening_cache_dir;
        // Placed in a subfolder, so clearing has to go below the top of the cache. It is also the
        // one file behind "1 file removed." in the status bar.
        shell::testing::write_bytes(cache / "a" / "one.mp3", "x");
        auto* dialog = new OptionsDialog(&frame, data);
        show_modal(*dialog, [&] {
            click(dialog->clear_copies_button);
            EXPECT_FALSE(fs::exists(cache / "a" / "one.mp3"));
            // The status bar gives the count, while the spoken message is shorter and leaves it
            // out.
            EXPECT_EQ(frame.GetStatusBar()->GetStatusText(),
                      "Temporary playback copies cleared. 1 file removed.");
            EXPECT_EQ(last_said(frame.said), "Temporary playback copies cleared.");
            EXPECT_EQ(
                yes.asked[0],
                std::make_pair(std::string("Clear temporary playback copies?\n\nThis does not "
                                           "remove podcast episodes you saved permanently."),
                               std::string("Clear Temporary Playback Copies")));
            EXPECT_TRUE(dialog->IsShown());
            click(dialog->unregister_button);
            // An empty optional never equals a string, so this also proves that an action was set.
            EXPECT_EQ(dialog->action, "unregister_file_explorer");
            EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
        });
        dialog->Destroy();
    }
}

// Each row pairs a button, held as a pointer to member, with the code the caller receives. The
// button that removes the File Explorer entries asks a question first and is covered by the test
// before this one.
TEST(OptionsDialogGui, EveryActionButtonEndsAsOkWithItsCode) {
    TestMainFrame frame;
    UserData data = default_user_data();
    struct Case {
        wxButton* OptionsDialog::*button;
        const char* code;
    } cases[] = {
        {&OptionsDialog::submit_stream_button, "submit_stream"},
        {&OptionsDialog::submit_current_button, "submit_current_stream"},
        {&OptionsDialog::private_stream_button, "add_private_stream"},
        {&OptionsDialog::recommended_button, "import_recommended_podcasts"},
        {&OptionsDialog::quilmocast_button, "import_quilmocast"},
        {&OptionsDialog::import_opml_button, "import_opml"},
        {&OptionsDialog::export_opml_button, "export_opml"},
        {&OptionsDialog::register_button, "register_file_explorer"},
    };
    for (const auto& c : cases) {
        auto* dialog = new OptionsDialog(&frame, data);
        // Set to 0 so that wxID_OK must come from the button. The code alone is not enough for the
        // caller, which also needs the dialog to end as accepted.
        dialog->SetReturnCode(0);
        click(dialog->*c.button);
        EXPECT_EQ(dialog->action, c.code);
        EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
        dialog->Destroy();
    }
}

// The threshold label and list show and hide together with the check box. The dialog opens with
// them hidden, so the loop ticks first and then clears.
TEST(OptionsDialogGui, AutoResumeThresholdFollowsItsCheckBox) {
    TestMainFrame frame;
    UserData data = default_user_data();
    data["auto_resume_saved_position"] = false;
    auto* dialog = new OptionsDialog(&frame, data);
    show_modal(*dialog, [&] {
        EXPECT_FALSE(dialog->auto_resume_choice->IsShown());
        EXPECT_FALSE(dialog->auto_resume_label->IsShown());
        for (bool ticked : {true, false}) {
            dialog->auto_resume_check->SetValue(ticked);
            // The event carries no checked value, so the outcome expected below has to come from
            // the state of the box itself.
            wxCommandEvent event(wxEVT_CHECKBOX, dialog->auto_resume_check->GetId());
            event.SetEventObject(dialog->auto_resume_check);
            dialog->auto_resume_check->GetEventHandler()->ProcessEvent(event);
            EXPECT_EQ(dialog->auto_resume_choice->IsShown(), ticked);
            EXPECT_EQ(dialog->auto_resume_label->IsShown(), ticked);
            // Showing or hiding the row lays the dialog out again, which must not shrink it below
            // 640 by 460.
            EXPECT_GE(dialog->GetSize().GetWidth(), 640);
            EXPECT_GE(dialog->GetSize().GetHeight(), 460);
        }
    });
    dialog->Destroy();
}

// The page argument counts from 0: page 0 is "General" and page 3 is "Windows". Each page has its
// own control that should receive the first focus.
TEST(OptionsDialogGui, OpensOnTheAskedPageWithItsFocusControl) {
    TestMainFrame frame;
    UserData data = default_user_data();
    for (int page : {0, 3}) {
        auto* dialog = new OptionsDialog(&frame, data, page);
        // The two controls have different types, so both are cast to give the conditional one
        // common type.
        wxWindow* expected = page == 0 ? static_cast<wxWindow*>(dialog->player_radio)
                                       : static_cast<wxWindow*>(dialog->tray_check);
        show_modal(*dialog, [&] {
            // Keyboard focus means little until the window is active, so this is waited for first,
            // with its own failure message.
            ASSERT_TRUE(wait_until([&] { return dialog->IsActive(); }, 10s))
                << "the dialog shown modally was not made the active window";
            EXPECT_EQ(dialog->page_title(), page == 0 ? "General" : "Windows");
            EXPECT_TRUE(wait_until(
                [&] {
                    // Climbs from the focused window to its parents, because the focus may lie on
                    // a part inside a compound control such as the radio box.
                    for (wxWindow* w = shell::focused_control_of(dialog); w; w = w->GetParent())
                        if (w == expected) return true;
                    return false;
                },
                5s))
                << page << " focus: " << dialog->control_name(shell::focused_control_of(dialog));
        });
        dialog->Destroy();
    }
}

// Keys through the X server: page keys, where am I, Enter on a field and on a button.
TEST(OptionsDialogGui, DialogKeys) {
    TestMainFrame frame;
    UserData data = default_user_data();
    auto* dialog = new OptionsDialog(&frame, data);
    show_modal(*dialog, [&] {
        ASSERT_TRUE(wait_focus(dialog->player_radio));

        // The digit counts pages from 1, so 5 opens the fifth page. The focus moves to that page's
        // main control and the page title is spoken.
        send_keys("ctrl+shift+5");
        EXPECT_TRUE(
            wait_until([&] { return dialog->shortcut_page->actions_list->HasFocus(); }, 5s));
        EXPECT_EQ(dialog->page_title(), "Shortcut Keys");
        EXPECT_EQ(last_said(frame.said), "Shortcut Keys");

        // There is no eighth page, so the key must change nothing and say nothing. Silence cannot
        // be waited for, so events are pumped for a fixed time and the number of messages is
        // compared.
        const size_t spoken = frame.said.size();
        send_keys("ctrl+shift+8");
        platform::testing::pump(300ms);
        EXPECT_EQ(dialog->page_title(), "Shortcut Keys");
        EXPECT_EQ(frame.said.size(), spoken);

        // Digits on the numeric keypad must work like those on the main row.
        send_keys("ctrl+shift+KP_2");
        EXPECT_TRUE(wait_until([&] { return dialog->recording_folder_text->HasFocus(); }, 5s));
        EXPECT_EQ(last_said(frame.said), "Radio and Recording");

        dialog->recording_browse->SetFocus();
        EXPECT_TRUE(wait_focus(dialog->recording_browse));
        // Asks where the focus is. The answer runs from dialog title to page to control name, so a
        // browse button needs a name that tells which folder it belongs to.
        send_keys("ctrl+shift+i");
        EXPECT_TRUE(wait_until(
            [&] {
                return last_said(frame.said) ==
                       "Options, Radio and Recording, Browse recording folder.";
            },
            5s))
            << last_said(frame.said);

        send_keys("ctrl+shift+1");
        EXPECT_TRUE(wait_until([&] { return last_said(frame.said) == "General"; }, 5s));
        dialog->volume_step_text->SetFocus();
        EXPECT_TRUE(wait_focus(dialog->volume_step_text));
        // Cleared so that the wait below sees the effect of Return. In a text field Return acts as
        // OK and leaves no action behind.
        dialog->SetReturnCode(0);
        send_keys("Return");
        EXPECT_TRUE(wait_until([&] { return dialog->GetReturnCode() == wxID_OK; }, 5s));
        EXPECT_FALSE(dialog->action.has_value());
    });
    dialog->Destroy();

    dialog = new OptionsDialog(&frame, data, 2);
    show_modal(*dialog, [&] {
        // The page's own first focus comes first; then the user tabs on.
        ASSERT_TRUE(wait_focus(dialog->recommended_button));
        // One control lies between the first button and the OPML import button, hence two tabs.
        // Changing the tab order of this page breaks this step.
        send_keys("Tab Tab");
        ASSERT_TRUE(wait_focus(dialog->import_opml_button));
        dialog->SetReturnCode(0);
        // Enter on a button must press that button and not OK. Both would end with wxID_OK, so it
        // is the action code that tells them apart.
        send_keys("KP_Enter");
        EXPECT_TRUE(wait_until([&] { return dialog->GetReturnCode() == wxID_OK; }, 5s));
        EXPECT_EQ(dialog->action, "import_opml");
    });
    dialog->Destroy();
}

// The cart dialog opened from the options must pass its hotkey to the shortcut page, whose pending
// changes would otherwise overwrite it when the options are saved.
TEST(OptionsDialogGui, CartOkHandsItsShortcutToThePage) {
    TestMainFrame frame;
    UserData data = default_user_data();
    auto* dialog = new OptionsDialog(&frame, data, 3);
    show_modal(*dialog, [&] {
        // Set up before the click, because the cart dialog is modal and the click does not return
        // until the script has closed it.
        DialogScript cart_script({DialogScript::on<CartDialog>([](CartDialog& cart) {
            cart.file_text->SetValue("/music/cart.mp3");
            cart.hotkey_text->SetValue("ctrl+shift+f9");
            click(cart.FindWindow(wxID_OK));
        })});
        click(dialog->cart_button);
        EXPECT_TRUE(cart_script.finished());
        // The file path is in the settings as soon as the cart dialog closes. The hotkey goes to
        // the page's working copy and is checked in the settings after apply(). It was typed in
        // lower case and comes out as "Ctrl+Shift+F9".
        EXPECT_EQ(data["cart_file_path"], "/music/cart.mp3");
        EXPECT_EQ(dialog->shortcut_page->working_copy().entry_of("global_cart"),
                  (ShortcutEntry{"Ctrl+Shift+F9", true}));
        // The action's index doubles as its row in the list, so a negative result has to stop the
        // test before GetString().
        const int row = action_index("global_cart");
        ASSERT_GE(row, 0);
        EXPECT_EQ(dialog->shortcut_page->actions_list->GetString(row).utf8_string(),
                  "Play cart file, Ctrl+Shift+F9, global");
        dialog->apply();
        EXPECT_EQ(data["shortcuts"]["global_cart"]["shortcut"], "Ctrl+Shift+F9");
        EXPECT_EQ(data["shortcuts"]["global_cart"]["global"], true);
        EXPECT_EQ(data["global_hotkeys"]["cart"], "Ctrl+Shift+F9");
    });
    dialog->Destroy();
}

TEST(OptionsDialogGui, EveryPageIsNamedAndEveryControlHasItsHelp) {
    TestMainFrame frame;
    UserData data = default_user_data();
    // Makes the auto-resume threshold visible. Hidden controls are skipped below, so without this
    // the total would not reach 40.
    data["auto_resume_saved_position"] = true;
    auto* dialog = new OptionsDialog(&frame, data);
    show_modal(*dialog, [&] {
        int helped = 0;
        for (int page = 0; page < OptionsDialog::PAGE_COUNT; ++page) {
            dialog->notebook->SetSelection(static_cast<size_t>(page));
            // Gives the newly selected page time to appear before its accessible names are read.
            platform::testing::pump(200ms);
            EXPECT_EQ(atspi_names_check("Options"), 0) << "page " << page + 1;
            wxWindow* panel = dialog->notebook->GetPage(static_cast<size_t>(page));
            for (wxWindow* control : panel->GetChildren()) {
                if (!control->AcceptsFocus() || !control->IsShown()) continue;
                ++helped;
                const std::string name = dialog->control_name(control);
                const std::string help = help_shown_for(dialog, control);
                // rfind with position 0 is a test for a prefix. An empty help text would pass it
                // for any control, which is why the next check demands a fixed opening as well.
                EXPECT_EQ(help.rfind(options_control_help(name), 0), 0u) << name << ": " << help;
                EXPECT_EQ(help.rfind("This is the ", 0), 0u) << help;
            }
        }
        // An exact number, so adding or removing a focusable control on any page means changing it
        // here. It also guards against a loop that quietly skipped a page.
        EXPECT_EQ(helped, 40);  // every control of the six pages
        EXPECT_EQ(
            help_shown_for(dialog, dialog->ok_button)
                .rfind("This is the OK button. Press Enter or Space to save Options changes", 0),
            0u);
        // Somewhere that is none of the controls: the page tabs.
        dialog->notebook->SetSelection(1);
        // With the focus on the tabs there is no control text to give, so the help names the
        // dialog and the current page and goes on to the general keys.
        const std::string general = help_shown_for(dialog, dialog->notebook);
        EXPECT_EQ(
            general.rfind("This is the Options dialog, Radio and Recording page.\n\nTab moves", 0),
            0u)
            << general;
    });
    dialog->Destroy();
}

}  // namespace
