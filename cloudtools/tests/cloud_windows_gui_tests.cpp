// Transcribe and SpeechToEnglish on the virtual desktop against the loopback
// AssemblyAI peer, speaking through the stand-in screen reader, with every box
// and chooser recorded.
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <quilmo/platform/paths.h>
#include <quilmo/platform/processes.h>
#include <quilmo/platform/windows.h>
#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "base/secret_text.h"
#include "cloudtools/speech_to_english_desktop.h"
#include "cloudtools/transcribe_desktop.h"
#include "cloudtools/variants.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/speech_ui.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/recording_prompts.h"
#include "shell/tests/shell_test_env.h"
#include "tests/peers/assemblyai/assemblyai_peer.h"

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::cloudtools;
using namespace std::chrono_literals;
using quilmo::shell::testing::read_bytes;
using quilmo::shell::testing::TempDir;
using quilmo::shell::testing::wait_until;
using quilmo::shell::testing::write_bytes;
using Peer = quilmo::testing::AssemblyAIPeer;

namespace {

// Drives both windows as a user would, with keys or direct handler calls, and checks what is
// shown, spoken, stored and sent. A test calls open() first, scripts the peer, starts a job and
// then waits through until(), which runs the posts the worker leaves on the manual scheduler.
// Boxes and choosers go to a recorder and speech to a log, so nothing waits for a person.
// Scheduler time moves only when a test advances it.
const auto* const cloud_gui_home_env =
    ::testing::AddGlobalTestEnvironment(new shell::testing::PrivateHome);

constexpr const char* KEY = "0123456789abcdef0123456789abcdef";

// Speech of this process since the mark, as the stand-in logged it.
std::vector<std::string> spoken(const shell::testing::HeardLog& log) {
    std::vector<std::string> out;
    // The log can hold entries of other processes and other kinds, so both are filtered out; the
    // order of speaking is kept.
    for (const auto& e : log.entries())
        if (e.pid == ::getpid() && e.kind == "speak") out.push_back(e.text);
    return out;
}

// Fixture for either window type. The frame is given references to the speaker and scheduler held
// here, so it has to be gone before these members are destroyed, which TearDown sees to.
template <typename Frame>
class CloudWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        shell::testing::print_wx_asserts();
        ::setenv("QUILMO_SERVICE_CA_FILE", quilmo::testing::peer_certificate().cert_file.c_str(),
                 1);
    }
    void TearDown() override {
        // The weak reference is null if the test has already closed the window and wxWidgets has
        // deleted it.
        if (frame) frame->Destroy();
        // Destroy() on a top-level window only schedules the deletion; the event loop has to turn
        // for it to happen while the fixture is still whole.
        shell::testing::pump(30ms);
        ::unsetenv("QUILMO_SERVICE_CA_FILE");
    }
    void open(const fs::path& settings_file, const Json& settings) {
        // Settings left by an earlier test would change the start, so the whole folder goes. A
        // null settings value then opens the window with no file at all.
        fs::remove_all(settings_file.parent_path());
        if (!settings.is_null()) write_bytes(settings_file, settings.dump());
        frame = new Frame(*speaker, scheduler, peer.url());
        // Polls follow each other without a wait, so a scripted job ends as fast as the peer
        // answers.
        frame->set_client_sleep([](std::chrono::milliseconds) {});
        frame->Show();
        shell::testing::pump(50ms);
        // Marked after the window is up, so that anything spoken while opening does not count as
        // speech of the job.
        log.mark();
    }
    // Runs what the worker posts until `done` holds.
    bool until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 30s) {
        return wait_until(
            [&] {
                // The manual scheduler holds posted work until it is asked to run it. Without this
                // call the worker's results would never reach the window and the condition would
                // time out.
                scheduler.run_posted();
                return done();
            },
            timeout);
    }
    bool status_is(const std::string& text) { return frame->status_text() == text; }
    // A job whose poll answers "error" with a gateway's page of 300 KB as its text,
    // started by `keys`: the page is told in a short sentence, and Escape then closes
    // the window.
    void a_job_failing_with_a_page(const fs::path& file, const std::string& keys) {
        std::string page = "<!DOCTYPE html><html><head><title></title></head><body>";
        while (page.size() < 300000) page += "<p>The transcription service failed.</p>";
        page += "</body></html>";
        Peer::Script failing;
        // The request itself is accepted and the failure comes with the second poll, so this takes
        // the path of a failed job and not that of a refused request.
        failing.states = {"processing", "error"};
        failing.answer = {{"error", page}};
        peer.script_next_transcript(failing);
        frame->path_field()->SetValue(file.string());
        press(keys);
        ASSERT_TRUE(until([&] { return !prompts.shown.empty(); })) << frame->status_text();
        const std::string text = prompts.shown.back().first;
        // The text has to begin with the page's first paragraph, so the doctype, head and tags are
        // gone and not merely cut short.
        EXPECT_EQ(text.rfind("The transcription service failed.", 0), 0u) << text.substr(0, 200);
        EXPECT_LE(text.size(), 310u);
        // Box and status line carry the same shortened text; a status line with the raw page would
        // fail here.
        EXPECT_EQ(frame->status_text(), "Status: Error. " + text);
        EXPECT_TRUE(log.wait_heard("Error"));
        // The job is over, so Escape now closes the window instead of cancelling.
        press("Escape");
        EXPECT_TRUE(wait_until([&] { return !frame || !frame->IsShown(); }, 10s))
            << "Escape did not close the window";
    }
    // Keys go to the window in front: the window is put there first.
    void press(const std::string& keys) {
        const auto handle = platform::handle_of(frame);
        if (platform::foreground_window() != handle) {
            platform::raise_and_activate(handle);
            // A failed ASSERT leaves only press(), not the test that called it, so a window that
            // never comes forward also shows up as later failures.
            ASSERT_TRUE(wait_until(
                [&] {
                    shell::testing::pump(10ms);
                    return platform::foreground_window() == handle;
                },
                10s));
        }
        shell::testing::send_keys(keys);
    }

    Peer peer;
    TempDir dir;
    shell::ManualScheduler scheduler;
    // Both window types speak through the Transcribe variant's speech settings.
    std::unique_ptr<shell::Speaker> speaker = shell::make_speaker(transcribe_variant().speech);
    shell::testing::RecordingPrompts prompts;
    shell::testing::HeardLog log;
    // Becomes null when wxWidgets deletes the window, which lets tests ask whether it has closed
    // without touching freed memory.
    wxWeakRef<Frame> frame;
};

// A WAV of espeak-ng speech padded or cut to 614,400 bytes (600 KiB).
fs::path speech_wav(const fs::path& dir) {
    const fs::path raw = dir / "raw.wav", wav = dir / "talk.wav";
    EXPECT_EQ(platform::run_and_capture(
                  {"espeak-ng", "-w", raw.string(), "Good morning. This is a short talk."}, 60s)
                  .exit_code,
              0);
    // Adds 20 seconds of silence at the end so there is enough to cut, then keeps 307,178 samples.
    // At two bytes each that is 614,356 bytes, and the 44-byte WAV header brings it to 614,400.
    // The spoken upload percentages depend on this size.
    EXPECT_EQ(
        platform::run_and_capture(
            {"sox", raw.string(), wav.string(), "pad", "0", "20", "trim", "0", "307178s"}, 60s)
            .exit_code,
        0);
    EXPECT_EQ(fs::file_size(wav), 614400u);
    return wav;
}

using TranscribeWindow = CloudWindow<TranscribeFrame>;

// Follows one job from a quoted path to a saved file: the speech, the change of view, the stored
// settings, the bytes written and a save that fails.
TEST_F(TranscribeWindow, AJobIsHeardStepByStepAndItsTranscriptSavedWithCrLf) {
    const fs::path wav = speech_wav(dir.path());
    Peer::Script script;
    script.states = {"queued", "processing", "completed"};
    script.answer = {{"utterances",
                      {{{"speaker", "A"}, {"text", "Good morning."}},
                       {{"speaker", "B"}, {"text", "A short talk."}}}}};
    peer.script_next_transcript(script);
    const fs::path settings_file = platform::map_windows_path(TRANSCRIBE_SETTINGS_FILE);
    // The extra entry called kept is unknown to the tool and has to be there still after the job
    // has stored its settings.
    open(settings_file, {{"assemblyai_api_key", KEY}, {"kept", true}});
    // The quotes imitate a pasted path; the settings checked further down must hold it without
    // them.
    frame->path_field()->SetValue("\"" + wav.string() + "\"");
    frame->on_transcribe();
    ASSERT_TRUE(until([&] { return status_is("Status: Transcript ready."); }))
        << frame->status_text();
    ASSERT_TRUE(log.wait_heard("Transcription complete"));
    // The upload goes in chunks of 262,144 bytes: 262,144 of 614,400 is 43 percent and 524,288 is
    // 85. The last chunk is heard as the completed upload, and the queued state is not spoken.
    EXPECT_EQ(spoken(log), (std::vector<std::string>{
                               "Upload started", "Uploading 43 percent", "Uploading 85 percent",
                               "Upload complete", "Processing started", "Transcription complete"}));
    EXPECT_TRUE(frame->in_transcript_view());
    EXPECT_FALSE(frame->path_field()->IsShown());
    EXPECT_FALSE(frame->transcribe_button()->IsShown());
    EXPECT_TRUE(frame->transcript_field()->IsShown());
    EXPECT_TRUE(frame->save_button()->IsShown() && frame->save_button()->IsEnabled());
    EXPECT_EQ(peer.uploads().back().authorization, KEY);

    // What the job stored: the cleaned path, the mode, the key only in its protected form.
    const Json stored = load_json(settings_file);
    EXPECT_EQ(stored["last_file"], wav.string());
    EXPECT_EQ(stored["speaker_mode"], true);
    EXPECT_TRUE(stored["kept"]);
    EXPECT_FALSE(stored.contains("assemblyai_api_key"));
    EXPECT_EQ(read_service_key(stored, "assemblyai_api_key"), KEY);

    const fs::path saved = dir / "out" / "transcript.txt";
    fs::create_directories(saved.parent_path());
    // Stands in for the save chooser: it checks the suggested title and name, then answers with a
    // path as if the user had picked it.
    prompts.save_file = [&](const shell::FileRequest& r) {
        EXPECT_EQ(r.title, "Save transcript");
        EXPECT_EQ(r.file_name, "transcript.txt");
        return std::optional<std::string>(saved.string());
    };
    frame->on_save();
    EXPECT_EQ(frame->status_text(), "Status: Saved transcript to transcript.txt.");
    // Speakers are parted by an empty line, and no line break follows the last one.
    EXPECT_EQ(read_bytes(saved), "Speaker 1:\r\nGood morning.\r\n\r\nSpeaker 2:\r\nA short talk.");

    // A save that cannot be written is an error, never "saved".
    fs::create_directories(dir / "blocked.txt");
    // A folder already has this name, so opening it as a file for writing fails.
    prompts.save_file = [&](const shell::FileRequest&) {
        return std::optional<std::string>((dir / "blocked.txt").string());
    };
    frame->on_save();
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_EQ(prompts.shown.back().second, "Transcription Error");
    EXPECT_EQ(frame->status_text().rfind("Status: Error. The transcript could not be saved", 0),
              0u);
}

// One window goes through a bad path, two refusals, a cancel and a full job in turn, which also
// shows that each ending leaves it ready for the next start.
TEST_F(TranscribeWindow, RefusalsMissingFilesAndACancelledJobEachSayTheirOwnSentence) {
    open(platform::map_windows_path(TRANSCRIBE_SETTINGS_FILE), {{"assemblyai_api_key", KEY}});
    frame->path_field()->SetValue(dir.path().string());  // a folder
    press("alt+t");
    ASSERT_TRUE(until([&] { return !prompts.shown.empty(); })) << frame->status_text();
    EXPECT_EQ(prompts.shown.back(),
              (std::pair<std::string, std::string>{"Choose an audio file before starting.",
                                                   "Transcription Error"}));
    // The folder was turned down before anything went to the service.
    EXPECT_TRUE(peer.uploads().empty());

    const fs::path file = dir / "a.mp3";
    write_bytes(file, std::string(1000, 'x'));
    frame->path_field()->SetValue(file.string());
    // Only the transcript request is refused; the upload before it succeeds.
    peer.refuse_next("/v2/transcript", 400, R"({"error": "Invalid audio"})");
    // The recorder keeps boxes from earlier steps, so a new one is recognised by the count going
    // up.
    size_t boxes = prompts.shown.size();
    press("alt+t");
    ASSERT_TRUE(until([&] { return prompts.shown.size() > boxes; })) << frame->status_text();
    EXPECT_EQ(frame->status_text(), R"(Status: Error. Request failed: {"error": "Invalid audio"})");
    EXPECT_TRUE(frame->transcribe_button()->IsEnabled());

    // A refusal that echoes the key shows it only by its last characters.
    peer.refuse_next("/v2/transcript", 401,
                     std::string(R"({"error": "Invalid key )") + KEY + "\"}");
    // Return in the path field has to start the job just as alt+t does.
    frame->path_field()->SetFocus();
    boxes = prompts.shown.size();
    press("Return");
    ASSERT_TRUE(until([&] { return prompts.shown.size() > boxes; })) << frame->status_text();
    EXPECT_EQ(frame->status_text().find(KEY), std::string::npos) << frame->status_text();
    // The masked form must be present, which shows that the key was replaced and the message not
    // simply dropped.
    EXPECT_NE(frame->status_text().find(base::masked_secret(KEY)), std::string::npos)
        << frame->status_text();
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_EQ(prompts.shown.back().first.find(KEY), std::string::npos);

    // Cancelled while the transcript request is under way: the worker notices after it.
    peer.delay_next("/v2/transcript", 1500ms);
    log.mark();
    press("alt+t");
    // This status means the upload is done and the delayed request is on its way, so Escape falls
    // inside the 1.5 seconds.
    ASSERT_TRUE(
        until([&] { return status_is("Status: Upload complete. Requesting transcription..."); }));
    press("Escape");
    ASSERT_TRUE(until([&] { return status_is("Status: Transcription cancelled."); }))
        << frame->status_text();
    // Two separate words: the first answers the key press, the second comes when the worker has
    // really stopped.
    EXPECT_TRUE(log.wait_heard("Cancelling"));
    EXPECT_TRUE(log.wait_heard("Cancelled"));
    EXPECT_FALSE(frame->cancel_button()->IsEnabled());
    // While a job runs, Escape cancels it and leaves the window open.
    EXPECT_TRUE(frame->IsShown());

    // The reminder while a job runs, and none once it has ended.
    Peer::Script slow;
    slow.states = {"processing", "processing", "processing", "completed"};
    slow.answer = {{"text", "x"}};
    peer.script_next_transcript(slow);
    // The closing slash picks the status requests, which carry an id, and not the request that
    // creates the transcript. The delay keeps the job running while the clock is advanced.
    peer.delay_next("/v2/transcript/", 1500ms);
    log.mark();
    press("alt+t");
    ASSERT_TRUE(until([&] { return frame->cancel_button()->IsEnabled(); }));
    // Moves the scheduler's own clock, so the reminder due after 30 seconds is heard at once.
    scheduler.advance(30s);
    EXPECT_TRUE(log.wait_heard("Transcription still in progress"));
    ASSERT_TRUE(until([&] { return status_is("Status: Transcript ready."); }));
    log.mark();
    // Twice the reminder's 30 seconds, so a timer left running after the job would have spoken by
    // now.
    scheduler.advance(60s);
    // Gives late speech time to reach the log before it is expected to be empty.
    shell::testing::pump(200ms);
    EXPECT_TRUE(spoken(log).empty());
}

TEST_F(TranscribeWindow, AJobThatFailsWithAPageIsToldShortAndTheWindowStillCloses) {
    open(platform::map_windows_path(TRANSCRIBE_SETTINGS_FILE), {{"assemblyai_api_key", KEY}});
    write_bytes(dir / "a.mp3", std::string(1000, 'x'));
    a_job_failing_with_a_page(dir / "a.mp3", "alt+t");
}

using SpeechToEnglishWindow = CloudWindow<SpeechToEnglishFrame>;

TEST_F(SpeechToEnglishWindow, AJobThatFailsWithAPageIsToldShortAndTheWindowStillCloses) {
    open(platform::map_windows_path(SPEECH_TO_ENGLISH_SETTINGS_FILE),
         {{"assemblyai_api_key", KEY}});
    // The content is only filler: the extension and size pass the window's checks, and the
    // scripted peer decides how the job ends.
    write_bytes(dir / "talk.ogg", std::string(4000, 'x'));
    a_job_failing_with_a_page(dir / "talk.ogg", "alt+t");
}

// Refuses three files before any upload, then sends one at the very limit and cancels it, then
// finishes a small job, returns to setup and closes.
TEST_F(SpeechToEnglishWindow, FilesAreCheckedByExtensionAndSizeAndEscapeCancelsOrCloses) {
    open(platform::map_windows_path(SPEECH_TO_ENGLISH_SETTINGS_FILE),
         {{"assemblyai_api_key", KEY}});
    // Growing an empty file fills it with zeros without the test building 50 MB in memory.
    const auto sized = [&](const std::string& name, std::uintmax_t bytes) {
        const fs::path f = dir / name;
        write_bytes(f, "");
        fs::resize_file(f, bytes);
        return f;
    };
    const struct {
        fs::path file;
        std::string error;
    } refused[] = {
        {sized("notes.txt", 10), "Unsupported audio file type."},
        {sized("big.wav", SPEECH_TO_ENGLISH_MAX_BYTES + 1), "File too large. Maximum 50 MB."},
        {dir.path(), "Choose or paste an audio file before translating."},
    };
    for (const auto& r : refused) {
        frame->path_field()->SetValue(r.file.string());
        frame->on_translate();
        // There is no wait here: these checks run inside on_translate, so the box is already
        // recorded when it returns.
        ASSERT_FALSE(prompts.shown.empty());
        EXPECT_EQ(prompts.shown.back(),
                  (std::pair<std::string, std::string>{r.error, "Translate Audio To English"}));
        EXPECT_EQ(frame->status_text(), "Status: Error. " + r.error);
    }
    EXPECT_TRUE(peer.uploads().empty());

    // Exactly 50 MB in capitals is sent; Escape while it goes cancels it.
    frame->path_field()->SetValue(sized("LONG.MP3", SPEECH_TO_ENGLISH_MAX_BYTES).string());
    // At 262,144 bytes a chunk this file takes 200 chunks, which leaves many points where the
    // cancel can be noticed.
    frame->on_translate();
    EXPECT_TRUE(frame->cancel_button()->IsEnabled());
    EXPECT_FALSE(frame->exit_button()->IsEnabled());
    // Escape goes to the focused control, so the test waits until the focus has really arrived.
    frame->cancel_button()->SetFocus();
    ASSERT_TRUE(shell::testing::wait_focus(frame->cancel_button()));
    shell::testing::send_keys("Escape");
    ASSERT_TRUE(until([&] { return status_is("Status: Cancelled."); })) << frame->status_text();

    // A job without a translation shows the transcript; Escape when idle closes.
    Peer::Script script;
    script.states = {"queued", "completed"};
    script.answer = {{"text", "Bonjour tout le monde"}};
    peer.script_next_transcript(script);
    frame->path_field()->SetValue(sized("talk.ogg", 4000).string());
    frame->on_translate();
    ASSERT_TRUE(until([&] { return status_is("Status: Translation ready."); }));
    EXPECT_EQ(frame->result_field()->GetValue().utf8_string(), "Bonjour tout le monde");
    EXPECT_TRUE(frame->in_results_view());
    EXPECT_TRUE(frame->clear_button()->IsShown());
    EXPECT_TRUE(log.wait_heard("Translation finished"));
    // Clearing returns to the setup view but keeps the path, so the same file can be sent again.
    frame->on_clear();
    EXPECT_FALSE(frame->in_results_view());
    EXPECT_EQ(frame->path_field()->GetValue().utf8_string(), (dir / "talk.ogg").string());
    frame->SetFocus();
    shell::testing::send_keys("Escape");
    // A null reference and a hidden window both count as closed, since deletion may come a little
    // after hiding.
    EXPECT_TRUE(wait_until([&] { return !frame || !frame->IsShown(); }));
}

}  // namespace
