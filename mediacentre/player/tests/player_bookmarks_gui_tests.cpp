// Saved positions, podcast progress and bookmarks, and the chapter list with its
// MP3 edits, in the player window with real mpv: a bookmark survives a restart,
// another tool's chapters survive our writes, and a failed save says nothing done.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "mediacentre/dialogs/bookmark_dialogs.h"
#include "mediacentre/dialogs/chapter_dialog.h"
#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/id3_chapters.h"
#include "mediacentre/engine/media_variant.h"
#include "mediacentre/engine/tests/engine_test_support.h"
#include "mediacentre/engine/tests/media_tools_fixtures.h"
#include "mediacentre/engine/tests/playback_test_support.h"
#include "mediacentre/engine/time_texts.h"
#include "mediacentre/mainwindow/main_frame.h"
#include "mediacentre/mainwindow/tests/main_window_test_support.h"
#include "mediacentre/player/playback_routing.h"
#include "mediacentre/player/player_frame.h"
#include "mediacentre/player/tests/help_window_probe.h"
#include "mediacentre/player/tests/player_window_test.h"
#include "mediacentre/player/tests/stream_server.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/tests/dialog_script.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/recording_prompts.h"

using quilmo::shell::testing::last_said;

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::media;
using namespace std::chrono_literals;
using nlohmann::ordered_json;
using quilmo::media::testing::focus_on;
using quilmo::media::testing::when_shown;
using shell::testing::wait_until;

namespace {

// Recorded boxes, and text prompts answered from a list (Cancel once it runs out).
struct TextPrompts : shell::testing::RecordingPrompts {
    // Used up from the front, one entry for each prompt. An entry that is itself empty answers its
    // prompt with Cancel, so a refusal can stand in the middle of a list.
    std::vector<std::optional<std::string>> answers;
    // Noted before the answer is picked, so a prompt that ends in Cancel is listed too. The value
    // is the text the prompt proposes, which is how the rename test sees that the old title is
    // offered.
    std::vector<std::pair<std::string, std::string>> text_asked;  // (message, value)
    std::optional<std::string> ask_text(wxWindow*, const std::string& message, const std::string&,
                                        const std::string& value) override {
        text_asked.emplace_back(message, value);
        if (answers.empty()) return std::nullopt;
        auto answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
};

// Each test opens the window itself, after making its files. The data folder is chosen once per
// test, so close() followed by open() is a restart on the same settings.
class PlayerMemory : public quilmo::media::testing::PlayerWindowTest {
  protected:
    void SetUp() override { use_data_folder("player-memory"); }
    // A restart in the middle of a test: the old window and its mpv both gone.
    void close() {
        // The window goes first and the mpv processes after it, so the next open() starts with no
        // back-end left over from the first run.
        PlayerWindowTest::close();
        terminate_media_centre_mpv_processes();
    }

    // Asks mpv itself for the time instead of trusting the player's own bookkeeping. Without a
    // number, as before a file is open, it gives -1, which fails both the "> 0" wait in play() and
    // the comparisons in reaches().
    double mpv_seconds() {
        const ordered_json value = player().player->get_property("time-pos");
        return value.is_number() ? value.get<double>() : -1;
    }
    // mpv's time comes within `within` seconds of `seconds`.
    bool reaches(double seconds, double within = 0.5) {
        // A seek takes effect some time after the call, hence the polling. The limit is strict:
        // for 90 with 0.5, a time of 89.6 passes and 90.5 does not.
        return wait_until([&] { return std::abs(mpv_seconds() - seconds) < within; }, 10s);
    }
    // The source text makes the same kind of file an audio file or a podcast episode. An ASSERT
    // that fails in here leaves only this helper, and the test goes on after the call.
    void play(const fs::path& file, const char* source = "Audio File") {
        ASSERT_TRUE(routing->play_station({file.stem().string(), "", file.string(), source}, true));
        // Waits for the time to move, because hold_at() needs an item that is open and playing
        // before it can seek.
        ASSERT_TRUE(wait_until([&] { return mpv_seconds() > 0; }, 10s));
    }
    // Moves mpv there and pauses, so the time holds still.
    void hold_at(double seconds) {
        // set_time takes milliseconds, so 20.5 becomes 20500. The pause comes only after the time
        // has been seen within 0.3 s of the target, which is the same 300 ms that the checks on
        // stored positions allow.
        player().player->set_time(static_cast<long long>(seconds * 1000));
        ASSERT_TRUE(reaches(seconds, 0.3));
        player().player->set_property("pause", true);
    }

    TextPrompts prompts;
};

// Chooses entry `index` of the bookmark dialog once it is up, with OK or Delete.
std::unique_ptr<shell::testing::Poller> choose_bookmark(int index, bool remove = false,
                                                        std::vector<std::string>* shown = nullptr) {
    // The dialog is modal, so this has to be set up before the call that opens it, and the caller
    // keeps the returned poller in a variable meanwhile. The captures are copies, but `shown` is a
    // pointer: its vector must outlive the dialog.
    return when_shown<BookmarkDialog>([=](BookmarkDialog& dialog) {
        // The entries are read before the key is handled, since the key brings the dialog to its
        // end.
        if (shown)
            for (unsigned i = 0; i < dialog.list()->GetCount(); ++i)
                shown->push_back(dialog.list()->GetString(i).utf8_string());
        dialog.list()->SetSelection(index);
        dialog.on_list_key(remove ? WXK_DELETE : WXK_RETURN);
    });
}

TEST_F(PlayerMemory, ABookmarkSetAt90SecondsIsThereAfterARestartAndJumpsBackTo90) {
    const fs::path tone = quilmo::media::testing::make_tone(folder / "talk.mp3", 180);
    open();
    play(tone);
    hold_at(90);
    // The spaces around the name are there on purpose: the spoken text, the status line and the
    // stored record all have to show it trimmed.
    prompts.answers = {std::string("  Chorus ")};
    player().on_set_bookmark();
    EXPECT_EQ(prompts.text_asked.back().first, "Type a bookmark name.");
    EXPECT_EQ(last_said(said), "Bookmark Chorus set.");
    EXPECT_EQ(status(), "Bookmark Chorus set.");
    // Dereferenced without a check, so an item with a key has to be current at this point.
    const std::string key = *player().current_bookmark_key();
    // Read while the window is still open, so the bookmark has to be stored by on_set_bookmark()
    // itself and not by the closing.
    const ordered_json records = saved_settings()["media_bookmarks"][key];
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["name"], "Chorus");
    // Bookmark times are stored in milliseconds: 90 s is 90000, give or take the 300 that
    // hold_at() allows.
    EXPECT_NEAR(records[0]["time"].get<double>(), 90000, 300);
    close();

    open();
    play(tone);
    std::vector<std::string> shown;
    // Prepared first, because on_go_bookmark() returns only after its dialog has been answered.
    const auto chooser = choose_bookmark(0, false, &shown);
    player().on_go_bookmark();
    ASSERT_EQ(shown.size(), 1u);
    // rfind with position 0 is a test for a prefix: the label may go on after the position.
    EXPECT_EQ(shown[0].rfind("Chorus, 1 minute 30 seconds", 0), 0u) << shown[0];
    EXPECT_EQ(last_said(said), "Moved to 1 minute 30 seconds.");
    EXPECT_TRUE(reaches(90.0, 0.5)) << mpv_seconds();
}

TEST_F(PlayerMemory, BookmarksReplaceByNameMergeTheCopysKeyAndDeleteWithoutAQuestion) {
    const fs::path tone = quilmo::media::testing::make_tone(folder / "lesson.mp3", 60);
    open();
    play(tone);
    const std::string key = *player().current_bookmark_key();
    // One stored under another lookup key is merged in once; a stray record is skipped.
    player().main_frame.user_data()["media_bookmarks"] = {
        {key, ordered_json::array({{{"name", "Start"}, {"time", 1000}}, "stray"})}};
    hold_at(20);
    // One answer for each of the three on_set_bookmark() calls below, in this order.
    prompts.answers = {std::string("start"), std::string("Second"), std::string("   ")};
    player().on_set_bookmark();  // replaces "Start", whatever its case
    hold_at(10);
    player().on_set_bookmark();
    // Emptied so that the silence checked next is that of the third call alone.
    said.clear();
    player().on_set_bookmark();  // a blank name ends silently
    EXPECT_TRUE(said.empty());
    auto [got_key, list] = player().get_current_bookmarks();
    EXPECT_EQ(got_key, key);
    // Two entries and not three: "start" took the place of "Start", and the stray string is not
    // listed. They come in order of time, so "Second" at 10 s stands before "start" at 20 s
    // although it was set later.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "Second");
    EXPECT_EQ(list[1].name, "start");
    EXPECT_NEAR(static_cast<double>(list[1].time_ms), 20000, 300);

    // Delete from the Go dialog, then from the Delete dialog: no question either time.
    auto chooser = choose_bookmark(1, true);
    // Entry 1 is "start", the later of the two. With it gone, "Second" is entry 0 in the dialog
    // opened next.
    player().on_go_bookmark();
    EXPECT_EQ(last_said(said), "Bookmark start deleted.");
    // In the Delete dialog plain Enter does the deleting, so the Delete key is not needed here.
    chooser = choose_bookmark(0);
    player().on_delete_bookmark();
    EXPECT_EQ(last_said(said), "Bookmark Second deleted.");
    EXPECT_TRUE(prompts.asked.empty());
    // The item keeps its key with an empty list; the entry is not removed from the settings.
    EXPECT_EQ(saved_settings()["media_bookmarks"][key], ordered_json::array());
    // No chooser is set for this call: with an empty list the message has to come without a
    // dialog.
    player().on_go_bookmark();
    EXPECT_EQ(last_said(said), "No bookmarks for this file.");
}

TEST_F(PlayerMemory, AFailedSettingsSaveIsShownAndNoBookmarkIsReportedSet) {
    const fs::path tone = quilmo::media::testing::make_tone(folder / "note.mp3", 30);
    open();
    play(tone);
    // The settings file can no longer be written: a folder stands in its place.
    fs::remove(folder / "settings.json");
    // A folder of that name stops the write whoever runs the test, whereas taking away write
    // permission would not stop root.
    fs::create_directory(folder / "settings.json");
    prompts.answers = {std::string("Lost")};
    player().on_set_bookmark();
    EXPECT_FALSE(heard("Bookmark Lost set."));
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_EQ(prompts.shown.back().second, "Error");
    // Only the beginning is compared, as the reason for the failure may follow. The status line
    // has to carry the same full text as the box.
    EXPECT_EQ(prompts.shown.back().first.rfind("Could not save settings.", 0), 0u)
        << prompts.shown.back().first;
    EXPECT_EQ(status(), prompts.shown.back().first);
}

TEST_F(PlayerMemory, PositionsAndProgressAreKeptPerItemAndRadioHasNeither) {
    const fs::path file = quilmo::media::testing::make_tone(folder / "book.mp3", 100);
    // Both tones last 100 s, so a position in seconds is also the percentage: stopping at 50 s
    // gives a progress of 50.
    const fs::path episode = quilmo::media::testing::make_tone(folder / "episode.mp3", 100);
    open();
    play(file);
    player().on_resume_position();
    EXPECT_EQ(last_said(said), "No saved position.");
    hold_at(40);
    // on_stop() is what stores the position; nothing else in this test asks for it to be saved.
    player().on_stop();
    play(episode, "Podcast");
    hold_at(50);
    player().on_stop();
    const ordered_json data = saved_settings();
    // A file is filed under its resolved path, an episode under "podcast:" and its address,
    // case-folded as a whole. Progress below uses the episode's address as it stands, and a plain
    // file gets none.
    EXPECT_NEAR(data["media_positions"][resolved_path_key(file.string())].get<double>(), 40000,
                300);
    EXPECT_NEAR(
        data["media_positions"][base::casefold("podcast:" + episode.string())].get<double>(), 50000,
        300);
    EXPECT_EQ(data["podcast_progress"][episode.string()], 50);
    EXPECT_FALSE(data["podcast_progress"].contains(file.string()));

    play(file);
    player().on_resume_position();
    EXPECT_EQ(last_said(said), "Moved to 40 seconds.");
    EXPECT_TRUE(reaches(40.0, 0.5));

    // A live stream has no place to return to, so resuming is refused in words and the bookmarks
    // button is hidden.
    quilmo::media::testing::StreamServer server;
    ASSERT_TRUE(
        routing->play_station({"Loopback FM", "Music", server.url("/icy"), "Direct URL"}, true));
    player().on_resume_position();
    EXPECT_EQ(last_said(said),
              "Saved positions are available for local files and podcast episodes.");
    EXPECT_FALSE(player().bookmarks_button->IsShown());
}

// ---- chapters ----

// A 30-second tone with three chapters another tool wrote (its own ids and table).
fs::path tone_with_foreign_chapters(const fs::path& folder) {
    // With a time base of 1/1000, START and END are milliseconds. The third title is just
    // "chapter", and the player shows such an entry by its number, as "Chapter 3", or "Chapter 4"
    // once another stands before it.
    const fs::path meta = folder / "chapters.ffmeta";
    quilmo::media::testing::write_bytes(
        meta,
        ";FFMETADATA1\n"
        "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=10000\ntitle=Opening\n"
        "[CHAPTER]\nTIMEBASE=1/1000\nSTART=10000\nEND=20000\ntitle=Middle\n"
        "[CHAPTER]\nTIMEBASE=1/1000\nSTART=20000\nEND=30000\ntitle=chapter\n");
    // Input 1 is the metadata file, the tone being input 0, so both the tags and the chapters are
    // taken from the text written above.
    return quilmo::media::testing::make_tone(
        folder, "book.mp3", 30,
        {"-i", meta.string(), "-map_metadata", "1", "-map_chapters", "1", "-id3v2_version", "3"});
}

// ffprobe's chapters by start (it lists them in the order of the file's frames).
std::vector<std::pair<std::string, long long>> ffprobe_chapters(const fs::path& file) {
    std::vector<std::pair<std::string, long long>> out;
    const auto probe = quilmo::media::testing::ffprobe_json(file, {"-show_chapters"});
    // ffprobe gives the start as text in seconds: "15.300000" becomes 15.3, then 15300. Rounding
    // instead of cutting off keeps a product just under a whole number from losing a millisecond.
    for (const auto& c : probe["chapters"])
        out.emplace_back(c["tags"]["title"].get<std::string>(),
                         std::llround(std::stod(c["start_time"].get<std::string>()) * 1000));
    // Stable, so chapters with the same start keep the order they have in the file.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    return out;
}

// Counts in this folder only, not below it, so a test that uses it needs a media folder of its
// own.
int backups_in(const fs::path& folder) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".bak") ++count;
    return count;
}

using Chapters = std::vector<std::pair<std::string, long long>>;

TEST_F(PlayerMemory, AddingToAnotherToolsChaptersKeepsBothWithOneBackupAfterTwoEdits) {
    const fs::path media = quilmo::media::testing::fresh_folder("chapter-media");
    const fs::path book = tone_with_foreign_chapters(media);
    // Taken before the first edit, to be compared byte for byte with the backup after the second.
    const std::string original = quilmo::media::testing::read_bytes(book);
    open();
    play(book);
    ASSERT_EQ(player().chapters.size(), 3u);
    EXPECT_TRUE(player().chapters_button->IsShown());
    hold_at(15);

    const auto add = when_shown<AddMP3ChapterDialog>([](AddMP3ChapterDialog& dialog) {
        dialog.title_field()->ChangeValue("Mine");
        // Deliberately not the 15 s playback is held at: the chapter must land where the dialog
        // says.
        dialog.set_position_ms(15300);
        dialog.EndModal(wxID_OK);
    });
    player().on_add_mp3_chapter();
    EXPECT_EQ(last_said(said), "Chapter Mine written.");
    EXPECT_EQ(ffprobe_chapters(book),
              (Chapters{{"Opening", 0}, {"Middle", 10000}, {"Mine", 15300}, {"chapter", 20000}}));
    ASSERT_EQ(player().chapters.size(), 4u);
    // The number is the index plus one, and 15300 ms is shown as 0:15. The words at the end mark a
    // chapter this program wrote; the others go without them.
    EXPECT_EQ(player().chapter_list_label(2, player().chapters[2]),
              "3. Mine, 0:15, Quilmo chapter");
    EXPECT_EQ(player().chapter_list_label(3, player().chapters[3]), "4. Chapter 4, 0:20");

    // The second edit, a rename, keeps the first backup: the file as it was at first.
    prompts.answers = {std::string("Renamed")};
    // Index 2 is the new chapter: the list is in order of time, and 15.3 s falls between 10 s and
    // 20 s.
    player().rename_mp3_chapter_at(2);
    EXPECT_EQ(prompts.text_asked.back(),
              std::make_pair(std::string("Type a new chapter title."), std::string("Mine")));
    EXPECT_EQ(last_said(said), "Chapter Renamed renamed.");
    EXPECT_EQ(
        ffprobe_chapters(book),
        (Chapters{{"Opening", 0}, {"Middle", 10000}, {"Renamed", 15300}, {"chapter", 20000}}));
    EXPECT_EQ(backups_in(media), 1);
    EXPECT_EQ(quilmo::media::testing::read_bytes(mp3_chapter_backup_path(book)), original);

    // Another tool's chapter cannot be changed; ours is deleted after Yes.
    player().delete_mp3_chapter_at(0);
    EXPECT_EQ(last_said(said), "Only Quilmo-created MP3 chapters can be changed.");
    prompts.answer_all(true);
    player().delete_mp3_chapter_at(2);
    // The question names the chapter by its new title, so the list in the window has followed the
    // rename.
    EXPECT_EQ(prompts.asked.back(), std::make_pair(std::string("Delete chapter Renamed?"),
                                                   std::string("Delete MP3 Chapter")));
    EXPECT_EQ(last_said(said), "Chapter Renamed deleted.");
    EXPECT_EQ(ffprobe_chapters(book),
              (Chapters{{"Opening", 0}, {"Middle", 10000}, {"chapter", 20000}}));
}

TEST_F(PlayerMemory, ChapterKeysTheListAndSeekToTimeMovePlayback) {
    const fs::path media = quilmo::media::testing::fresh_folder("chapter-moves");
    const fs::path book = tone_with_foreign_chapters(media);
    open();
    play(book);
    // The keys below are real key presses and go to whatever has the focus, so the player must
    // have it first.
    ASSERT_TRUE(focus_on(&player(), player().play_pause_button));
    auto press = [&](const std::string& keys, double seconds, const std::string& shown) {
        shell::testing::send_keys(keys);
        // Waits for the text and the position together, as they need not change at the same
        // moment. The 0.6 s leave room for playback that runs on after the jump.
        return wait_until(
            [&] { return status() == shown && std::abs(mpv_seconds() - seconds) < 0.6; }, 10s);
    };
    EXPECT_TRUE(press("ctrl+Right", 10, "2. Middle, 0:10")) << status();
    EXPECT_TRUE(press("ctrl+Right", 20, "3. Chapter 3, 0:20")) << status();
    hold_at(25);
    EXPECT_TRUE(press("ctrl+Right", 20, "3. Chapter 3, 0:20")) << status();  // the last again
    // Half a second into chapter 3, Ctrl+Left goes back to chapter 2 at 10 s. From 12 s, two
    // seconds into chapter 2, it returns to that chapter's own start.
    hold_at(20.5);
    EXPECT_TRUE(press("ctrl+Left", 10, "2. Middle, 0:10")) << status();  // early: the one before
    hold_at(12);
    EXPECT_TRUE(press("ctrl+Left", 10, "2. Middle, 0:10")) << status();  // later: its start
    EXPECT_EQ(player().current_chapter_index, 1);

    // The list refuses to rename another tool's chapter and stays open; OK seeks.
    bool stayed_open = false;
    const auto list = when_shown<ChapterListDialog>([&](ChapterListDialog& dialog) {
        EXPECT_EQ(dialog.GetTitle(), "Chapters");
        // These chapters are in the file already, so the dialog has no button for making them
        // permanent.
        EXPECT_EQ(dialog.make_permanent_button(), nullptr);
        EXPECT_EQ(dialog.list()->GetSelection(), 0);
        dialog.on_list_key(WXK_F2);
        // Read straight after F2, before Enter ends the dialog: true means the refusal left the
        // list open.
        stayed_open = dialog.IsModal();
        dialog.list()->SetSelection(2);
        dialog.on_list_key(WXK_RETURN);
    });
    player().on_chapter_list();
    EXPECT_TRUE(stayed_open);
    EXPECT_TRUE(heard("Only Quilmo-created MP3 chapters can be changed."));
    EXPECT_TRUE(reaches(20.0, 0.6));

    // A seek past the length stops at it; after the end, a seek loads the item again
    // and reaches the time 250 ms later.
    player().seek_to_time(60000, true);
    EXPECT_EQ(last_said(said), "Moved to 30 seconds.");
    ASSERT_TRUE(wait_until(
        [&] {
            // The end of the file comes in real time, but it is the player's tick that notices it,
            // so each look also moves the scheduler on by a second.
            scheduler.advance(1000ms);
            return player().media_finished;
        },
        20s));
    player().seek_to_time(5000, true);
    EXPECT_EQ(last_said(said), "Moved to 5 seconds.");
    EXPECT_FALSE(player().media_finished);
    // mpv opens the file again in real time. Only once it plays are the scheduler's 250 ms let
    // pass, so the delayed seek meets an open file.
    ASSERT_TRUE(wait_until([&] { return player().player->is_playing(); }, 10s));
    scheduler.advance(250ms);
    EXPECT_TRUE(reaches(5.0, 0.6)) << mpv_seconds();
}

TEST_F(PlayerMemory, SuggestedChaptersBecomePermanentAndAFailedWriteLeavesTheListAlone) {
    const fs::path media = quilmo::media::testing::fresh_folder("chapter-suggested");
    const std::vector<Chapter> suggested = {{"Welcome", 0, "", false}, {"Talk", 4000, "", false}};
    // The backup of a file whose name is this long cannot be made: the write fails.
    const fs::path tone = quilmo::media::testing::make_tone(media / "plain.mp3", 10);
    // 250 letters and ".mp3" make 254 bytes. With the usual limit of 255 the file itself can
    // exist, but a longer name beside it cannot.
    const fs::path long_name = media / (std::string(250, 'n') + ".mp3");
    fs::copy_file(tone, long_name);
    open();
    play(long_name);
    player().chapters = suggested;
    player().chapters_are_suggested = true;
    prompts.answer_all(true);
    player().make_suggested_chapters_permanent();
    EXPECT_EQ(prompts.asked.back().second, "Make Chapters Permanent");
    const std::string failure = "Could not make the suggested chapters permanent.";
    EXPECT_EQ(last_said(said), failure);
    EXPECT_EQ(status(), failure);
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_EQ(prompts.shown.back().second, "Audio Editing");
    EXPECT_EQ(prompts.shown.back().first.rfind(failure + "\n\n", 0), 0u);
    // After a failure both the list and its suggested state are as before, so the command can be
    // tried again.
    EXPECT_EQ(player().chapters, suggested);
    EXPECT_TRUE(player().chapters_are_suggested);

    play(tone);
    player().chapters = suggested;
    player().chapters_are_suggested = true;
    // The Yes given to all questions above still holds here.
    player().make_suggested_chapters_permanent();
    EXPECT_EQ(last_said(said), "2 chapters made permanent.");
    EXPECT_FALSE(player().chapters_are_suggested);
    EXPECT_EQ(ffprobe_chapters(tone), (Chapters{{"Welcome", 0}, {"Talk", 4000}}));
    // Once written they no longer count as suggested, so asking again finds nothing to do.
    player().make_suggested_chapters_permanent();
    EXPECT_EQ(last_said(said), "No suggested chapters are available.");

    // A chapter added over suggested ones is written alone.
    player().chapters = suggested;
    player().chapters_are_suggested = true;
    const auto add = when_shown<AddMP3ChapterDialog>([](AddMP3ChapterDialog& dialog) {
        dialog.title_field()->ChangeValue("Only");
        dialog.set_position_ms(6000);
        dialog.EndModal(wxID_OK);
    });
    // The file still holds Welcome and Talk from the step before. Since the list on show is a
    // suggested one, neither these nor the suggestions are kept: ffprobe finds the new chapter
    // only.
    player().on_add_mp3_chapter();
    EXPECT_EQ(last_said(said), "Chapter Only written.");
    EXPECT_EQ(ffprobe_chapters(tone), (Chapters{{"Only", 6000}}));
    ASSERT_EQ(player().chapters.size(), 1u);
    EXPECT_TRUE(player().chapters[0].quilmo_created);
}

TEST_F(PlayerMemory, APreviewPlaysTwoSecondsThenPausesWhereItWasUnlessTheDialogWasConfirmed) {
    const fs::path tone = quilmo::media::testing::make_tone(folder / "preview.mp3", 60);
    open();
    play(tone);
    hold_at(30);
    player().preview_mp3_chapter_position(10000);
    EXPECT_EQ(status(), "Previewing from 10 seconds.");
    // Past 10.2 s it is really playing and has not just jumped there. The preview cannot end yet,
    // because its two seconds are counted by the scheduler, which the test moves by hand.
    EXPECT_TRUE(wait_until([&] { return mpv_seconds() > 10.2 && mpv_seconds() < 12.0; }, 10s));
    scheduler.advance(2000ms);
    EXPECT_TRUE(wait_until(
        [&] {
            // Both have to come back: the position of 30 s and the pause that was on before the
            // preview.
            return std::abs(mpv_seconds() - 30.0) < 0.3 &&
                   player().player->get_property("pause") == ordered_json(true);
        },
        10s));
    // A confirmed dialog raises the token: the pending restore leaves playback running.
    player().preview_mp3_chapter_position(5000);
    ++player().chapter_preview_token;
    scheduler.advance(2000ms);
    // Some real time for a wrong restore to reach mpv. It would show as a pause and a time near 30
    // s, while a preview from 5 s that plays on is still below 20.
    shell::testing::pump(300ms);
    EXPECT_EQ(player().player->get_property("pause"), ordered_json(false));
    EXPECT_LT(mpv_seconds(), 20.0);
    // Streams and other formats have no write path.
    const fs::path wav = quilmo::media::testing::tone_file(".wav", 5);
    play(wav);
    // No dialog is prepared for this call, so the refusal has to come before one opens.
    player().on_add_mp3_chapter();
    EXPECT_EQ(last_said(said),
              "Embedded chapter writing is available for local MP3 files opened as audio files.");
}

TEST_F(PlayerMemory, TheListDialogsPassTheAccessibilityCheck) {
    open();
    // Built directly with made-up entries, so this test needs no media. They are created with new
    // and ended with Destroy(), which is how wxWidgets frees a top-level window.
    auto* bookmarks = new BookmarkDialog(frame, "Go to Bookmark", {"Intro, 5 seconds"});
    shell::testing::show_modal(
        *bookmarks, [&] { EXPECT_EQ(shell::testing::atspi_names_check("Go to Bookmark"), 0); });
    bookmarks->Destroy();
    auto* chapters =
        new ChapterListDialog(frame, {"1. Talk, 0:00"}, 0, "Suggested Chapters", {false}, true);
    shell::testing::show_modal(*chapters, [&] {
        EXPECT_EQ(shell::testing::atspi_names_check("Suggested Chapters"), 0);
        // The counterpart to the chapter-key test: a list of suggested chapters does have this
        // button.
        ASSERT_NE(chapters->make_permanent_button(), nullptr);
    });
    chapters->Destroy();
}

}  // namespace
