// QuilmoMusicRecognition's window on the virtual desktop: a tone played into a sink
// of its own is recognised by the loopback peer, the result heard through the
// stand-in screen reader and the page handed to the desktop's opener.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <quilmo/platform/audio.h>
#include <quilmo/platform/paths.h>
#include <quilmo/platform/processes.h>
#include <quilmo/platform/testing.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "cloudtools/cloud_settings.h"
#include "cloudtools/quilmo_music_recognition/recognition_frame.h"
#include "shell/context_help.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/speech_ui.h"
#include "shell/tests/conformance.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/recording_prompts.h"
#include "shell/tests/shell_test_env.h"
#include "tests/peers/recognition/recognition_peer.h"
#include "tests/peers/tls/peer_certificate.h"

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::cloudtools::music;
using namespace std::chrono_literals;
using quilmo::shell::testing::read_bytes;
using quilmo::shell::testing::TempDir;
using quilmo::shell::testing::wait_until;
using quilmo::shell::testing::write_bytes;

namespace {

// Drives the recognition window with synthetic keys and a hand-run scheduler, then checks its
// status text, its speech and the files it leaves. The fixture writes settings that point at a
// local peer, loads a null sink and installs an audio backend that lists that sink alone; a test
// scripts the peer if it needs an answer and then opens the frame. Posted work is run from the
// fixture's until(), so waits for the frame's state go through it. The last part describes the
// same program to the shared conformance suite.
const auto* const window_home =
    ::testing::AddGlobalTestEnvironment(new shell::testing::PrivateHome);

// Peer, settings file and dialog share this value, so the peer accepts what the window sends. One
// test searches the stored file for it verbatim, so it must not be a text that could turn up there
// by chance.
constexpr const char* TOKEN = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ab";

// Blocks for up to 60 seconds and returns stdout followed by stderr. The exit status is not looked
// at, so a failed command shows only in the text.
std::string run(const std::vector<std::string>& argv) {
    const auto r = platform::run_and_capture(argv, 60s);
    return r.stdout_text + r.stderr_text;
}

// Only the sinks a test names, in front of the real sound server.
class OnlySinks : public platform::AudioBackend {
  public:
    // The names are compared with endpoint ids, not with display names.
    OnlySinks(std::shared_ptr<platform::AudioBackend> real, std::vector<std::string> names)
        : real_(std::move(real)), names_(std::move(names)) {}
    // Keeps the real backend's order and drops every endpoint whose id is not in names_. With
    // three sinks on the machine and the one name QuilmoMusic, one entry is left, which the first
    // test relies on when it expects one playback device.
    std::vector<platform::AudioEndpoint> endpoints(platform::AudioFlow flow) override {
        std::vector<platform::AudioEndpoint> out;
        for (auto& e : real_->endpoints(flow))
            if (std::find(names_.begin(), names_.end(), e.id) != names_.end()) out.push_back(e);
        return out;
    }
    // Passed on unfiltered, so the answer may be an endpoint that endpoints() leaves out.
    std::optional<std::string> default_endpoint(platform::AudioFlow f,
                                                platform::AudioRole r) override {
        return real_->default_endpoint(f, r);
    }
    // The setters have empty bodies, so a test cannot change the default device, volume or mute
    // state of the machine it runs on.
    void set_default_endpoint(platform::AudioFlow, platform::AudioRole,
                              const std::string&) override {}
    float endpoint_volume(const std::string& id) override { return real_->endpoint_volume(id); }
    void set_endpoint_volume(const std::string&, float) override {}
    bool endpoint_muted(const std::string& id) override { return real_->endpoint_muted(id); }
    void set_endpoint_muted(const std::string&, bool) override {}
    std::vector<platform::AudioSession> sessions() override { return {}; }
    void set_session_volume(const std::string&, float) override {}
    void set_session_muted(const std::string&, bool) override {}
    // Recording is real: the id goes to the sound server unchanged, which is how the tone played
    // into the null sink reaches the window.
    std::unique_ptr<platform::AudioCapture> open_capture(const std::string& id, bool loopback,
                                                         const platform::AudioFormat& f) override {
        return real_->open_capture(id, loopback, f);
    }
    std::unique_ptr<platform::NativeCapture> open_native_capture(const std::string& id,
                                                                 bool loopback) override {
        return real_->open_native_capture(id, loopback);
    }

  private:
    // Shared ownership keeps the real backend alive for as long as this wrapper is installed.
    std::shared_ptr<platform::AudioBackend> real_;
    std::vector<std::string> names_;
};

class RecognitionWindow : public ::testing::Test {
  protected:
    // All of this comes before open(), so the frame finds its settings, sink and backend already
    // in place.
    void SetUp() override {
        shell::testing::print_wx_asserts();
        ::setenv("QUILMO_SERVICE_CA_FILE", quilmo::testing::peer_certificate().cert_file.c_str(),
                 1);
        const fs::path settings = platform::map_windows_path(SETTINGS_FILE);
        fs::create_directories(settings.parent_path());
        // The JSON is joined by hand without escaping, so neither the peer's address nor the token
        // may contain a quote or a backslash. The key is written in plain form here, whereas the
        // window itself stores it protected.
        write_bytes(settings,
                    "{\"service_url\": \"" + peer.url() + "\", \"api_key\": \"" + TOKEN + "\"}");
        // pactl prints the index of the new module, which TearDown() needs to unload it. The
        // trailing newline is stripped below so that the index can be passed as an argument. Rate
        // and channels match the tone made by play_tone().
        module = run({"pactl", "load-module", "module-null-sink", "sink_name=QuilmoMusic",
                      "rate=44100", "channels=2"});
        while (!module.empty() && module.back() == '\n') module.pop_back();
        // This replaces the backend for the whole process, so TearDown() has to put it back with a
        // null pointer.
        platform::set_audio_for_testing(std::make_shared<OnlySinks>(
            platform::make_pulse_audio_backend(), std::vector<std::string>{"QuilmoMusic"}));
    }
    // The frame goes first because it uses the speaker, scheduler and audio backend. It may
    // already be null if the window closed itself, and the player is null in a test that plays
    // nothing.
    void TearDown() override {
        if (frame) frame->Destroy();
        // Destroy() on a top-level window only queues the deletion, so the event loop must run for
        // it to happen.
        shell::testing::pump(30ms);
        if (player) player->terminate(500ms);
        platform::set_audio_for_testing(nullptr);
        run({"pactl", "unload-module", module});
        ::unsetenv("QUILMO_SERVICE_CA_FILE");
    }
    // The check stands for the screen reader's presence and answers yes by default, so the window
    // stays open unless a test passes another one. wxWidgets owns the frame, and the fixture keeps
    // only a weak reference.
    void open(shell::ScreenReaderWatch::Check jaws = [] { return true; }) {
        frame = new RecognitionFrame(*speaker, scheduler, "", std::move(jaws));
        // Three seconds of recording keep the test short, and the empty sleep lets polls follow
        // one another without a pause.
        frame->set_record_duration(3s);
        frame->set_poll_sleep([](std::chrono::milliseconds) {});
        frame->Show();
        shell::testing::pump(50ms);
    }
    // Writes 20 seconds of a 440 Hz sine at half volume and waits for sox to finish. Playback then
    // runs in a child process and outlasts the 3 second recording, so the sample holds sound as
    // long as recording starts soon after.
    void play_tone() {
        const fs::path tone = dir / "tone.wav";
        run({"sox", "-n", "-r", "44100", "-c", "2", tone.string(), "synth", "20", "sine", "440",
             "vol", "0.5"});
        player = std::make_unique<platform::ChildProcess>(
            std::vector<std::string>{"paplay", "--device=QuilmoMusic", tone.string()});
    }
    // Runs the posted callbacks before each check. Results from the background work arrive that
    // way, so a plain wait_until() on busy() could time out with the answer still queued.
    bool until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 30s) {
        return wait_until(
            [&] {
                scheduler.run_posted();
                return done();
            },
            timeout);
    }

    // Declared first and so destroyed last, after everything that might still talk to it.
    quilmo::testing::RecognitionPeer peer{TOKEN};
    TempDir dir;
    std::string module;
    std::unique_ptr<platform::ChildProcess> player;
    shell::ManualScheduler scheduler;
    std::unique_ptr<shell::Speaker> speaker =
        shell::make_speaker(music_recognition_variant().speech);
    shell::testing::RecordingPrompts prompts;
    shell::testing::HeardLog log;
    // Becomes null when wxWidgets deletes the window, which is how a test can see that it has
    // really gone.
    wxWeakRef<RecognitionFrame> frame;
};

TEST_F(RecognitionWindow, EnterOnCloseRecognisesTheToneAndThePageGoesToTheDesktopsOpener) {
    // The desktop's opener for pages is the tests' recorder, whose log says what it got.
    const size_t calls_before = platform::testing::handler_calls().size();
    std::string handed;
    auto opened = [&] {
        const auto calls = platform::testing::handler_calls();
        for (size_t i = calls_before; i < calls.size(); ++i)
            if (calls[i].rfind("xdg-open\t", 0) == 0) {
                // The prefix is eight letters and signs plus a tab, nine characters, so
                // "xdg-open\tpage.html" leaves "page.html".
                handed = calls[i].substr(9);
                return true;
            }
        return false;
    };

    quilmo::testing::RecognitionPeer::Script script;
    // The first state is not final, so the frame has to ask again before it gets the result.
    script.states = {"processing", "completed"};
    script.result = {
        {"results", {{{"track", {{"title", "Tone Song"}, {"subtitle", "Sine Band"}}}}}}};
    peer.script(script);
    open();
    EXPECT_EQ(frame->status_text(), "1 playback devices found.");
    // The tone starts before Enter is pressed, so it is already under way when recording begins.
    play_tone();
    frame->close_button()->SetFocus();
    ASSERT_TRUE(shell::testing::wait_focus(frame->close_button()));
    log.mark();
    shell::testing::send_keys("Return");
    ASSERT_TRUE(until([&] { return frame->busy(); }, 10s));
    EXPECT_EQ(frame->status_text(), "Recording started.");
    // Escape while busy must answer with a message and leave the window open instead of closing
    // it.
    frame->SetFocus();
    shell::testing::send_keys("Escape");
    ASSERT_TRUE(until(
        [&] { return frame->status_text() == "Please wait for recognition to finish."; }, 10s));
    EXPECT_TRUE(frame->IsShown());
    EXPECT_TRUE(frame->jaws_watch().running());
    // The limit covers the 3 second recording, the upload and the polling.
    ASSERT_TRUE(until([&] { return !frame->busy(); }, 40s)) << frame->status_text();
    EXPECT_EQ(frame->status_text(),
              "Recognition finished. Tone Song by Sine Band. Results opened.");
    EXPECT_TRUE(log.wait_heard("Recognition finished. Tone Song by Sine Band. Results opened."));
    ASSERT_TRUE(frame->last_results_path());
    ASSERT_TRUE(wait_until(opened, 15s));
    // The page is handed on as its address or its path.
    EXPECT_TRUE(handed == frame->last_results_path()->string() ||
                handed == "file://" + frame->last_results_path()->string())
        << handed;
    // The sample is gone, the page stays.
    for (const auto& e : fs::directory_iterator(platform::map_windows_path(APP_TEMP_DIR)))
        EXPECT_EQ(e.path().extension(), ".html") << e.path();
    EXPECT_TRUE(peer.samples().back().wav);
}

// The shown dialog titled `title` and its one-line fields in tab order.
std::vector<wxTextCtrl*> dialog_fields(const std::string& title) {
    std::vector<wxTextCtrl*> fields;
    // A std::function is used because the lambda calls itself by name. It goes depth first through
    // the children in the order they were created.
    std::function<void(wxWindow*)> walk = [&](wxWindow* w) {
        if (auto* t = dynamic_cast<wxTextCtrl*>(w); t && !t->IsMultiLine()) fields.push_back(t);
        for (wxWindow* child : w->GetChildren()) walk(child);
    };
    // Goes through wxWidgets' own list of top-level windows. If no shown dialog has the title, the
    // result is empty, which callers can take as not ready yet.
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w);
            d && d->IsShown() && d->GetTitle().utf8_string() == title)
            walk(d);
    return fields;
}

// Enter with no service set up: the settings come up at once, the token is stored
// only protected, and the next Enter recognises with it.
TEST_F(RecognitionWindow, EnterWithoutAServiceAsksForItAndKeepsTheTokenProtected) {
    const fs::path settings = platform::map_windows_path(SETTINGS_FILE);
    fs::remove(settings);
    quilmo::testing::RecognitionPeer::Script script;
    script.states = {"completed"};
    script.result = {{"results", {{{"track", {{"title", "Tone Song"}}}}}}};
    peer.script(script);
    open();
    // The dialog is modal and blocks the code that opened it, so the poller is set up before Enter
    // is pressed. Returning false asks for another try; after 20 seconds the second callback
    // cancels the dialog so that the test cannot hang.
    shell::testing::Poller fill(
        [&] {
            const auto fields = dialog_fields("Recognition service");
            if (fields.size() != 2 || !fields[0]->HasFocus()) return false;
            auto* box = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(fields[0]));
            // Synthetic keys go to the active window, so nothing is typed until the dialog has
            // become active.
            if (!box || !box->IsActive()) return false;
            // The slash is added on purpose: the saved address is expected below without it.
            fields[0]->SetValue(peer.url() + "/");
            fields[1]->SetValue(TOKEN);
            shell::testing::send_keys("Return");
            return true;
        },
        [] { shell::end_modal_dialogs(wxID_CANCEL); }, 20s);
    frame->close_button()->SetFocus();
    ASSERT_TRUE(shell::testing::wait_focus(frame->close_button()));
    log.mark();
    shell::testing::send_keys("Return");
    ASSERT_TRUE(until([&] { return frame->status_text() == "Service settings saved."; }, 30s))
        << frame->status_text();
    EXPECT_TRUE(log.wait_heard("Error: The recognition service is not set up."));
    EXPECT_TRUE(log.wait_heard("Service settings saved."));
    const std::string stored = read_bytes(settings);
    EXPECT_EQ(stored.find(TOKEN), std::string::npos) << stored;
    const Json saved = cloudtools::load_json(settings);
    EXPECT_EQ(saved.value("service_url", ""), peer.url());
    // The plain entry must be absent, yet read_service_key() under the same name must still give
    // the token back.
    EXPECT_FALSE(saved.contains("api_key"));
    EXPECT_EQ(cloudtools::read_service_key(saved, "api_key"), TOKEN);

    play_tone();
    // Focus is not set again, so this Enter also depends on the window regaining it after the
    // dialog.
    shell::testing::send_keys("Return");
    ASSERT_TRUE(until([&] { return frame->busy(); }, 10s)) << frame->status_text();
    ASSERT_TRUE(until([&] { return !frame->busy(); }, 40s)) << frame->status_text();
    // The scripted track has no subtitle, so the "by" part is left out.
    EXPECT_EQ(frame->status_text(), "Recognition finished. Tone Song. Results opened.");
}

TEST_F(RecognitionWindow, TwoMissedJawsChecksCloseTheWindowWithItsBox) {
    open([] { return false; });
    // Time is moved by hand, so two 30 second checks take no real minute. The first miss must
    // leave the window open and the second must close it.
    scheduler.advance(30s);
    EXPECT_TRUE(frame && frame->IsShown());
    scheduler.advance(30s);
    // Stops the test on an empty list, since back() would then be undefined.
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_EQ(prompts.shown.back(),
              (std::pair<std::string, std::string>{
                  "The screen reader is no longer running. Quilmo Music Recognition will close.",
                  "Quilmo Music Recognition"}));
    EXPECT_TRUE(wait_until([&] { return !frame; }, 10s));
}

const shell::testing::ConformanceLine& recognition_line() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const shell::testing::ConformanceLine line{
        .program = "QuilmoMusicRecognition",
        .record = &music_recognition_variant(),
        .data_folder =
            [] { return platform::map_windows_path(R"(C:\QuilmoData\MusicRecognition)"); },
        .open_main = [](shell::testing::ConformanceRun& run) -> wxTopLevelWindow* {
            std::shared_ptr<shell::Speaker> speaker =
                shell::make_speaker(music_recognition_variant().speech);
            // The frame takes the speaker by reference, so the run has to hold it after this
            // function returns.
            run.keep.push_back(speaker);
            auto* frame = new RecognitionFrame(*speaker, run.make<shell::ManualScheduler>(), "",
                                               [] { return true; });
            frame->Show();
            return frame;
        },
        .windows = {{"Help",
                     [](shell::testing::ConformanceRun& run) {
                         auto* frame = run.main_as<RecognitionFrame>();
                         shell::show_context_help(frame, frame->get_context_help_text(),
                                                  music_recognition_variant().context_help);
                     }},
                    {"Service settings",
                     [](shell::testing::ConformanceRun& run) {
                         run.main_as<RecognitionFrame>()->on_service_settings();
                     }}},
        .saves = {{"Service settings",
                   [](shell::testing::ConformanceRun& run) {
                       // Registered before the settings are opened, because that call returns only
                       // once the dialog has closed. The cast to a reference throws if another
                       // kind of dialog turns up.
                       run.in_next_dialog([](wxDialog& dialog) {
                           auto& d = dynamic_cast<ServiceSettingsDialog&>(dialog);
                           d.address_field()->SetValue("https://recognition.example");
                           d.token_field()->SetValue(TOKEN);
                           shell::testing::press(d.ok_button());
                       });
                       run.main_as<RecognitionFrame>()->on_service_settings();
                   },
                   {"Service settings saved."}}},
        .data_files = {"settings.json"},
        .help_in_own_words = true,
    };
    return line;
}

}  // namespace

QUILMO_CONFORMANCE_LINE(QuilmoMusicRecognition, recognition_line());
