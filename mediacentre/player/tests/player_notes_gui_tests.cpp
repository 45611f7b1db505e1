// Audio notes and suggested chapters in the player window with real mpv: notes
// created, replaced, listed, previewed, deleted, read and exported (the export's
// bytes against a golden text), their announcement during playback, a settings
// file that cannot be written, and chapters from a loopback fake of the
// transcription service: cached once, shown again without a second request, a
// late result kept away from the item playing now, progress and failure.
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/listbox.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>
#include <nlohmann/json.hpp>

#include "mediacentre/dialogs/audio_note_dialogs.h"
#include "mediacentre/dialogs/bookmark_dialogs.h"
#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/media_variant.h"
#include "mediacentre/engine/tests/engine_test_support.h"
#include "mediacentre/engine/tests/web_test_support.h"
#include "mediacentre/engine/transcription.h"
#include "mediacentre/engine/web_access.h"
#include "mediacentre/mainwindow/main_frame.h"
#include "mediacentre/mainwindow/tests/main_window_test_support.h"
#include "mediacentre/player/playback_routing.h"
#include "mediacentre/player/player_frame.h"
#include "mediacentre/player/tests/help_window_probe.h"
#include "mediacentre/player/tests/player_window_test.h"
#include "mediacentre/player/tests/stream_server.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/recording_prompts.h"

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::media;
using namespace std::chrono_literals;
using nlohmann::ordered_json;
using quilmo::media::testing::make_tone;
using quilmo::media::testing::shared_folder;
using shell::testing::wait_until;

namespace player_notes_tests {

// The transcription service and the episodes it is asked about. Status requests
// wait while the gate is shut, so a job can be kept running.
class FakeTranscriber {
  public:
    // The routes are registered before the server starts, and the services are pointed at its
    // address after that. Each test here that needs the service builds one of these before it
    // starts any playback.
    FakeTranscriber() {
        auto& s = server_.server();
        // The name in the path is not looked at, so episodes "a" and "b" get the same 60 second
        // tone and differ by address alone.
        s.Get(R"(/episodes/(.+))", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(
                quilmo::media::testing::read_bytes(make_tone(shared_folder() / "episode.mp3", 60)),
                "audio/mpeg");
        });
        // Handlers run on the server's threads while the test reads the counters, hence the lock.
        // Each job gets the same id, which works because the status route ignores the id it is
        // asked for. A body without audio_url is recorded as an empty string.
        s.Post("/v2/transcript", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            ++submits_;
            audio_urls_.push_back(ordered_json::parse(req.body).value("audio_url", ""));
            res.set_content(R"({"id":"tr-7","status":"queued"})", "application/json");
        });
        s.Get(R"(/v2/transcript/([^/]+))", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(mutex_);
            // The wait gives up the mutex while it blocks, so the test can still read the counters
            // and open the gate. After 30 seconds the request is answered even with the gate shut,
            // so a test has to finish its checks on a running job before then.
            opened_.wait_for(lock, 30s, [this] { return open_; });
            ++replies_;
            res.set_content(reply_.dump(), "application/json");
        });
        server_.start();
        quilmo::media::testing::point_services_at(server_.base());
        WebServiceSettings ws = web_service_settings();
        ws.assemblyai_api_key = "0123456789abcdef0123456789abcdef";
        set_web_service_settings(ws);
        // The clock is the real one, but the sleep returns at once, so no pause between status
        // requests slows the tests.
        set_transcription_timing_for_testing(
            {[] { return std::chrono::steady_clock::now(); }, [](std::chrono::milliseconds) {}});
        // Two summary entries lead to three chapters in the tests: the first entry starts at 45000
        // ms and ends up at index 1, with one chapter ahead of it. The title comes from "text"
        // ("Intro and welcome"), not from "headline" ("Intro").
        reply_ = ordered_json::parse(R"({"status": "completed", "speech_understanding":
          {"response": {"summarization": {"summary": [
            {"start": 45000, "headline": "Intro", "text": "Intro and welcome"},
            {"start": 300000, "headline": "Weather", "text": "Rain expected"}]}}}})");
    }
    ~FakeTranscriber() {
        // Lets a status request that is still held go on at once instead of sitting out its 30
        // seconds.
        set_gate(true);
        // The timing is set for the whole process, so it is reset here to keep the sleepless one
        // out of later tests.
        set_transcription_timing_for_testing({});
    }
    std::string episode(const std::string& name) const {
        return server_.url("/episodes/" + name + ".mp3");
    }
    void set_gate(bool open) {
        {
            // The flag changes under the mutex so that a handler cannot miss it between testing
            // the flag and going to sleep. The notification follows once the lock is released, so
            // a woken handler can take the mutex straight away.
            std::lock_guard lock(mutex_);
            open_ = open;
        }
        opened_.notify_all();
    }
    void fail_with(const std::string& error) {
        std::lock_guard lock(mutex_);
        // Submitting still succeeds after this; the job fails when its status is asked for. The
        // answer stays in place for the following requests too.
        reply_ = {{"status", "error"}, {"error", error}};
    }
    int submits() {
        std::lock_guard lock(mutex_);
        return submits_;
    }
    int replies() {
        std::lock_guard lock(mutex_);
        return replies_;
    }
    std::vector<std::string> audio_urls() {
        std::lock_guard lock(mutex_);
        return audio_urls_;
    }

  private:
    quilmo::media::testing::LoopbackServer server_;
    std::mutex mutex_;
    std::condition_variable opened_;
    // Open from the start, so a job runs straight through unless a test shuts the gate first.
    bool open_ = true;
    int submits_ = 0;
    int replies_ = 0;
    std::vector<std::string> audio_urls_;
    ordered_json reply_;
};

// Drives the real player window and judges it by what was spoken, shown, asked and saved. Because
// said keeps growing, tests clear it before a step whose silence or exact speech matters.
class NotesPlayer : public quilmo::media::testing::PlayerWindowTest {
  protected:
    void SetUp() override {
        // The data folder is chosen before the window opens, so that the window starts with this
        // folder's settings.
        use_data_folder("notes-data");
        open();
    }

    // Counts entries equal to the whole text, which tells an announcement made once from one that
    // was repeated.
    int times_heard(const std::string& text) const {
        return static_cast<int>(std::count(said.begin(), said.end(), text));
    }
    // Without a player the time is -1, so waits such as "time > 0" simply stay false until
    // playback is under way.
    long long mpv_time() { return player().player ? player().player->get_time() : -1; }
    // Posted work (a finished job's result) runs while the test waits.
    bool settle(const std::function<bool()>& condition, std::chrono::milliseconds limit = 15s) {
        return wait_until(
            [&] {
                // Runs ahead of the condition, so a result posted since the last round is already
                // seen in this one.
                scheduler.run_posted();
                return condition();
            },
            limit);
    }

    // Runs `operation`; the first dialog of type D it shows is handed to `act`,
    // which returns the code it closes with. False when no such dialog came.
    template <typename D>
    bool with_dialog(const std::string& operation, const std::function<int(D&)>& act) {
        bool seen = false;
        // The poller has to exist before the operation starts: a modal dialog keeps run_operation
        // from returning, so the dialog can be closed only from inside its own event loop.
        shell::testing::Poller poller(
            [&] {
                for (wxWindow* window : wxTopLevelWindows) {
                    auto* dialog = dynamic_cast<D*>(window);
                    // EndModal is valid only for a dialog that is being shown modally, so one that
                    // exists but is not modal yet is left for a later round.
                    if (!dialog || !dialog->IsModal()) continue;
                    // Set before act runs, so the result says that the dialog came, not that the
                    // operation succeeded.
                    seen = true;
                    dialog->EndModal(act(*dialog));
                    return true;
                }
                return false;
            },
            [] {}, 10s);
        player().run_operation(operation);
        return seen;
    }
    // True means the dialog appeared and was closed with OK. Whether a note was stored must be
    // checked separately: a name of three spaces also gives true.
    bool create_note(const std::string& name, const std::string& text) {
        return with_dialog<AudioNoteDialog>("create_audio_note", [&](AudioNoteDialog& d) {
            d.name_field()->SetValue(name);
            d.body_field()->SetValue(text);
            return wxID_OK;
        });
    }
    // The list closes as if `index` was chosen (-1: export), with delete when asked.
    bool list_notes(int index, bool deleting, std::vector<std::string>* labels = nullptr) {
        return with_dialog<AudioNoteListDialog>("list_audio_notes", [&](AudioNoteListDialog& d) {
            // The labels are copied while the dialog is still open, since its list box goes away
            // with it.
            if (labels)
                for (const auto& label : d.notes_list()->GetStrings())
                    labels->push_back(label.utf8_string());
            d.selected_index = index;
            d.delete_requested = deleting;
            // A negative index doubles as the request to export, so list_notes(-1, false) exports
            // and list_notes(0, true) asks to delete the first note.
            d.export_requested = index < 0;
            return wxID_OK;
        });
    }
    void play_tone(const fs::path& tone) {
        routing->play_audio_file(tone.string(), true, true, true, true);
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(routing->player_exists());
        // A time above 0 shows that mpv has loaded the file and is moving, which the seeks that
        // follow depend on.
        ASSERT_TRUE(wait_until([&] { return mpv_time() > 0; }, 10s));
    }
    // Reads the saved settings, not the window's memory, so a note counts once it has been stored.
    // A key without notes gives an empty array, whose size can be compared directly.
    ordered_json stored_notes(const std::string& key) {
        return saved_settings()["media_notes"].value(key, ordered_json::array());
    }

    // Records questions, messages and save requests, and supplies the answers. The chapter test
    // counts on the answer being No until answer_all(true) is called.
    shell::testing::RecordingPrompts prompts;
};

TEST_F(NotesPlayer, NotesAreCreatedReplacedByNamePreviewedDeletedAndExportedByteForByte) {
    const fs::path tone = make_tone(folder / "Talk.mp3", 60);
    play_tone(tone);
    PlayerFrame& p = player();
    const std::string key = *p.current_bookmark_key();
    p.seek_to_time(4000, false);
    ASSERT_TRUE(wait_until([&] { return mpv_time() >= 4000; }, 5s));
    p.player->set_property("pause", true);
    ASSERT_TRUE(wait_until([&] { return p.player->get_property("pause") == true; }, 5s));
    // A paused mpv may still move its time by a millisecond: take it once it holds.
    long long at = -1;
    ASSERT_TRUE(wait_until(
        [&] {
            const long long now = mpv_time();
            const bool held = now == at;
            at = now;
            return held;
        },
        5s));

    // An empty name makes no note; a named one is kept at the time of the key.
    ASSERT_TRUE(create_note("   ", "text"));
    EXPECT_TRUE(heard("Audio note not created."));
    ASSERT_TRUE(create_note("  intro ", " first\nsecond  "));
    EXPECT_TRUE(heard("Audio note intro set."));
    EXPECT_EQ(status(), "Audio note intro set.");
    ordered_json stored = stored_notes(key);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["name"], "intro");
    // Blanks around the text are dropped, while the line end inside it stays a plain \n in the
    // settings.
    EXPECT_EQ(stored[0]["text"], "first\nsecond");
    EXPECT_EQ(stored[0]["time"], at);
    const std::string first_id = stored[0]["id"];
    EXPECT_EQ(first_id.size(), 32u);
    // The same name in other letters replaces it with a new identity.
    ASSERT_TRUE(create_note("INTRO", "first\nsecond"));
    // Still one entry: names are compared without regard to case, and the new spelling is the one
    // kept.
    stored = stored_notes(key);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["name"], "INTRO");
    EXPECT_NE(stored[0]["id"], first_id);
    // A second note by hand, with an empty name and a line end of its own.
    auto data = saved_settings();
    // This note has no id, and its time lies far beyond the 60 second file. 3725000 ms is 3600 +
    // 120 + 5 seconds, hence "1 hour 2 minutes 5 seconds" in the list and 1:02:05 in the export.
    data["media_notes"][key].push_back(
        {{"name", ""}, {"text", "the end\r\nreally  "}, {"time", 3725000}});
    // The running window takes its notes from user_data, so the edited copy is put there before it
    // is saved.
    frame->user_data["media_notes"] = data["media_notes"];
    routing->save_settings();

    // The list shows both, the nameless one as "Audio note"; a preview moves there,
    // interrupts speech without announcing (announcements are off) and pauses later.
    std::vector<std::string> labels;
    // Playback must be running again, or the pause at the end of the preview could not be told
    // from the one set earlier.
    p.player->set_property("pause", false);
    said.clear();
    ASSERT_TRUE(list_notes(0, false, &labels));
    EXPECT_EQ(labels, (std::vector<std::string>{"INTRO, 4 seconds",
                                                "Audio note, 1 hour 2 minutes 5 seconds"}));
    EXPECT_EQ(status(), "INTRO, 4 seconds.");
    scheduler.advance(75ms);
    EXPECT_EQ(said, std::vector<std::string>{""});  // an interruption, nothing said
    // The preview is timed by the scheduler: 75 + 4424 = 4499 ms still plays, and one more
    // millisecond reaches 4500 ms and pauses. Checking both sides pins the exact length.
    scheduler.advance(4424ms);
    EXPECT_EQ(p.player->get_property("pause"), false);
    scheduler.advance(1ms);
    EXPECT_EQ(p.player->get_property("pause"), true);
    EXPECT_EQ(status(), "Audio note preview paused.");

    // Export: proposed beside the file, written in the golden form.
    const fs::path out = folder / "exports" / "mine.txt";
    prompts.save_file = [&](const shell::FileRequest&) { return out.string(); };
    ASSERT_TRUE(list_notes(-1, false));
    ASSERT_EQ(prompts.save_requests.size(), 1u);
    const shell::FileRequest& asked = prompts.save_requests[0];
    EXPECT_EQ(asked.title, "Export Audio Notes");
    EXPECT_EQ(fs::path(asked.folder), folder);
    EXPECT_EQ(asked.file_name, "Talk Audio Notes.txt");
    EXPECT_EQ(asked.wildcard, "Text files (*.txt)|*.txt|All files (*.*)|*.*");
    EXPECT_TRUE(heard("Audio notes exported."));
    std::string bytes = quilmo::media::testing::read_bytes(out);
    const std::regex generated("Generated: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d\r\n");
    // The line is checked before it is replaced, because regex_replace returns the text unchanged,
    // without an error, when nothing matches. With the time of day gone, the rest can be compared
    // byte for byte.
    EXPECT_TRUE(std::regex_search(bytes, generated)) << bytes;
    bytes = std::regex_replace(bytes, generated, "Generated: <now>\r\n");
    // Line ends come out as \r\n whatever the note held: the \n in the first note is widened and
    // the \r\n in the second is not doubled. The spaces after "really" are gone. The fixed "0:0"
    // before the seconds holds as long as the paused time is below 10 seconds, as in 0:04.
    EXPECT_EQ(bytes,
              "Quilmo Media Centre Audio Notes\r\n\r\n"
              "Title: Talk\r\n"
              "Source: " +
                  tone.string() +
                  "\r\n"
                  "Generated: <now>\r\n"
                  "Notes: 2\r\n\r\n"
                  "Note 1: INTRO\r\nPosition: 0:0" +
                  std::to_string(at / 1000) +
                  "\r\n\r\nfirst\r\nsecond\r\n\r\n"
                  "Note 2: Audio note\r\nPosition: 1:02:05\r\n\r\nthe end\r\nreally\r\n");

    // A file that cannot be written is reported, never as success.
    said.clear();
    // The path runs through the audio file as if it were a folder, so neither a folder nor a file
    // can be made there.
    prompts.save_file = [&](const shell::FileRequest&) { return (tone / "x.txt").string(); };
    ASSERT_TRUE(list_notes(-1, false));
    EXPECT_TRUE(heard("Could not export audio notes."));
    EXPECT_FALSE(heard("Audio notes exported."));
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_EQ(prompts.shown.back().second, "Audio Notes");
    // Only the beginning is compared, since the reason after it depends on the system.
    EXPECT_EQ(prompts.shown.back().first.rfind("Could not export audio notes. ", 0), 0u);

    // Delete asks (Yes is the default answer) and says so interrupting speech.
    prompts.answer_all(false);
    // Answering No must leave both notes. The same request with Yes then removes INTRO, which is
    // at index 0.
    ASSERT_TRUE(list_notes(0, true));
    EXPECT_EQ(stored_notes(key).size(), 2u);
    prompts.answer_all(true);
    ASSERT_TRUE(list_notes(0, true));
    EXPECT_EQ(prompts.asked.back(),
              (std::pair<std::string, std::string>{"Delete audio note INTRO?", "Audio Notes"}));
    EXPECT_EQ(prompts.questions.back().default_answer, shell::Answer::Yes);
    EXPECT_TRUE(heard("Audio note INTRO deleted."));
    EXPECT_EQ(stored_notes(key).size(), 1u);
}

TEST_F(NotesPlayer, TheReviewShowsTheNoteAllowedBehindAndAFailedSaveIsNoSuccess) {
    const fs::path tone = make_tone(shared_folder() / "ninety.mp3", 90);
    play_tone(tone);
    PlayerFrame& p = player();
    const std::string key = *p.current_bookmark_key();
    said.clear();
    p.run_operation("read_audio_note");
    EXPECT_TRUE(heard("No audio notes for this file."));
    // Set in memory without saving, which is enough for reading notes.
    frame->user_data["media_notes"][key] = ordered_json::parse(
        R"([{"id":"a","name":"Sixty","text":"one\ntwo","time":60000},
            {"id":"b","name":"Seventy-nine","text":"","time":79000}])");
    // At 70 s the later note is nearer, 9 s ahead against 10 s behind, yet "Sixty" is the one
    // shown. Choosing simply by distance would open "Seventy-nine" and fail here.
    p.seek_to_time(70000, false);
    ASSERT_TRUE(wait_until([&] { return mpv_time() >= 70000; }, 5s));
    // Holds the position near 70 s, so that the time the dialog takes cannot change which note is
    // found.
    p.player->set_property("pause", true);
    std::string title, text;
    ASSERT_TRUE(with_dialog<AudioNoteReadDialog>("read_audio_note", [&](AudioNoteReadDialog& d) {
        title = d.GetTitle().utf8_string();
        text = d.note_field()->GetValue().utf8_string();
        return wxID_CANCEL;
    }));
    EXPECT_EQ(title, "Audio Note, Sixty");
    EXPECT_EQ(text, "Name: Sixty\r\nPosition: 1:00\r\n\r\none\ntwo");
    p.seek_to_time(20000, false);
    // The old position of 70 s already satisfies ">= 20000", so the upper bound is what shows that
    // the seek back has happened.
    ASSERT_TRUE(wait_until([&] { return mpv_time() >= 20000 && mpv_time() < 40000; }, 5s));
    said.clear();
    p.run_operation("read_audio_note");
    EXPECT_TRUE(heard("No audio note at the current position."));

    // The settings file cannot be replaced: the error is shown, success not spoken.
    fs::remove(folder / "settings.json");
    // A folder under the name of the settings file makes replacing that file fail.
    fs::create_directory(folder / "settings.json");
    said.clear();
    // The dialog still comes and closes with OK, so this is true although the save behind it
    // fails.
    ASSERT_TRUE(create_note("Broken", ""));
    EXPECT_FALSE(heard("Audio note Broken set.")) << ::testing::PrintToString(said);
    EXPECT_FALSE(prompts.shown.empty());
    // The folder is taken away so that it does not stand in the way of later saves.
    fs::remove_all(folder / "settings.json");
}

TEST_F(NotesPlayer, PlaybackAnnouncesANoteOnceAheadOfItNeverAcrossASeekAndAgainAfterGoingBack) {
    const fs::path tone = make_tone(shared_folder() / "announce.mp3", 30);
    frame->user_data["announce_audio_notes"] = true;
    play_tone(tone);
    PlayerFrame& p = player();
    const std::string key = *p.current_bookmark_key();
    frame->user_data["media_notes"][key] =
        ordered_json::parse(R"([{"id":"n","name":"Three","text":"","time":3000},
                                {"id":"t","name":"Ten","text":"","time":10000}])");
    // Starts over from the beginning now that the notes are in place, and speech from before this
    // point is dropped.
    p.seek_to_time(0, false);
    said.clear();
    long long heard_at = -1;
    // The tick runs on the test's clock while mpv plays in real time.
    ASSERT_TRUE(wait_until(
        [&] {
            // Each round moves the scheduler on by a second, so many ticks fall within one real
            // second of playback. A note that was not marked as announced would be heard again and
            // again.
            scheduler.advance(1000ms);
            // Keeps the position of the first round in which the note was heard. The bounds below
            // accept at most 2 s before the note at 3000 ms and 200 ms after it.
            if (heard_at < 0 && heard("Note, Three.")) heard_at = mpv_time();
            return mpv_time() > 5000;
        },
        15s));
    EXPECT_GE(heard_at, 1000);
    EXPECT_LE(heard_at, 3200);
    EXPECT_EQ(times_heard("Note, Three."), 1);
    // A seek forward passes over the note at 10 s without a word.
    p.seek_to_time(20000, false);
    ASSERT_TRUE(wait_until(
        [&] {
            scheduler.advance(1000ms);
            // Waiting 1.5 s past the target gives the ticks time to see the jump, so the silence
            // about the skipped note means something.
            return mpv_time() > 21500;
        },
        10s));
    EXPECT_FALSE(heard("Note, Ten.")) << ::testing::PrintToString(said);
    // Going back to before the note makes it due again, so its count rises from one to two.
    p.seek_to_time(1000, false);
    ASSERT_TRUE(wait_until(
        [&] {
            scheduler.advance(1000ms);
            return times_heard("Note, Three.") == 2;
        },
        10s));
}

TEST_F(NotesPlayer, SuggestedChaptersAreCachedOnceAndShownAgainWithoutASecondRequest) {
    FakeTranscriber service;
    const Station episode{"Episode A", "Podcasts", service.episode("a"), "Podcast"};
    ASSERT_TRUE(routing->play_station(episode, true));
    PlayerFrame& pf = player();
    // Elapsed time is measured on the scheduler's clock, in seconds, so the progress messages
    // follow advance() and not real time.
    pf.suggested_chapter_clock = [&] { return scheduler.now().count() / 1000.0; };
    const std::string key = *pf.suggested_chapter_cache_key();

    // No answers No: nothing starts.
    pf.offer_suggested_chapters();
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].second, "Suggested Chapters");
    EXPECT_EQ(prompts.asked[0].first,
              "No embedded chapters were found. Do you want Quilmo to try to create suggested "
              "chapters from a transcript?\n\nThis may take a few minutes. The suggested chapters "
              "are approximate and will not be written to the audio file.");
    EXPECT_FALSE(pf.suggested_chapter_generation_running);

    // Yes: a job that runs 47 seconds speaks its progress three times.
    service.set_gate(false);
    prompts.answer_all(true);
    said.clear();
    pf.offer_suggested_chapters();
    EXPECT_TRUE(heard("Creating suggested chapters. This may take a few minutes."));
    EXPECT_TRUE(pf.suggested_chapter_generation_running);
    said.clear();
    // While a job runs, both commands refuse to start another, each in its own words. The single
    // submission counted further down confirms it.
    pf.offer_suggested_chapters();
    EXPECT_TRUE(heard("Suggested chapters are already being created."));
    pf.on_experimental_summary_chapters();
    EXPECT_TRUE(heard("Chapter creation is already running."));
    said.clear();
    // One second at a time up to 47 passes the marks at 15, 30 and 45 and stops short of the one
    // at 60.
    for (int i = 0; i < 47; ++i) scheduler.advance(1000ms);
    std::vector<std::string> progress;
    for (const auto& s : said)
        if (s.rfind("Still creating", 0) == 0) progress.push_back(s);
    EXPECT_EQ(progress,
              (std::vector<std::string>{"Still creating suggested chapters, 15 seconds.",
                                        "Still creating suggested chapters, 30 seconds.",
                                        "Still creating suggested chapters, 45 seconds."}));
    // The finished job shows the new list at once.
    std::vector<std::string> listed;
    // Set up before the gate opens, because the finished job shows its list as a modal dialog from
    // inside run_posted, and settle could not go on until something closed it.
    shell::testing::Poller list_closer(
        [&] {
            for (wxWindow* window : wxTopLevelWindows) {
                auto* dialog = dynamic_cast<ChapterListDialog*>(window);
                if (!dialog || !dialog->IsModal()) continue;
                listed.push_back(dialog->GetTitle().utf8_string());
                dialog->EndModal(wxID_CANCEL);
                return true;
            }
            return false;
        },
        [] {}, 15s);
    service.set_gate(true);
    ASSERT_TRUE(settle([&] { return heard("3 suggested chapters created."); }));
    ASSERT_TRUE(settle([&] { return !listed.empty(); }));
    EXPECT_EQ(listed, std::vector<std::string>{"Suggested Chapters"});
    EXPECT_FALSE(pf.suggested_chapter_generation_running);
    EXPECT_EQ(pf.chapters.size(), 3u);
    EXPECT_TRUE(pf.chapters_are_suggested);
    EXPECT_EQ(service.submits(), 1);
    // The service is given the episode's own stream address.
    EXPECT_EQ(service.audio_urls(), std::vector<std::string>{episode.stream_url});
    // The cache entry is stored under the key taken when the episode started playing, and keeps
    // start times in milliseconds.
    const ordered_json cached = saved_settings()["suggested_chapters"][key];
    EXPECT_EQ(cached["version"], 3);
    ASSERT_EQ(cached["chapters"].size(), 3u);
    EXPECT_EQ(cached["chapters"][1]["title"], "Intro and welcome");
    EXPECT_EQ(cached["chapters"][1]["start_ms"], 45000);
    EXPECT_TRUE(pf.GetTitle().EndsWith(", suggested chapters available"))
        << pf.GetTitle().utf8_string();

    // Started again, the episode has them at once, and nothing is asked of the service.
    ASSERT_TRUE(routing->play_station(episode, true));
    // Checked without settle, since cached chapters must be there as soon as play_station returns.
    EXPECT_EQ(pf.chapters.size(), 3u);
    EXPECT_TRUE(pf.chapters_are_suggested);
    EXPECT_TRUE(pf.GetTitle().EndsWith(", suggested chapters available"));
    EXPECT_EQ(service.submits(), 1);
}

TEST_F(NotesPlayer, ALateResultLeavesTheItemPlayingNowAloneAndFailuresAreShown) {
    FakeTranscriber service;
    const Station a{"Episode A", "Podcasts", service.episode("a"), "Podcast"};
    const Station b{"Episode B", "Podcasts", service.episode("b"), "Podcast"};
    ASSERT_TRUE(routing->play_station(a, true));
    PlayerFrame& p = player();
    // Each key is taken while its own episode is playing, because the player reports the key of
    // the current item.
    const std::string key_a = *p.suggested_chapter_cache_key();

    // Summary chapters for A arrive while B plays: spoken, B untouched.
    service.set_gate(false);
    p.on_experimental_summary_chapters();
    EXPECT_TRUE(heard("Creating summary chapters. This may take a few minutes."));
    ASSERT_TRUE(routing->play_station(b, true));
    const std::string key_b = *p.suggested_chapter_cache_key();
    service.set_gate(true);
    ASSERT_TRUE(settle([&] { return heard("3 summary chapters created."); }));
    EXPECT_TRUE(p.chapters.empty());
    EXPECT_FALSE(p.chapters_are_suggested);
    // Unlike suggested chapters, the summary result is not found in the cache under the episode it
    // was made for.
    EXPECT_FALSE(saved_settings()["suggested_chapters"].contains(key_a));

    // Suggested chapters for B arrive while A plays: cached for B only.
    service.set_gate(false);
    prompts.answer_all(true);
    // The job keeps the key of B from the moment it starts, so switching to A afterwards does not
    // change where the result is stored.
    p.offer_suggested_chapters();
    ASSERT_TRUE(routing->play_station(a, true));
    service.set_gate(true);
    ASSERT_TRUE(settle([&] { return heard("3 suggested chapters created."); }));
    EXPECT_TRUE(p.chapters.empty());
    EXPECT_EQ(saved_settings()["suggested_chapters"][key_b]["version"], 3);
    EXPECT_FALSE(saved_settings()["suggested_chapters"].contains(key_a));

    // A failing job shows the service's text and can be tried again.
    service.fail_with("Audio could not be fetched");
    said.clear();
    // Episode A is playing and has nothing cached, so this starts a real job, with the Yes given
    // above still in force.
    p.offer_suggested_chapters();
    ASSERT_TRUE(settle([&] { return heard("Could not create suggested chapters."); }));
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_EQ(prompts.shown.back(),
              (std::pair<std::string, std::string>{
                  "Could not create suggested chapters.\n\nAudio could not be fetched",
                  "Suggested Chapters"}));
    // The running mark has to be cleared on failure as well, or the next attempt would be refused
    // as already running.
    EXPECT_FALSE(p.suggested_chapter_generation_running);

    // A job still running when the window goes is dropped with it.
    service.set_gate(false);
    p.on_experimental_summary_chapters();
    frame->force_close = true;
    frame->Close(true);
    // Lets the event loop finish closing the windows. The reference p is not used from here on, as
    // the player may be gone.
    shell::testing::pump(50ms);
    said.clear();
    // Read before the gate opens, so a higher count proves that the held request was answered
    // after the window closed.
    const int answered = service.replies();
    service.set_gate(true);
    ASSERT_TRUE(wait_until([&] { return service.replies() > answered; }, 10s));
    shell::testing::pump(200ms);  // the worker hands its result on
    // Runs whatever the worker posted, so a late result that still spoke would show up in said.
    scheduler.run_posted();
    EXPECT_TRUE(said.empty()) << ::testing::PrintToString(said);
}

TEST_F(NotesPlayer, TheNoteKeysReachTheirCommandsOnlyWithoutModifiers) {
    play_tone(make_tone(shared_folder() / "keys.mp3", 30));
    PlayerFrame& p = player();
    ASSERT_TRUE(quilmo::media::testing::focus_on(&p, p.play_pause_button));
    // The tone is a plain file without notes, so each command answers with a refusal that
    // identifies it and no dialog has to be closed.
    const struct {
        const char* keys;
        const char* heard;  // nullptr: passed on, nothing said
    } cases[] = {{"F5", "No audio notes for this file."},
                 {"F6", "No audio notes for this file."},
                 {"ctrl+alt+shift+l", "Summary chapters are only available for podcast episodes."},
                 {"shift+F5", nullptr},
                 {"ctrl+F6", nullptr}};
    for (const auto& c : cases) {
        said.clear();
        shell::testing::send_keys(c.keys);
        if (c.heard) {
            EXPECT_TRUE(wait_until([&] { return heard(c.heard); }, 5s)) << c.keys;
        } else {
            // Silence cannot be waited for, so the key gets 300 ms in which a wrongly started
            // command would have spoken.
            shell::testing::pump(300ms);
            EXPECT_TRUE(said.empty()) << c.keys << ::testing::PrintToString(said);
        }
    }
    // F4 opens the note dialog.
    bool opened = false;
    // Waiting before the key is sent, since the dialog is modal and has to be closed from within
    // its own loop.
    shell::testing::Poller poller(
        [&] {
            for (wxWindow* window : wxTopLevelWindows)
                if (auto* d = dynamic_cast<AudioNoteDialog*>(window); d && d->IsModal()) {
                    opened = true;
                    d->EndModal(wxID_CANCEL);
                    return true;
                }
            return false;
        },
        [] {}, 10s);
    shell::testing::send_keys("F4");
    EXPECT_TRUE(wait_until([&] { return opened; }, 10s));
}

}  // namespace player_notes_tests
