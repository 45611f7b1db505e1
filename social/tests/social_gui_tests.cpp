// QuilmoSocial's shared windows on the virtual desktop: the speaker as the
// stand-in screen reader hears it, dialog help and confirmations, the sound pack
// dialogs, the restore dialog, their AT-SPI names, and a sound reaching the
// sound server.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include <quilmo/platform/audio.h>

#include "base/text.h"
#include "shell/braille_status.h"
#include "shell/context_help.h"
#include "shell/form_builder.h"
#include "shell/scheduler.h"
#include "shell/tests/dialog_script.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/recording_prompts.h"
#include "social/core/date_wording.h"
#include "social/core/settings_backups.h"
#include "social/core/sound_manager.h"
#include "social/tests/host_frame.h"
#include "social/tests/social_test_env.h"
#include "social/ui/activation.h"
#include "social/ui/backup_restore_dialog.h"
#include "social/ui/dialog_help.h"
#include "social/ui/sound_pack_dialogs.h"
#include "social/ui/speaker.h"
#include "social/ui/tray_icon.h"
#include "social/variant.h"

using quilmo::shell::testing::last_said;

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::social;
using namespace quilmo::social::testing;
using namespace std::chrono_literals;
using shell::testing::Poller;
using shell::testing::RecordingPrompts;
using shell::testing::send_keys;
using shell::testing::wait_until;

namespace {

// ---- the stand-in screen reader's log ----

std::string screen_reader_log() {
    // Without the variable there is no log and the result is empty, so a wait for speech then runs
    // into its time limit.
    const char* path = std::getenv("QUILMO_SCREEN_READER_LOG");
    return path ? read_all(path) : std::string();
}

// This process's records of one kind since `from` (a byte offset of the log).
std::vector<std::string> heard_since(size_t from, const std::string& kind) {
    std::vector<std::string> texts;
    const std::string log = screen_reader_log();
    // substr throws when the start lies past the end, so a log shorter than the mark is treated as
    // having nothing new.
    for (const std::string& line : base::split(log.size() > from ? log.substr(from) : "", '\n')) {
        if (line.empty()) continue;
        // Parsing is told not to throw. A line the screen reader has only half written comes back
        // as discarded and is skipped; a later call reads the log again and finds it whole.
        const auto record = nlohmann::json::parse(line, nullptr, false);
        // Records of other processes in the same log are dropped by their pid, so tests running
        // side by side do not count each other's speech.
        if (record.is_discarded() || record.value("pid", 0) != ::getpid() ||
            record.value("kind", "") != kind)
            continue;
        texts.push_back(record.value("text", ""));
    }
    return texts;
}

// Reads the status file as UTF-16 with the low byte first and returns it as UTF-8. A file too
// short for the two leading bytes gives an empty text.
std::string braille_file_text() {
    const std::string bytes = read_all(shell::braille_status_file(quilmo_social_variant().speech));
    if (bytes.size() < 2) return "";
    std::u16string units;
    // Starts after the two leading bytes and takes two bytes for each unit, so 0x74 0x00 becomes
    // "t". An odd byte at the end is left out because it has no partner.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        units.push_back(char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
    return base::utf16_to_utf8(units);
}

// Speaks at 0, 50 and 100 ms on a clock the test moves by hand. Each new text restarts the wait of
// 120 ms, so the braille script is due once, at 220 ms.
TEST(SocialSpeakerGui, ABurstBraillesTheLastTextAndRunsTheScriptOnce120MsLater) {
    shell::ManualScheduler scheduler;
    shell::Speaker speaker(quilmo_social_variant().speech, &scheduler);
    // The speaker reads the time from the scheduler too; otherwise its timers and its clock would
    // run apart.
    speaker.set_monotonic_clock([&] { return scheduler.now(); });
    // Marks the end of the log so far, so that heard_since leaves out what earlier tests said.
    const size_t mark = screen_reader_log().size();
    speaker.speak("first");
    scheduler.advance(50ms);
    speaker.speak("second");
    scheduler.advance(50ms);
    speaker.speak("third\nline");
    // The file is written at once, without waiting for the script, and a line feed becomes a
    // carriage return and line feed there. The spoken text keeps the bare line feed.
    EXPECT_EQ(braille_file_text(), "third\r\nline");
    scheduler.advance(119ms);
    // The clock is now at 219 ms. Waiting for the three spoken texts first gives the log time to
    // catch up, so that finding no script right after means something.
    EXPECT_TRUE(wait_until([&] { return heard_since(mark, "speak").size() == 3; }));
    EXPECT_EQ(heard_since(mark, "script").size(), 0u);
    // The last millisecond brings the clock to 220 ms, when the script is due.
    scheduler.advance(1ms);
    EXPECT_TRUE(wait_until([&] { return heard_since(mark, "script").size() == 1; }));
    EXPECT_EQ(heard_since(mark, "script"), std::vector<std::string>{"BrailleQuilmoStatus"});
    EXPECT_EQ(heard_since(mark, "speak"),
              (std::vector<std::string>{"first", "second", "third\nline"}));
}

TEST(SocialSpeakerGui,
     TheSameStatusWithinFiveSecondsRunsNoSecondScriptAndMuteLetsOnlyForcedSpeech) {
    shell::ManualScheduler scheduler;
    shell::Speaker speaker(quilmo_social_variant().speech, &scheduler);
    speaker.set_monotonic_clock([&] { return scheduler.now(); });
    const size_t mark = screen_reader_log().size();
    // Differs from the later " a \n b " only in white space, which is ignored when two statuses
    // are compared.
    speaker.speak("a  b");
    scheduler.advance(200ms);
    scheduler.advance(3000ms);
    // Spoken 3200 ms after the first text, so it falls inside the five seconds in which an equal
    // status runs no script.
    speaker.speak(" a \n b ");
    scheduler.advance(200ms);
    EXPECT_EQ(braille_file_text(), "a \r\n b");  // the file is rewritten all the same
    // A different text must run its script. Waiting for that one shows the log is up to date, so
    // an unwanted script for the repeated status would be counted as a third.
    speaker.speak("sentinel");
    scheduler.advance(200ms);
    EXPECT_TRUE(wait_until([&] { return heard_since(mark, "script").size() >= 2; }));
    EXPECT_EQ(heard_since(mark, "script").size(), 2u);  // "a b" once, then the sentinel

    speaker.set_muted(true);
    speaker.speak("quiet");
    // Repeating is speech that nobody forced, so it is refused as well while muted.
    EXPECT_FALSE(speaker.repeat_last_output());
    // The option in braces forces the text through the mute.
    speaker.speak("loud", {true});
    EXPECT_EQ(speaker.last_output_text(), "loud");
    // "loud" was spoken after "quiet", so once it is in the log a leaked "quiet" would be there
    // too.
    EXPECT_TRUE(wait_until([&] {
        const auto said = heard_since(mark, "speak");
        return !said.empty() && last_said(said) == "loud";
    }));
    const auto said = heard_since(mark, "speak");
    EXPECT_EQ(std::count(said.begin(), said.end(), "quiet"), 0);
    speaker.set_muted(false);
    EXPECT_TRUE(speaker.repeat_last_output());
    speaker.speak("");  // nothing at all
    // An empty text is ignored and does not replace what can be repeated.
    EXPECT_EQ(speaker.last_output_text(), "loud");
}

// ---- dialogs over a host window ----

class SocialDialogsGui : public ::testing::Test {
  protected:
    void SetUp() override {
        shell::testing::print_wx_asserts();
        fs::create_directories(dir / "Settings");
        host = new HostFrame(dir.path);
        host->Show();
        // Dialogs open over a main window that is in front.
        wait_until([&] { return host->IsActive(); }, 10s);
        set_speaker_for_testing(&test_speaker);
    }
    void TearDown() override {
        // Cleared first because the speaker belongs to the fixture and the global pointer would
        // outlive it.
        set_speaker_for_testing(nullptr);
        host->Destroy();
        // Destroy defers the deletion of a top-level window to the event loop, which gets its turn
        // here.
        platform::testing::pump(20ms);
    }
    // A Default pack with a WAV for every event.
    void make_default_pack() {
        const fs::path pack = dir / "Sounds" / "Default";
        fs::create_directories(pack);
        // sox makes one short tone, and its exit status is checked so that a missing tool stops
        // the setup here and not in a later comparison.
        ASSERT_EQ(run_shell("sox -n -r 8000 -b 16 -c 1 " + quoted((dir / "tone.wav").string()) +
                            " synth 0.05 sine 440 2>/dev/null"),
                  0);
        // The same tone is copied under the file name of each labelled event, so packs made from
        // this one have a source file for each of them.
        for (const auto& event : labelled_sound_events())
            fs::copy_file(dir / "tone.wav", pack / (std::string(event.file_stem) + ".wav"),
                          fs::copy_options::overwrite_existing);
    }
    bool spoken(const std::string& text) const {
        return std::find(said.begin(), said.end(), text) != said.end();
    }

    TempDir dir;
    HostFrame* host = nullptr;
    // Filled by the recording output inside the speaker below. It is declared first so that it
    // exists before that output takes its address and is still there when the speaker is
    // destroyed.
    std::vector<std::string> said;
    shell::Speaker test_speaker{quilmo_social_variant().speech,
                                nullptr,
                                {},
                                std::make_unique<shell::testing::RecordingOutput>(&said)};
};

shell::ContextHelpDialog* open_help() {
    // The list also holds hidden windows and those waiting to be deleted, so only a help dialog
    // that is shown counts.
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<shell::ContextHelpDialog*>(w); d && d->IsShown()) return d;
    return nullptr;
}

TEST_F(SocialDialogsGui, HelpAndWhereAmIInAHostDialogAndConfirmationsThatAreSwitchedOff) {
    // Made on the heap and ended with Destroy after the modal run, as wxWidgets expects of
    // windows.
    auto* dialog = new wxDialog(host, wxID_ANY, "Item Tools");
    shell::Form form(dialog);
    wxWindow* notes = form.text("Notes", "");
    wxButton* remove = form.button("&Remove item");
    form.buttons({{wxID_CLOSE, "&Close", ""}});
    form.finish();
    bind_dialog_where_am_i(dialog);
    // The steps run inside the dialog's modal loop, where the help key, the focus and the
    // confirmations behave as they do for a user.
    shell::testing::show_modal(*dialog, [&] {
        // The keys go where the desktop's focus is: wait until the dialog holds it,
        // on its first field, then tab on to the button.
        ASSERT_TRUE(shell::testing::wait_focus(notes, 10s));
        send_keys("Tab");
        ASSERT_TRUE(shell::testing::wait_focus(remove));

        std::string help;
        std::string title;
        int help_windows = 0;
        bool escape_sent = false;
        // The help window runs a modal loop of its own, so a poller has to read and close it from
        // within. It acts only once the help text has the focus, because Escape goes to the
        // focused window. The second callback closes a help window that is still open.
        Poller poller(
            [&] {
                auto* shown = open_help();
                if (!shown || !shown->IsActive() ||
                    wxWindow::FindFocus() != shown->help_text_control())
                    return false;
                if (!escape_sent) {
                    ++help_windows;
                    help = shown->help_text_control()->GetValue().utf8_string();
                    title = shown->GetTitle().utf8_string();
                    send_keys("Escape");
                    escape_sent = true;
                }
                return true;
            },
            [] {
                if (auto* shown = open_help()) shown->EndModal(wxID_CLOSE);
            });
        send_keys("ctrl+alt+z");
        // Two conditions, because the poller is done as soon as Escape has been sent, while the
        // window may still need a moment to close.
        ASSERT_TRUE(wait_until([&] { return poller.done() && !open_help(); }, 15s));
        EXPECT_FALSE(poller.timed_out());
        EXPECT_EQ(title, "Quilmo Help");
        // The button appears by its label without the mnemonic mark, and the verb sentence fits
        // its Remove action.
        EXPECT_EQ(help,
                  "This is the Remove item button in the Item Tools dialog.\n\n"
                  "Press Enter or Space to remove the focused item. QuilmoSocial asks for "
                  "confirmation when removal is destructive.\n"
                  "Tab moves to the next control.\nShift+Tab moves to the previous control.\n\n"
                  "Press Escape to close this window.");
        // Closing the help must put the focus back on the button it was asked from; the where-am-I
        // check below depends on it.
        ASSERT_TRUE(wait_until([&] { return wxWindow::FindFocus() == remove; }));

        // With Shift no help opens; the where-am-I key behind it is heard.
        bool any_help = false;
        // Returns false each time, so it keeps looking instead of stopping at the first try. A
        // help window that did appear would be noted and closed, so the test would fail and not
        // hang.
        Poller watcher(
            [&] {
                if (auto* shown = open_help()) {
                    any_help = true;
                    shown->EndModal(wxID_CLOSE);
                }
                return false;
            },
            {}, 10s);
        // The two chords are handled in order. Hearing the answer to the second shows that the
        // first has been dealt with, so any_help is meaningful by then.
        send_keys("ctrl+alt+shift+z ctrl+shift+i");
        EXPECT_TRUE(wait_until([&] { return spoken("Item Tools dialog, Remove item"); }));
        EXPECT_FALSE(any_help);

        RecordingPrompts prompts;
        // With confirmations switched off the answer is yes and no prompt is recorded.
        host->settings["provide_confirmations"] = false;
        EXPECT_TRUE(confirmation_dialog(dialog, "Delete it?", "Delete"));
        EXPECT_TRUE(prompts.asked.empty());
        // With the setting removed the default applies, and that is to ask.
        host->settings.erase("provide_confirmations");
        // The last argument makes No the default answer of the question, which the recorded prompt
        // shows.
        EXPECT_FALSE(confirmation_dialog(dialog, "Delete it?", "Delete", true));
        ASSERT_EQ(prompts.questions.size(), 1u);
        EXPECT_EQ(prompts.questions[0].default_answer, shell::Answer::No);
        host->settings["provide_confirmations"] = false;
        // Without a parent window the question is asked even though the setting is off, so the
        // count of questions goes to two.
        EXPECT_FALSE(confirmation_dialog(nullptr, "No parent asks.", "Delete"));
        EXPECT_EQ(prompts.questions.size(), 2u);
    });
    dialog->Destroy();
}

// Calls on_save directly, without showing the editor, and reads the outcome from the recorded
// prompts, the speech and the files on disk.
TEST_F(SocialDialogsGui, ANewPackCopiesTheDefaultPacksWavsUnderACleanedName) {
    make_default_pack();
    RecordingPrompts prompts;
    SoundpackEditorDialog editor(host, host->sound_manager());
    EXPECT_EQ(editor.GetTitle(), "Add Soundpack");
    // The slash and the colon each become a blank, so the pack and its folder are called "a b c".
    editor.name_field()->SetValue("a/b:c");
    editor.on_save();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].first, "a b c soundpack saved. 33 sounds configured.");
    EXPECT_EQ(prompts.shown[0].second, "QuilmoSocial");
    EXPECT_TRUE(spoken("a b c soundpack saved"));
    for (const auto& event : labelled_sound_events()) {
        const std::string file = std::string(event.file_stem) + ".wav";
        // cmp -s prints nothing and returns 0 only when both files have the same bytes.
        EXPECT_EQ(run_shell("cmp -s " + quoted((dir / "Sounds/Default" / file).string()) + " " +
                            quoted((dir / "Sounds/a b c" / file).string())),
                  0)
            << file;
    }

    // Each of these names leaves nothing usable: a step up to the parent folder, only blanks, and
    // two characters that cleaning removes.
    for (const char* bad : {"..", "  ", ":/"}) {
        SoundpackEditorDialog refused(host, host->sound_manager());
        refused.name_field()->SetValue(bad);
        refused.on_save();
        EXPECT_EQ(prompts.shown.back().first, "Enter a soundpack name.") << bad;
    }
    // Had a bad name been used, an empty one would have put the files straight into Sounds and
    // ".." into the folder above it. These two checks cover both places.
    EXPECT_FALSE(fs::exists(dir / "Sounds" / "ready.wav"));
    EXPECT_FALSE(fs::exists(dir / "ready.wav"));
    // A new pack refused for a missing file leaves no folder behind.
    SoundpackEditorDialog missing(host, host->sound_manager());
    missing.name_field()->SetValue("Gone");
    missing.path_field()->SetValue("/nowhere/ready.wav");
    missing.on_save();
    EXPECT_EQ(prompts.shown.back().first, "Sound file could not be found: /nowhere/ready.wav");
    EXPECT_FALSE(fs::exists(dir / "Sounds" / "Gone"));

    // An event emptied is left out; a chosen file survives moving between events.
    SoundpackEditorDialog edited(host, host->sound_manager(), "a b c");
    EXPECT_EQ(edited.GetTitle(), "Edit a b c");
    edited.path_field()->SetValue("\"$HOME/nowhere.wav\"");
    edited.events_list()->SetSelection(1);
    // SetSelection alone sends no event, so the list event is built by hand with the row number a
    // real click would carry. This is what makes the editor store the typed path and load the next
    // event.
    wxCommandEvent select(wxEVT_LISTBOX, edited.events_list()->GetId());
    select.SetEventObject(edited.events_list());
    select.SetInt(1);
    edited.events_list()->GetEventHandler()->ProcessEvent(select);
    EXPECT_EQ(edited.current_event_name(), "home");
    EXPECT_EQ(edited.file_name_field()->GetValue(), "home.wav");
    // path_for_event removes the quotes and expands the variable, also for an event that is no
    // longer the selected one.
    EXPECT_EQ(edited.path_for_event("ready"), std::string(std::getenv("HOME")) + "/nowhere.wav");
    edited.on_save();
    // The message quotes the path as it was typed, not in its expanded form.
    EXPECT_EQ(prompts.shown.back().first, "Sound file could not be found: \"$HOME/nowhere.wav\"");
}

TEST_F(SocialDialogsGui, TheManagerProtectsDefaultAndDeletesOtherPacks) {
    make_default_pack();
    // An empty folder under Sounds is enough to be listed as a pack.
    fs::create_directories(dir / "Sounds" / "Mine");
    RecordingPrompts prompts;
    SoundpacksManagerDialog manager(host, host->sound_manager());
    ASSERT_EQ(manager.packs_list()->GetCount(), 2u);
    EXPECT_EQ(manager.packs_list()->GetString(0), "Default");
    manager.packs_list()->SetSelection(0);
    manager.on_delete();
    EXPECT_EQ(prompts.shown.back().first, "The Default soundpack cannot be deleted.");
    manager.on_edit();
    EXPECT_EQ(prompts.shown.back().first, "The Default soundpack cannot be edited here.");
    // Both refusals must leave the files of the Default pack where they are.
    EXPECT_TRUE(fs::exists(dir / "Sounds" / "Default" / "ready.wav"));

    manager.packs_list()->SetSelection(1);
    // Makes the delete go through without a question, so the test needs no scripted answer.
    host->settings["provide_confirmations"] = false;
    manager.on_delete();
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_FALSE(fs::exists(dir / "Sounds" / "Mine"));
    EXPECT_TRUE(spoken("Mine soundpack deleted"));
    // The list is refreshed after the delete, which leaves the Default pack as "1 of 1" for the
    // where-am-I check below.
    EXPECT_EQ(manager.packs_list()->GetCount(), 1u);

    shell::testing::show_modal(manager, [&] {
        manager.packs_list()->SetFocus();
        ASSERT_TRUE(wait_until([&] { return wxWindow::FindFocus() == manager.packs_list(); }));
        manager.where_am_i();
        EXPECT_TRUE(spoken("Soundpacks Manager dialog, Soundpacks, Default, 1 of 1"));
    });
}

// Opens one dialog after the other, each in a block of its own so that it is gone before the next
// one appears. Each check waits for the first focus and then passes the window's title to the
// accessibility check, where 0 means it passed.
TEST_F(SocialDialogsGui, TheSharedDialogsPassTheAccessibilityCheck) {
    make_default_pack();
    for (int i = 0; i < 2; ++i) {
        fs::create_directories(dir / "Settings");
        write_all(dir / "Settings/accounts.json", "[]");
        write_all(dir / "Settings/settings.json", "{\"n\": " + std::to_string(i) + "}");
        // The backup time is fixed apart from the seconds, so the two folders are named
        // 20260305-090700 and 20260305-090701 whatever the real time is.
        ASSERT_TRUE(create_settings_backup(dir.path, local_time_point(2026, 3, 5, 9, 7, i)));
    }
    {
        SettingsBackupRestoreDialog restore(host, list_settings_backups(dir.path));
        shell::testing::show_modal(restore, [&] {
            ASSERT_TRUE(
                wait_until([&] { return wxWindow::FindFocus() == restore.backups_list(); }));
            // The newer backup is the one selected when the dialog opens.
            EXPECT_EQ(restore.selected_backup()->path.filename(), "20260305-090701");
            EXPECT_EQ(shell::testing::atspi_names_check("Restore Settings Backup"), 0);
        });
    }
    {
        SoundpacksManagerDialog manager(host, host->sound_manager());
        shell::testing::show_modal(manager, [&] {
            ASSERT_TRUE(wait_until([&] { return wxWindow::FindFocus() == manager.add_button(); }));
            EXPECT_EQ(shell::testing::atspi_names_check("Soundpacks Manager"), 0);
        });
    }
    {
        SoundpackEditorDialog editor(host, host->sound_manager());
        shell::testing::show_modal(editor, [&] {
            ASSERT_TRUE(wait_until([&] { return wxWindow::FindFocus() == editor.name_field(); }));
            EXPECT_EQ(shell::testing::atspi_names_check("Add Soundpack"), 0);
        });
    }
    {
        shell::ContextHelpDialog help(host, "Some help.", quilmo_social_variant().context_help);
        shell::testing::show_modal(help, [&] {
            ASSERT_TRUE(
                wait_until([&] { return wxWindow::FindFocus() == help.help_text_control(); }));
            EXPECT_EQ(help.GetSize(), wxSize(720, 520));
            EXPECT_EQ(shell::testing::atspi_names_check("Quilmo Help"), 0);
        });
    }
}

TEST_F(SocialDialogsGui, TheTrayIconRestoresAndExits) {
    // The host is passed twice, once as the window and once by reference.
    auto icon = std::make_unique<QuilmoSocialTaskBarIcon>(host, *host);
    // The menu is built directly, so the test needs no tray and no click on an icon.
    const auto menu = icon->icon().make_menu();
    ASSERT_EQ(menu->GetMenuItemCount(), 3u);
    EXPECT_EQ(menu->FindItemByPosition(0)->GetItemLabelText(), "Restore");
    EXPECT_EQ(menu->FindItemByPosition(0)->GetId(), wxID_OPEN);
    EXPECT_TRUE(menu->FindItemByPosition(1)->IsSeparator());
    EXPECT_EQ(menu->FindItemByPosition(2)->GetId(), wxID_EXIT);
    // The event goes straight to the menu, as choosing the entry would send it, and the effect is
    // waited for in case it is carried out later.
    wxCommandEvent restore(wxEVT_MENU, wxID_OPEN);
    menu->ProcessEvent(restore);
    EXPECT_TRUE(wait_until([&] { return host->restores_from_tray == 1; }));
    bool closed = false;
    // The veto keeps the window alive, since TearDown still uses the host and destroys it itself.
    // Destroy sends no close event, so this handler does not run again with its local variable
    // gone.
    host->Bind(wxEVT_CLOSE_WINDOW, [&](wxCloseEvent& event) {
        closed = true;
        event.Veto();
    });
    wxCommandEvent exit(wxEVT_MENU, wxID_EXIT);
    menu->ProcessEvent(exit);
    EXPECT_TRUE(wait_until([&] { return closed; }));
}

// Plays a real tone through the sound server and listens on the sink's monitor, so it covers the
// way from the queue to the output and not just the call.
TEST(SocialSoundGui, APlayReachesTheSpeakersSink) {
    TempDir dir;
    ::setenv("PULSE_SINK", "Speakers", 1);
    const fs::path tone = dir / "tone.wav";
    ASSERT_EQ(run_shell("sox -n -r 44100 -b 16 -c 1 " + quoted(tone.string()) +
                        " synth 1.0 sine 440 2>/dev/null"),
              0);
    // What the Speakers sink plays, read from its monitor while the sound plays.
    auto capture =
        platform::audio()->open_capture("Speakers", true, platform::AudioFormat{8000, 1});
    ASSERT_TRUE(capture);
    SoundManager sounds(dir.path);
    // Queued only after the capture is open, so the start of the tone is not missed.
    sounds.queue_sound(tone, 70);
    int loudest = 0;
    std::vector<int16_t> samples(2000);  // a quarter of a second
    // At most eight quarters of a second are read, two seconds for a tone of one, which leaves
    // room for a slow start. The loop ends early once a sample is above 1000.
    for (int part = 0; part < 8 && loudest <= 1000; ++part) {
        // The size is given in bytes and returned in bytes, two for each sample. A short read is
        // fine, because only the samples received are looked at.
        const size_t got = capture->read(samples.data(), samples.size() * 2);
        // Widened to int first, so that -32768 has a positive counterpart.
        for (size_t i = 0; i < got / 2; ++i) loudest = std::max(loudest, std::abs(int(samples[i])));
    }
    // The tone lies in the temporary folder, so playback has to finish before the folder is
    // removed at the end of the test.
    EXPECT_TRUE(sounds.wait_until_idle(10s));
    EXPECT_GT(loudest, 1000);
}

}  // namespace
