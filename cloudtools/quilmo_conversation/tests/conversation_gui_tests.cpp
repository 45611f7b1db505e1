// QuilmoConversation on the virtual desktop: a live conversation with the loopback
// real-time peer, the microphone a null sink's monitor that an espeak-ng question is
// played into, and the answers heard on the Speakers sink's monitor.
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <quilmo/platform/audio.h>
#include <quilmo/platform/paths.h>
#include <quilmo/platform/processes.h>
#include <quilmo/platform/windows.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "base/text.h"
#include "cloudtools/cloud_settings.h"
#include "cloudtools/quilmo_conversation/conversation_frame.h"
#include "shell/context_help.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/speech_ui.h"
#include "shell/tests/conformance.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/recording_prompts.h"
#include "shell/tests/shell_test_env.h"
#include "tests/peers/openai/openai_peer.h"
#include "tests/peers/tls/peer_certificate.h"

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::cloudtools::conversation;
using namespace std::chrono_literals;
using quilmo::shell::testing::read_bytes;
using quilmo::shell::testing::TempDir;
using quilmo::shell::testing::wait_until;
using quilmo::shell::testing::write_bytes;
using OpenAI = quilmo::testing::OpenAIPeer;

namespace {

// Registered while globals are initialized, before main runs the tests, so the environment is in
// place for the first of them. GoogleTest owns the object and deletes it; nothing here may delete
// it too.
const auto* const conversation_home =
    ::testing::AddGlobalTestEnvironment(new shell::testing::PrivateHome);

// Returns stdout followed by stderr and drops the exit status. SetUp reads the module number that
// pactl prints out of this text.
std::string run(const std::vector<std::string>& argv) {
    const auto r = platform::run_and_capture(argv, 60s);
    return r.stdout_text + r.stderr_text;
}

// Loudness of signed 16-bit little-endian samples. Input under two bytes gives 0, which also keeps
// the division away from zero, and an odd last byte is ignored. The samples 300 and -400 give
// sqrt((90000 + 160000) / 2), about 354.
double rms(const std::string& pcm) {
    if (pcm.size() < 2) return 0;
    double sum = 0;
    const std::size_t n = pcm.size() / 2;
    for (std::size_t i = 0; i < n; ++i) {
        // The bytes pass through unsigned char so that a low byte of 0x80 or more is not
        // sign-extended over the high one. The bytes 18 FC make 0xFC18, which is -1000 as a 16-bit
        // value.
        const auto v = static_cast<std::int16_t>(static_cast<unsigned char>(pcm[2 * i]) |
                                                 static_cast<unsigned char>(pcm[2 * i + 1]) << 8);
        sum += static_cast<double>(v) * v;
    }
    return std::sqrt(sum / static_cast<double>(n));
}

// The log can also hold speech from other processes, so entries are matched by process id as well
// as kind. They keep the log's order, which the server error test relies on.
std::vector<std::string> spoken_by_us(const shell::testing::HeardLog& log) {
    std::vector<std::string> out;
    for (const auto& e : log.entries())
        if (e.pid == ::getpid() && e.kind == "speak") out.push_back(e.text);
    return out;
}

// The tests steer both ends: the peer plays the service, and the window's callbacks wait in the
// manual scheduler until a test runs them. Waiting for a change in the window therefore goes
// through until(), while waiting for something the peer received can ask the peer directly.
class Conversation : public ::testing::Test {
  protected:
    void SetUp() override {
        shell::testing::print_wx_asserts();
        ::setenv("QUILMO_SERVICE_CA_FILE", quilmo::testing::peer_certificate().cert_file.c_str(),
                 1);
        // This is the key the handshake test expects to see sent. A test that wants another one
        // rewrites the file before open().
        write_bytes(ini, "[APIKey]\nAPIKey = sk-test-0123456789\n");
        // The microphone: a sink of its own whose monitor is the default source.
        mic_module = run({"pactl", "load-module", "module-null-sink", "sink_name=QuilmoMic",
                          "rate=24000", "channels=1"});
        while (!mic_module.empty() && mic_module.back() == '\n') mic_module.pop_back();
        run({"pactl", "set-default-source", "QuilmoMic.monitor"});
    }
    // The order matters: the window goes while the speaker and scheduler it refers to still exist,
    // then the player, then the sink the player writes to.
    void TearDown() override {
        // The weak reference is null once the window is gone, so a test that closed its own window
        // does not have it destroyed twice.
        if (frame) frame->Destroy();
        // Destroy() on a top-level window only marks it for deletion; the event loop has to run
        // for it to really go.
        shell::testing::pump(50ms);
        if (talker) talker->terminate(500ms);
        // pactl wants the bare module number, which is why SetUp strips the newline from what it
        // printed.
        run({"pactl", "unload-module", mic_module});
        ::unsetenv("QUILMO_SERVICE_CA_FILE");
    }
    // Opens the window on a known settings state. The settings folder is removed first, so nothing
    // saved by an earlier test is read, and empty `settings` means there is no file at all, not an
    // empty one.
    void open(const std::string& settings = "", const std::string& realtime_url = "") {
        const fs::path file = platform::map_windows_path(SETTINGS_FILE);
        fs::remove_all(file.parent_path());
        if (!settings.empty()) write_bytes(file, settings);
        // wxWidgets owns the window and frees it after Destroy() or Close(), so the fixture keeps
        // just a weak reference and never deletes it.
        frame = new QuilmoConversationFrame(
            *speaker, scheduler, realtime_url.empty() ? peer.realtime_url() : realtime_url,
            peer.url());
        // Has to come before a conversation is started, so that the key is taken from the test's
        // own file.
        frame->set_access_ini(ini);
        frame->Show();
        shell::testing::pump(50ms);
        // Speech from opening the window lies before this mark, so later checks look at what the
        // test itself brought about.
        log.mark();
    }
    // Waits for `done` while running the callbacks posted to the scheduler. They run before the
    // check, so `done` sees their effect in the same round; a plain wait_until() would leave
    // status changes waiting in the queue.
    bool until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s) {
        return wait_until(
            [&] {
                scheduler.run_posted();
                return done();
            },
            timeout);
    }
    // Brings the conversation to the point where it is ready: the peer has the configuration, and
    // the window has been told. The ASSERT macros return from the function they stand in, which is
    // why this helper returns void.
    void start_live() {
        frame->start_live_conversation();
        ASSERT_TRUE(peer.wait_realtime_events("session.update", 1));
        ASSERT_TRUE(until([&] {
            return frame->status_text() == "Status: Live conversation ready.";
        })) << frame->status_text();
    }
    // run() waits for espeak-ng to finish, so the file is complete before it is played. paplay is
    // a child process that plays on while the test continues, and `talker` keeps it for TearDown
    // to end.
    void ask_aloud() {
        const fs::path question = dir / "question.wav";
        run({"espeak-ng", "-w", question.string(),
             "What is the weather in Oslo today, and should I take an umbrella?"});
        talker = std::make_unique<platform::ChildProcess>(
            std::vector<std::string>{"paplay", "--device=QuilmoMic", question.string()});
    }
    static OpenAI::Json event(const std::string& type) { return {{"type", type}}; }
    void press_live_key() { press_keys("alt+l"); }
    // The keys go to the window in front: the window is put there first.
    void press_keys(const std::string& keys) {
        const auto handle = platform::handle_of(frame);
        // Raising is skipped when the window is already in front. Otherwise the keys wait until
        // the desktop reports it there, since before that they would go to some other window.
        if (platform::foreground_window() != handle) {
            platform::raise_and_activate(handle);
            ASSERT_TRUE(wait_until(
                [&] {
                    // The window handles its activation only while its event loop runs, so the
                    // wait has to pump events between checks.
                    shell::testing::pump(10ms);
                    return platform::foreground_window() == handle;
                },
                10s));
        }
        frame->live_button()->SetFocus();
        shell::testing::pump(30ms);
        shell::testing::send_keys(keys);
    }
    // Sends one tone block `blocks` times, back to back and without waiting for playback, so much
    // of an answer can still be unplayed when a test interrupts it.
    void send_tone(int blocks) {
        const std::string pcm = OpenAI::tone_pcm(0.1);
        for (int i = 0; i < blocks; ++i)
            peer.realtime_send(
                {{"type", "response.output_audio.delta"}, {"delta", base::encode_base64(pcm)}});
    }

    OpenAI peer;
    TempDir dir;
    // Initialized from `dir`, so `dir` must stay declared above it.
    fs::path ini = dir / "Access.ini";
    std::string mic_module;
    std::unique_ptr<platform::ChildProcess> talker;
    // Time moves by advance() and posted callbacks run by run_posted(), so a test can pass the 30
    // second limit without waiting for it and can stop one second short of it.
    shell::ManualScheduler scheduler;
    std::unique_ptr<shell::Speaker> speaker = shell::make_speaker(conversation_variant().speech);
    // The tests read message boxes from `shown`, as pairs of message and title.
    shell::testing::RecordingPrompts prompts;
    shell::testing::HeardLog log;
    // Turns null when wxWidgets deletes the window, which the Options test uses to tell that
    // closing has finished.
    wxWeakRef<QuilmoConversationFrame> frame;
};

TEST_F(Conversation, TheSessionIsConfiguredAndStreamsTheSpokenQuestion) {
    open();
    // Started ahead of the conversation, so that the question is already playing into the
    // microphone sink while the connection is made.
    ask_aloud();
    start_live();
    const auto handshake = peer.realtime_handshakes().front();
    EXPECT_EQ(handshake.safety_identifier, "quilmo-conversation");
    EXPECT_EQ(handshake.authorization, "Bearer sk-test-0123456789");
    EXPECT_EQ(handshake.target, "/v1/realtime?model=gpt-realtime-2.1");
    // No settings were saved, so the voice is coral. Being the first event matters as well: the
    // configuration must reach the service before any microphone audio.
    EXPECT_EQ(peer.realtime_events().front(), session_update_event("coral"));
    const std::string told = peer.realtime_events().front()["session"].value("instructions", "");
    EXPECT_EQ(told.find("JAWS"), std::string::npos) << told;
    EXPECT_NE(told.find("screen reader users"), std::string::npos) << told;
    // Thirty appends of 100 ms are three seconds of microphone, long enough for a good part of the
    // question to be among them.
    ASSERT_TRUE(peer.wait_realtime_events("input_audio_buffer.append", 30, 30s));
    int speech = 0, appends = 0;
    for (const auto& e : peer.realtime_events()) {
        if (e.value("type", "") != "input_audio_buffer.append") continue;
        ++appends;
        const std::string audio = e["audio"];
        // A block is 2400 frames of 2 bytes, 4800 bytes. Base64 turns 3 bytes into 4 characters,
        // so that is 6400 characters with no padding.
        EXPECT_EQ(audio.size(), 6400u);
        if (rms(*base::decode_base64_lenient(audio)) > 300) ++speech;
    }
    // A share is asked for, not every block, because the question has pauses and silence may
    // surround it. With 30 appends at least 11 must be louder than 300.
    EXPECT_GT(speech, appends / 3)
        << "the question was not in the appends: " << speech << " of " << appends;
    EXPECT_TRUE(log.wait_heard("Connecting"));
    EXPECT_TRUE(log.wait_heard("Start talking"));
}

TEST_F(Conversation, SpeakingOverAnAnswerSilencesItAndItsLaterAudioNeverPlays) {
    open();
    start_live();
    auto monitor = platform::audio()->open_native_capture("Speakers", true);
    std::string heard;
    // Collects what the speakers play during `span`. It runs posted callbacks and window events
    // meanwhile, so the interruption can take its course while the test listens.
    auto listen = [&](std::chrono::milliseconds span) {
        const auto end = std::chrono::steady_clock::now() + span;
        std::string got;
        while (std::chrono::steady_clock::now() < end) {
            got += monitor->take();
            scheduler.run_posted();
            shell::testing::pump(20ms);
        }
        return got;
    };
    frame->interrupt_live_response();  // nothing to cancel: nothing is sent
    peer.realtime_send(event("response.created"));
    send_tone(25);
    ASSERT_TRUE(wait_until(
        [&] {
            // Each round replaces `heard`, so the loudness is that of the newest sound alone;
            // appended to the silence before the answer, the tone would be averaged down.
            heard = monitor->take();
            return rms(heard) > 1000;
        },
        15s))
        << "the answer was never heard";
    peer.realtime_send(event("input_audio_buffer.speech_started"));
    // No new response.created came in between, so these blocks still belong to the interrupted
    // answer and must be dropped although they arrive after the interruption.
    send_tone(20);  // the rest of that answer
    ASSERT_TRUE(until([&] { return frame->status_text() == "Status: Listening."; }, 15s))
        << frame->status_text();
    // This stretch is thrown away, because sound already handed to the audio system may still come
    // out. The 1.5 seconds after it must stay under 50, where the tone measured over 1000.
    listen(600ms);  // what was on its way out
    EXPECT_LT(rms(listen(1500ms)), 50.0) << "the answer went on after the user spoke";
    // Covers both moments: the interrupt at the start, with no answer running, and the user
    // speaking over the answer. Neither may send response.cancel.
    for (const auto& e : peer.realtime_events()) EXPECT_NE(e.value("type", ""), "response.cancel");
}

TEST_F(Conversation, ASearchCallIsAnsweredAndTheTranscriptPairsQuestionAndAnswer) {
    open();
    start_live();
    // Queued before the call is sent, because the search runs on a thread of its own and may ask
    // the peer at once.
    peer.queue_response(OpenAI::text_reply("It is sunny in Oslo."));
    peer.realtime_send({{"type", "conversation.item.input_audio_transcription.completed"},
                        {"transcript", " What is the weather in Oslo? "}});
    peer.realtime_send(event("response.created"));
    // The call arrives inside the finished response's output. Its `arguments` are a string holding
    // JSON, not an object, so the session has to parse them separately.
    peer.realtime_send({{"type", "response.done"},
                        {"response",
                         {{"output",
                           {{{"type", "function_call"},
                             {"name", "search_web"},
                             {"call_id", "call_7"},
                             {"arguments", R"({"query": "weather in Oslo"})"}}}}}}});
    ASSERT_TRUE(peer.wait_realtime_events("response.create", 1));
    const auto events = peer.realtime_events();
    // Zero can stand for "not found" here, because start_live() has already made session.update
    // the first event.
    std::size_t item = 0, create = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (events[i].value("type", "") == "conversation.item.create") item = i;
        if (events[i].value("type", "") == "response.create") create = i;
    }
    ASSERT_GT(item, 0u);
    // The result must be in the conversation before the model is asked to go on, or it would
    // answer without it.
    EXPECT_LT(item, create);
    EXPECT_EQ(events[item]["item"]["call_id"], "call_7");
    EXPECT_EQ(events[item]["item"]["type"], "function_call_output");
    // The output is itself a string of JSON, hence the second parse before the answer can be
    // compared.
    EXPECT_EQ(OpenAI::Json::parse(events[item]["item"]["output"].get<std::string>())["answer"],
              "It is sunny in Oslo.");
    bool searched = false;
    for (const auto& r : peer.log())
        if (r.path == "/v1/responses" && r.body.find("weather in Oslo") != std::string::npos)
            searched = true;
    EXPECT_TRUE(searched);

    // The model's second response, the spoken one that follows the search. The first held just the
    // function call and must not count as an answer, so this one is still Answer 1.
    peer.realtime_send(event("response.created"));
    peer.realtime_send(
        {{"type", "response.output_audio_transcript.done"}, {"transcript", "Sunny, no umbrella."}});
    peer.realtime_send(event("response.done"));
    ASSERT_TRUE(until([&] { return frame->copy_button()->IsEnabled(); }));
    // The peer sent the question with a space at either end; the transcript shows it trimmed.
    EXPECT_EQ(frame->transcript()->GetValue().utf8_string(),
              "Question 1:\nWhat is the weather in Oslo?\n\nAnswer 1:\nSunny, no umbrella.");
    for (const char* said : {"Connecting", "Start talking", "Searching web"})
        EXPECT_TRUE(log.wait_heard(said)) << said;
}

TEST_F(Conversation, AServerErrorEndsTheConversationAndTheServersCloseIsToldOnce) {
    open();
    start_live();
    peer.realtime_send({{"type", "error"},
                        {"error", {{"message", "Cancellation failed: no active response found"}}}});
    peer.realtime_send({{"type", "error"}, {"error", {{"message", "The model is overloaded."}}}});
    ASSERT_TRUE(until([&] { return !prompts.shown.empty(); }));
    // The harmless cancel error was sent first, so by the time the second error has its box the
    // first has been handled. A count of one shows that it raised none.
    EXPECT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown.back(),
              (std::pair<std::string, std::string>{"The model is overloaded.", APP_TITLE}));
    EXPECT_FALSE(frame->holds_session());
    ASSERT_TRUE(log.wait_heard("Error"));
    const auto heard = spoken_by_us(log);
    // Searching for "Error" from this position on checks the order: the stop is spoken first and
    // the error after it.
    const auto stopped = std::find(heard.begin(), heard.end(), "Live conversation stopped");
    ASSERT_NE(stopped, heard.end());
    EXPECT_NE(std::find(stopped, heard.end(), "Error"), heard.end());

    // The same window starts again, so an error must leave it able to hold a new conversation.
    start_live();
    peer.realtime_close();
    ASSERT_TRUE(until([&] { return !frame->holds_session(); }));
    EXPECT_EQ(frame->status_text(), "Status: Live conversation stopped.");
    EXPECT_EQ(frame->live_button()->GetLabel(), "Start &live conversation");
    // Callbacks are run, events pumped and callbacks run again, to give a late second notice its
    // chance. The count stays at the one box from the first half, so a close without a reason
    // shows none.
    scheduler.run_posted();
    shell::testing::pump(300ms);
    scheduler.run_posted();
    EXPECT_EQ(prompts.shown.size(), 1u);
}

// Alt+S over an answer says "Start talking" once, though the cancelled answer then
// ends as every answer does; a service that closes the conversation is heard
// ending it, with its reason.
TEST_F(Conversation, AnInterruptIsSaidOnceAndAServiceThatEndsTheConversationSaysWhy) {
    open();
    start_live();
    // Marks an answer as under way, so that the interrupt has something to cancel.
    peer.realtime_send(event("response.created"));
    // Moves the status to Thinking, which tells the test that the window has caught up with both
    // events before the key is pressed.
    peer.realtime_send(event("input_audio_buffer.speech_stopped"));
    ASSERT_TRUE(until([&] { return frame->status_text() == "Status: Thinking."; }));
    // The conversation's opening already said "Start talking"; the mark keeps that one out of the
    // count below.
    log.mark();
    press_keys("alt+s");
    // The peer is asked in 10 ms steps, so that posted callbacks still run between the questions.
    ASSERT_TRUE(until([&] { return peer.wait_realtime_events("response.cancel", 1, 10ms); }))
        << frame->status_text() << "; heard " << log.joined(spoken_by_us(log));
    peer.realtime_send({{"type", "response.done"}, {"response", {{"status", "cancelled"}}}});
    ASSERT_TRUE(until([&] { return frame->status_text() == "Status: Live conversation ready."; }))
        << frame->status_text();
    scheduler.run_posted();
    // An exact count needs a log that has stopped growing, otherwise a second "Start talking"
    // could come after it was taken.
    log.settle(300ms, 3s);
    const auto after_interrupt = spoken_by_us(log);
    EXPECT_EQ(std::count(after_interrupt.begin(), after_interrupt.end(), "Start talking"), 1)
        << shell::testing::HeardLog::joined(after_interrupt);

    peer.realtime_close(1011, "server error");
    const std::string said = "The conversation service at " + peer.realtime_url().substr(6) +
                             " ended the conversation: server error.";
    ASSERT_TRUE(until([&] { return !prompts.shown.empty(); })) << frame->status_text();
    EXPECT_EQ(prompts.shown.back(), (std::pair<std::string, std::string>{said, APP_TITLE}));
    EXPECT_EQ(frame->status_text(), "Status: Error. " + said);
    EXPECT_FALSE(frame->holds_session());
    EXPECT_EQ(frame->live_button()->GetLabel(), "Start &live conversation");
    EXPECT_TRUE(log.wait_heard("Live conversation stopped"));
    EXPECT_TRUE(log.wait_heard("Error"));
    scheduler.run_posted();
    shell::testing::pump(300ms);
    scheduler.run_posted();
    EXPECT_EQ(prompts.shown.size(), 1u);
}

// Alt+L and a server that accepts and then says nothing: the opening ends at the
// time limit with the step that did not finish, heard and shown.
TEST_F(Conversation, AServerThatNeverAnswersEndsInASpokenErrorAtTheLimit) {
    const std::string at = peer.realtime_url().substr(6);
    // Each case holds where the peer stops answering, how the test knows the connection got that
    // far, and the message that must name the unfinished step. The first case never gets as far as
    // a handshake, so the second expects a total of one.
    const struct {
        OpenAI::RealtimeStall stall;
        std::function<bool()> reached;
        std::string said;
    } cases[] = {
        {OpenAI::RealtimeStall::BeforeSecureConnection,
         [&] { return peer.wait_realtime_spoken_to(1); },
         "The secure connection to the conversation service at " + at +
             " was not made within 30 seconds."},
        {OpenAI::RealtimeStall::BeforeUpgradeAnswer,
         [&] { return until([&] { return peer.realtime_handshakes().size() == 1; }); },
         "There was no answer from the conversation service at " + at +
             " within 30 seconds: the conversation did not start."},
    };
    for (const auto& c : cases) {
        peer.realtime_stall(c.stall);
        open();
        press_live_key();
        ASSERT_TRUE(log.wait_heard("Connecting"));
        // The clock may move only once the connection is at the intended step; moved earlier, the
        // limit would report a different one.
        ASSERT_TRUE(c.reached());
        // At 29 of the 30 seconds nothing may be shown yet; the single second added below reaches
        // the limit.
        scheduler.advance(REALTIME_CONNECT_LIMIT - 1s);
        scheduler.run_posted();
        EXPECT_TRUE(prompts.shown.empty());
        scheduler.advance(1s);
        ASSERT_TRUE(until([&] { return !prompts.shown.empty(); })) << frame->status_text();
        EXPECT_EQ(prompts.shown.back(), (std::pair<std::string, std::string>{c.said, APP_TITLE}));
        EXPECT_EQ(frame->status_text(), "Status: Error. " + c.said);
        EXPECT_FALSE(frame->holds_session());
        EXPECT_TRUE(log.wait_heard("Error"));
        // Emptied so that the next round waits for its own box instead of finding this one.
        prompts.shown.clear();
        frame->Destroy();
        shell::testing::pump(30ms);
    }
    // One connection per case: the client must have dropped both when it gave up on them.
    EXPECT_TRUE(peer.wait_realtime_let_go(2));
}

// A service slow to answer the upgrade, within the limit: the conversation starts,
// and the limit passing later ends nothing.
TEST_F(Conversation, ALateUpgradeWithinTheLimitStartsAndTheLimitLaterEndsNothing) {
    peer.realtime_delay_upgrade(1500ms);
    open();
    press_live_key();
    ASSERT_TRUE(log.wait_heard("Connecting"));
    ASSERT_TRUE(until([&] { return peer.realtime_handshakes().size() == 1; }));
    // The peer's delay is real time and the limit runs on the manual clock, so 29 seconds pass for
    // the session while the upgrade is still pending.
    scheduler.advance(REALTIME_CONNECT_LIMIT - 1s);
    ASSERT_TRUE(peer.wait_realtime_events("session.update", 1));
    ASSERT_TRUE(until([&] { return frame->status_text() == "Status: Live conversation ready."; }))
        << frame->status_text();
    // The clock now stands at 59 seconds, well past the limit, so a timer left running after the
    // connection succeeded would fire here.
    scheduler.advance(REALTIME_CONNECT_LIMIT);
    scheduler.run_posted();
    shell::testing::pump(100ms);
    scheduler.run_posted();
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_TRUE(frame->live());
    EXPECT_TRUE(log.wait_heard("Start talking"));
}

TEST_F(Conversation, StoppingWhileConnectingLetsTheConnectionGo) {
    peer.realtime_stall(OpenAI::RealtimeStall::BeforeSecureConnection);
    open();
    press_live_key();
    ASSERT_TRUE(log.wait_heard("Connecting"));
    // Makes sure there is an open connection to let go of before the second Alt+L, which stops
    // what the first one started.
    ASSERT_TRUE(peer.wait_realtime_accepted(1));
    press_live_key();
    ASSERT_TRUE(log.wait_heard("Live conversation stopped"));
    EXPECT_TRUE(peer.wait_realtime_let_go(1));
    // The limit passing later says nothing.
    scheduler.advance(REALTIME_CONNECT_LIMIT);
    scheduler.run_posted();
    shell::testing::pump(100ms);
    scheduler.run_posted();
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(Conversation, ARefusedKeyIsHeardWithTheServicesOwnWords) {
    // Written after SetUp's file and before open(), so the window starts with a key that the peer
    // refuses.
    write_bytes(ini, "[APIKey]\nAPIKey = sk-test-not-the-key\n");
    open();
    press_live_key();
    ASSERT_TRUE(until([&] { return !prompts.shown.empty(); })) << frame->status_text();
    EXPECT_EQ(prompts.shown.back(),
              (std::pair<std::string, std::string>{"Incorrect API key provided.", APP_TITLE}));
    EXPECT_EQ(frame->status_text(), "Status: Error. Incorrect API key provided.");
    EXPECT_TRUE(log.wait_heard("Error"));
    EXPECT_FALSE(frame->holds_session());
    // The refusal comes before the session is configured, so not even session.update may have
    // reached the peer.
    EXPECT_TRUE(peer.realtime_events().empty());
}

TEST_F(Conversation, AnUnknownSavedVoiceIsCoralAndOptionsPreviewsAndSavesTheChoice) {
    // "theme" is a setting the window has no part in here; it is included to check that saving the
    // voice keeps it.
    open(R"({"voice": "robot", "theme": "dark"})");
    EXPECT_EQ(frame->voice(), "coral");
    auto monitor = platform::audio()->open_native_capture("Speakers", true);
    // on_options() does not return until its dialog closes, so the dialog is worked from this
    // poller while it is open. Returning false means trying again later, true that the work is
    // done.
    shell::testing::Poller poller(
        [&] {
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = dynamic_cast<OptionsDialog*>(w); d && d->IsShown()) {
                    if (d->voice_combo()->GetStringSelection() != "coral") return false;
                    d->voice_combo()->SetStringSelection("ash");
                    shell::testing::press(d->preview_button());
                    // The sample plays on the Speakers sink.
                    const bool played = wait_until(
                        [&] {
                            // The preview needs its posted callbacks run, and nothing else runs
                            // them while the test is inside this wait.
                            scheduler.run_posted();
                            return rms(monitor->take()) > 1000;
                        },
                        15s);
                    EXPECT_TRUE(played) << "the preview was not heard";
                    shell::testing::press(d->ok_button());
                    return true;
                }
            return false;
        },
        [] {});
    frame->on_options();
    EXPECT_EQ(frame->voice(), "ash");
    EXPECT_EQ(frame->status_text(), "Status: Voice set to ash.");
    const auto golden =
        platform::run_and_capture({"/usr/bin/python3", "-c",
                                   "import json, sys\n"
                                   "sys.stdout.write(json.dumps({'voice': 'ash', 'theme': 'dark'}, "
                                   "indent=2).replace('\\n', '\\r\\n'))"},
                                  30s);
    const std::string written = read_bytes(platform::map_windows_path(SETTINGS_FILE));
    // Both sides are parsed before comparing, so this checks the values and not the indentation or
    // line ends.
    EXPECT_EQ(OpenAI::Json::parse(written), OpenAI::Json::parse(golden.stdout_text));
    ASSERT_TRUE(frame->current_audio_path());
    // The path is copied now because the window that holds it is gone after Close(), and the file
    // must go with it.
    const fs::path preview = *frame->current_audio_path();
    frame->Close();
    EXPECT_TRUE(wait_until([&] { return !frame; }));
    EXPECT_FALSE(fs::exists(preview));
}

// Describes the window to the shared conformance checks: how to open it, its dialogs, what it
// saves and where. The static is built at the first call and lives on, so the returned reference
// stays valid.
const shell::testing::ConformanceLine& conversation_line() {
    static const shell::testing::ConformanceLine line{
        .program = "QuilmoConversation",
        .record = &conversation_variant(),
        .data_folder =
            [] {
                return platform::map_windows_path(R"(C:\QuilmoData\QuilmoApps\QuilmoConversation)");
            },
        .fixture =
            [](const fs::path& data) {
                fs::create_directories(data);
                write_bytes(data / "settings.json", R"({"voice": "sage"})");
            },
        .open_main = [](shell::testing::ConformanceRun& run) -> wxTopLevelWindow* {
            std::shared_ptr<shell::Speaker> speaker =
                shell::make_speaker(conversation_variant().speech);
            // The window holds a reference to the speaker, so the run must keep it alive after
            // this function returns. The scheduler comes from run.make() for the same reason.
            run.keep.push_back(speaker);
            auto* frame = new QuilmoConversationFrame(*speaker, run.make<shell::ManualScheduler>());
            frame->Show();
            return frame;
        },
        .windows = {{"Options",
                     [](shell::testing::ConformanceRun& run) {
                         run.main_as<QuilmoConversationFrame>()->on_options();
                     }},
                    {"Help",
                     [](shell::testing::ConformanceRun& run) {
                         auto* frame = run.main_as<QuilmoConversationFrame>();
                         shell::show_context_help(frame, frame->get_context_help(),
                                                  conversation_variant().context_help);
                     }}},
        .saves = {{"Options",
                   [](shell::testing::ConformanceRun& run) {
                       // Set up before on_options(), which blocks until the dialog is closed; the
                       // OK press has to be waiting by then.
                       run.in_next_dialog([](wxDialog& dialog) {
                           shell::testing::press(dynamic_cast<OptionsDialog&>(dialog).ok_button());
                       });
                       run.main_as<QuilmoConversationFrame>()->on_options();
                   },
                   {"Voice saved"}}},
        .data_files = {"settings.json"},
        .pending = {{"AccessKeys/main window",
                     "Alt+L is the window's key for the live conversation, over \"C&lear\"'s "
                     "mnemonic, as the "
                     "window's keys are given"}},
        .help_in_own_words = true,
    };
    return line;
}

}  // namespace

// Outside the unnamed namespace, but it has to stay in this file because conversation_line() has
// internal linkage.
QUILMO_CONFORMANCE_LINE(QuilmoConversation, conversation_line());
