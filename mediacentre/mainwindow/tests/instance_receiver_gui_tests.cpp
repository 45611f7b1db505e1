// The running main window on the virtual desktop: a second start's commands
// reaching the tasks by handler, command file and loopback port; the runtime
// screen-reader guard on the test's clock, with a real player whose position it
// saves; the options' results and the move of the data folder.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <quilmo/platform/processes.h>
#include <quilmo/platform/single_instance.h>
#include <quilmo/platform/testing.h>
#include <wx/choice.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>
#include <nlohmann/json.hpp>

#include "mediacentre/dialogs/options_dialog.h"
#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/explorer_integration.h"
#include "mediacentre/engine/media_variant.h"
#include "mediacentre/engine/mpv_player.h"
#include "mediacentre/engine/tests/engine_test_support.h"
#include "mediacentre/engine/tests/playback_test_support.h"
#include "mediacentre/mainwindow/audio_tasks.h"
#include "mediacentre/mainwindow/main_frame.h"
#include "mediacentre/mainwindow/tests/main_window_test_support.h"
#include "mediacentre/player/player_frame.h"
#include "platform/fake/fake_processes.h"
#include "shell/data_location.h"
#include "shell/scheduler.h"
#include "shell/screen_reader_watch.h"
#include "shell/speech.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/recording_prompts.h"
#include "shell/tests/shell_test_env.h"

using quilmo::shell::testing::last_said;

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::media;
using namespace std::chrono_literals;
using nlohmann::ordered_json;
namespace mt = quilmo::media::testing;
using shell::testing::read_bytes;
using shell::testing::wait_until;
using shell::testing::write_bytes;

namespace {

// Registered while the program's static objects are set up, because GoogleTest needs its
// environments before the tests run. GoogleTest takes ownership of the object; the variable is
// there just to make the call happen.
const auto* const instance_receiver_home_env =
    ::testing::AddGlobalTestEnvironment(new shell::testing::PrivateHome);

// Every call the window made of the tasks, as one line each.
class CallLog : public PendingMainWindowTasks {
  public:
    // The base class is given a way to show errors in the frame and a second callback that does
    // nothing. The calls go into a list owned by the fixture, so they can still be read after the
    // frame, and this object with it, has been destroyed.
    CallLog(MainFrame& frame, std::vector<std::string>& calls)
        : PendingMainWindowTasks([&frame](const std::string& m) { frame.show_error(m); }, [] {}),
          calls_(calls) {}
    // Reports success without playing anything, so the window goes on as after a real start; the
    // focus call logged next in the station case shows that.
    bool play_station(const Station& station, bool) override {
        calls_.push_back("play_station " + station.stream_url);
        return true;
    }
    void play_file_list(const std::vector<std::string>& paths, bool) override {
        // File names without their folders keep the expected line short and still show order and
        // selection, as in "play_file_list a.mp3 b.mp3 track10.ogg".
        std::string line = "play_file_list";
        for (const auto& p : paths) line += " " + fs::path(p).filename().string();
        calls_.push_back(line);
    }
    void play_audio_file(const std::string& path, bool, bool, bool, bool) override {
        calls_.push_back("play_audio_file " + path);
    }
    void queue_file(const std::string& path, bool, bool) override {
        calls_.push_back("queue_file " + path);
    }
    void open_audio_converter_for_file(const std::string& path, bool close_after,
                                       bool force) override {
        // The flags appear just when they are set: a forced conversion that is not to close
        // afterwards reads "convert /m/c.wav force".
        calls_.push_back("convert " + path + (close_after ? " close" : "") +
                         (force ? " force" : ""));
    }
    void open_audio_converter_window(bool force) override {
        calls_.push_back(std::string("converter") + (force ? " force" : ""));
    }
    void edit_tags_for_path(const std::string& path, bool force) override {
        calls_.push_back("edit_tags " + path + (force ? " force" : ""));
    }
    void schedule_player_focus_for_external_launch() override { calls_.push_back("focus"); }
    void register_global_hotkeys() override { calls_.push_back("register_hotkeys"); }
    void unregister_global_hotkeys() override { calls_.push_back("unregister_hotkeys"); }
    // Existing and having something loaded are one flag here, so the log cannot stand for a player
    // that is open but empty.
    bool player_exists() const override { return player_loaded; }
    bool player_has_loaded() const override { return player_loaded; }
    void destroy_player() override {
        calls_.push_back("destroy_player");
        // Clearing the flag makes the log behave like a real player that is gone, so whoever asks
        // again after the destroying is told there is none.
        player_loaded = false;
    }
    std::pair<std::string, std::string> player_item() const override {
        // The guard's report shows the first of the pair as the station. Without a player both
        // parts are empty.
        return player_loaded ? std::pair<std::string, std::string>{"Evening Talk", "Podcast"}
                             : std::pair<std::string, std::string>{};
    }
    // Off by default; the guard's test switches it on after opening the window, since each opening
    // makes a new log.
    bool player_loaded = false;

  private:
    std::vector<std::string>& calls_;
};

// Holds a main window whose surroundings the test controls: the data folder is fresh, time moves
// just when the scheduler is advanced, the process list is a fake, and speech is collected in a
// list. The window is not opened in SetUp, so a test can change files and settings before the
// frame reads them.
class Receiver : public ::testing::Test {
  protected:
    void SetUp() override {
        shell::testing::print_wx_asserts();
        folder = quilmo::media::testing::fresh_folder("receiver-data");
        media = quilmo::media::testing::fresh_folder("receiver-media");
        // Points the program's paths at the fresh folder before a frame exists, so no frame reads
        // or writes the data of another test.
        update_data_paths(folder);
        write_settings({{"maker_server_url", "http://127.0.0.1:9"}});
        write_bytes(folder / "radio_stations.json",
                    R"([{"name":"Alpha FM","category":"News","stream_url":"http://a.example/s"}])");
        // The runtime guard closes the window when JAWS is not among the processes. With this
        // entry the tests that advance the clock for other reasons keep their window.
        processes->add("jfw.exe");
        platform::set_processes_for_testing(processes);
    }
    void TearDown() override {
        // The reference is weak and is empty when the test or the guard has already closed the
        // window, so it is not closed twice.
        if (frame) mt::close_for_good(frame);
        // Taken away after the window is closed, so that the closing still meets the fake process
        // list and not the machine's own.
        platform::set_processes_for_testing(nullptr);
        set_main_window_tasks_factory(nullptr);
        // Ends player processes that a test with real playback may have left behind, so they do
        // not run on into the next one.
        terminate_media_centre_mpv_processes();
    }
    // Replaces the whole file, so each call has to give all the settings its test needs, the
    // server address among them.
    void write_settings(ordered_json values) {
        write_bytes(folder / "settings.json", values.dump());
    }
    // Opens the window and puts a call log in place of the tasks its constructor made. The watches
    // come last, because starting them can take up a waiting command at once, and that command has
    // to reach the log.
    MainFrame& open(bool start_watches = true) {
        frame = new MainFrame(false, speaker, scheduler);
        auto log = std::make_unique<CallLog>(*frame, calls);
        // Taken before the move below, which hands ownership to the frame. From then on the
        // pointer is valid just as long as the window lives.
        tasks = log.get();
        frame->tasks = std::move(log);
        EXPECT_TRUE(mt::show_active(*frame));
        if (start_watches) frame->start_runtime_watches(0);
        return *frame;
    }
    void handle(const std::string& command) {
        frame->handle_single_instance_command(ordered_json::parse(command));
        // The handler may post part of its work for later. Running it here means the checks can
        // follow straight after the call.
        scheduler.run_posted();
    }
    std::string status() const { return frame->GetStatusBar()->GetStatusText().utf8_string(); }
    // Asked of the data paths each time and not stored, so after a move of the data folder it
    // names the file in the new one.
    fs::path command_file() const { return data_paths().single_instance_command_file; }
    // Sets the file's time `age` back from now.
    void age_file(const fs::path& file, std::chrono::seconds age) {
        fs::last_write_time(file, fs::file_time_type::clock::now() - age);
    }
    // Compares whole utterances, so the text must be given exactly as spoken, with its full stop.
    bool heard(const std::string& text) {
        return std::find(said.begin(), said.end(), text) != said.end();
    }

    fs::path folder, media;
    // Declared before the speaker, which writes into it. Members are destroyed in reverse order,
    // so the list outlives its writer.
    std::vector<std::string> said;
    std::vector<std::string> calls;
    // The frame keeps references to this and to the speaker. TearDown closes the window before
    // either is destroyed.
    shell::ManualScheduler scheduler;
    shell::Speaker speaker{
        mt::quiet_speech(), nullptr, {}, std::make_unique<shell::testing::RecordingOutput>(&said)};
    shell::testing::RecordingPrompts prompts;
    std::shared_ptr<platform::FakeProcesses> processes =
        std::make_shared<platform::FakeProcesses>();
    // Becomes empty by itself when wxWidgets destroys the window. The tests use that as the sign
    // that the program has closed.
    wxWeakRef<MainFrame> frame;
    // Owned by the frame and set by open(). It is null in tests that build the frame themselves,
    // and must not be used once the window has gone.
    CallLog* tasks = nullptr;
};

// Runs one command after another on the same window. Each case gives the visibility before, the
// calls expected, the visibility after and, where there are any, the words spoken.
TEST_F(Receiver, EachCommandReachesItsTaskAndLeavesTheWindowAsItSays) {
    // Real files, out of order and with one that is not audio. Sent as b, notes, track10, a, they
    // must reach the player as a, b, track10: sorted, with the text file dropped.
    for (const char* name : {"b.mp3", "a.mp3", "track10.ogg", "notes.txt"})
        write_bytes(media / name, "x");
    const std::string m = media.string() + "/";
    // Without the watches nothing but handle() delivers a command, so the calls of a case come
    // from that case alone.
    open(false);
    struct Case {
        std::string command;
        bool hidden_before;
        std::vector<std::string> calls;
        bool shown_after;
        // An empty text means that the case does not check speech, not that the window must be
        // silent.
        std::string spoken = "";
    } cases[] = {
        {R"({"action": "play_files", "paths": [")" + m + R"(b.mp3", ")" + m + R"(notes.txt", ")" +
             m + R"(track10.ogg", ")" + m + R"(a.mp3"]})",
         false,
         {"play_file_list a.mp3 b.mp3 track10.ogg", "focus"},
         false},
        {R"({"action": "play_files", "paths": [")" + m + R"(notes.txt"]})",
         false,
         {},
         true,
         "No playable files were selected."},
        {R"({"action": "open_file", "path": ")" + m + R"(a.mp3"})",
         false,
         {"play_audio_file " + m + "a.mp3", "focus"},
         false},
        {R"({"action": "play_station", "station": {"name": "Alpha"}})", true, {}, true},
        {R"({"action": "play_station", "station": {"stream_url": "http://s.example/x"}})",
         false,
         {"play_station http://s.example/x", "focus"},
         false},
        {R"({"action": "convert_file", "path": "/m/c.wav", "force_focus": true})",
         true,
         {"convert /m/c.wav force"},
         false},
        {R"({"action": "edit_tags", "path": "/m/t.mp3"})", false, {"edit_tags /m/t.mp3"}, true},
        {R"({"action": "open_audio_converter"})", true, {"converter force"}, false},
        {R"({"action": "none"})", true, {}, false},
        {R"({"action": "queue_file", "path": "/m/q.mp3"})", true, {"queue_file /m/q.mp3"}, false},
        {R"({"action": "queue_file", "path": "/m/q.mp3", "force_focus": true})",
         true,
         {"queue_file /m/q.mp3"},
         true},
        {R"({"action": "show_task", "task": "cd"})", true, {}, true},
        {R"(["restore"])", true, {}, true},
        {R"({"action": "show_task", "task": "podcasts"})", true, {}, true, "Podcasts."},
    };
    for (const auto& c : cases) {
        calls.clear();
        said.clear();
        // A command that plays in the player alone may leave this set, and it would then change
        // what the next case does to the window. Each case starts as an ordinary session on the
        // Radio task.
        frame->external_player_only_session = false;
        frame->show_task("Radio");
        if (c.hidden_before)
            frame->Hide();
        else
            frame->Show();
        // Beside proper actions the table holds a station without a stream address and an array in
        // place of an object. Both call nothing and leave the window shown.
        handle(c.command);
        EXPECT_EQ(calls, c.calls) << c.command;
        EXPECT_EQ(frame->IsShown(), c.shown_after) << c.command;
        if (!c.spoken.empty()) {
            EXPECT_TRUE(heard(c.spoken)) << c.command;
        }
    }
    // Checks the effect of the last case, which changes the task to Podcasts. A case added after
    // it would go back to Radio first, so that row has to stay at the end.
    EXPECT_EQ(frame->current_task(), "Podcasts");
}

// The watch's event is queued by the write itself: one round of the desktop's
// events carries it, no wait on a clock; what it posts then runs.
void deliver_file_events(shell::ManualScheduler& scheduler) {
    shell::testing::pump(0ms);
    scheduler.run_posted();
}

// Follows the command file through its states: fresh, old, cut short and then completed, broken
// for good, and written before the watch or after a move of the folder. The steps build on one
// another, so their order matters.
TEST_F(Receiver, CommandFileByWatchAndByMessageWithOneRetryOfAHalfWrittenFile) {
    open();
    // Empties whatever opening the window logged, so that the first entry below is the command's
    // own.
    calls.clear();
    // Fresh: written, it is taken without a message and without any tick.
    write_bytes(command_file(), R"({"action": "edit_tags", "path": "/m/1.mp3"})");
    deliver_file_events(scheduler);
    EXPECT_EQ(calls, std::vector<std::string>{"edit_tags /m/1.mp3"});
    // Taking a command removes its file; otherwise the next message would carry the same command
    // out again.
    EXPECT_FALSE(fs::exists(command_file()));

    // Stale: the watch leaves it, the message takes it; a message without a file does nothing.
    write_bytes(command_file(), R"({"action": "edit_tags", "path": "/m/2.mp3"})");
    // The time is changed before the events are delivered, so when the watch's handler looks at
    // the file it already sees one that is 121 seconds old.
    age_file(command_file(), 121s);
    deliver_file_events(scheduler);
    EXPECT_TRUE(fs::exists(command_file()));
    EXPECT_EQ(calls.size(), 1u);
    // A message means that someone has just asked, so the age of the file does not count here, as
    // it does for the watch.
    frame->on_single_instance_message();
    scheduler.run_posted();
    EXPECT_EQ(calls.back(), "edit_tags /m/2.mp3");
    frame->on_single_instance_message();
    scheduler.run_posted();
    // Still two calls: the second message found no file and added nothing.
    EXPECT_EQ(calls.size(), 2u);

    // Half written: left alone until the one retry, by which time it is whole.
    frame->Hide();
    // Cut off inside a key, as a reader would find it while the writer is still busy. It cannot be
    // parsed, and the hidden window would show a mistaken restore.
    write_bytes(command_file(), R"({"action": "edit_tags", "pa)");
    deliver_file_events(scheduler);
    scheduler.advance(500ms);
    // The message comes 500 ms into the wait for the retry. It neither takes the file nor shows
    // the window.
    frame->on_single_instance_message();
    EXPECT_TRUE(fs::exists(command_file()));
    EXPECT_FALSE(frame->IsShown());
    write_bytes(command_file(), R"({"action": "edit_tags", "path": "/m/3.mp3"})");
    deliver_file_events(scheduler);
    // The file is whole now, but its new event does not take it either: the retry already under
    // way will.
    EXPECT_TRUE(fs::exists(command_file()));
    // 500 ms and 700 ms make 1200 ms since the first reading, by which time the retry has come.
    // The broken file below narrows it down further.
    scheduler.advance(700ms);
    scheduler.run_posted();
    EXPECT_EQ(calls.back(), "edit_tags /m/3.mp3");
    EXPECT_FALSE(fs::exists(command_file()));
    EXPECT_FALSE(frame->IsShown());

    // Still broken at the retry: a request to restore, and the file goes.
    write_bytes(command_file(), "{");
    deliver_file_events(scheduler);
    // Nothing has happened after 900 ms, and the 300 ms that follow bring the retry. It therefore
    // lies between 900 and 1200 ms after the first reading.
    scheduler.advance(900ms);
    EXPECT_FALSE(frame->IsShown());
    scheduler.advance(300ms);
    EXPECT_TRUE(frame->IsShown());
    EXPECT_FALSE(fs::exists(command_file()));

    // A command written before the watch began (a second start during our own) is taken as it
    // begins; the watch then follows the data folder where it moves.
    frame->stop_single_instance_receiver();
    // The receiver is stopped first, so the file written next raises no event and can be found
    // only by the new start.
    calls.clear();
    write_bytes(command_file(), R"({"action": "edit_tags", "path": "/m/4.mp3"})");
    frame->start_runtime_watches(0);
    scheduler.run_posted();
    EXPECT_EQ(calls, std::vector<std::string>{"edit_tags /m/4.mp3"});
    const fs::path moved = quilmo::media::testing::fresh_folder("receiver-moved");
    prompts.answer_all(true);
    ASSERT_EQ(frame->change_data_location(moved), std::optional<bool>(true));
    // Written where the watch used to look. It must stay there, while the file of the same name in
    // the new folder is taken.
    write_bytes(folder / command_file().filename(),
                R"({"action": "edit_tags", "path": "/m/5.mp3"})");
    write_bytes(command_file(), R"({"action": "edit_tags", "path": "/m/6.mp3"})");
    deliver_file_events(scheduler);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "edit_tags /m/6.mp3");
    EXPECT_TRUE(fs::exists(folder / command_file().filename()));
}

// Sends the bytes to the port as a client that then ends its side and keeps the
// socket until the listener closes it, as our senders do: a sender already gone
// when the listener looks who sent the request is no longer known as ours.
void send_to_port(std::uint16_t port, const std::string& bytes) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    // A failed assertion leaves this helper but not the test that called it. The test then fails
    // further on, when its command does not arrive.
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    for (size_t sent = 0; sent < bytes.size();) {
        // The listener may close the connection in the middle of a long request. Without this flag
        // such a write would raise SIGPIPE and end the whole test program. A call may also take
        // just part of the bytes, hence the loop.
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;  // cut off
        sent += size_t(n);
    }
    ::shutdown(fd, SHUT_WR);
    char rest[256];
    // Waits for the listener to close its side, up to 5 seconds for each poll. A read of zero
    // bytes or an error ends the loop, and so does the time running out.
    for (pollfd one{fd, POLLIN, 0}; ::poll(&one, 1, 5000) > 0;)
        if (::recv(fd, rest, sizeof rest, 0) <= 0) break;
    ::close(fd);
}

// Shows that a request did nothing by sending a second one behind it, the marker. When the
// marker's call has been logged, the request before it has been dealt with and the window can be
// looked at.
TEST_F(Receiver, LoopbackPortFeedsTheSameHandlerAndCutsOffOversizedRequests) {
    open();
    ASSERT_TRUE(frame->single_instance_server_socket);
    // The port is asked of the listener and not fixed here, so the test does not need a certain
    // port to be free.
    const std::uint16_t port = frame->single_instance_server_socket->port();
    frame->Hide();
    calls.clear();
    // Each marker is handed on after the request before it: one connection at a time.
    auto handled = [&](const std::string& marker) {
        // The request is received outside the test's clock, so this waits in real time and runs
        // the posted work at each look. Just the latest call is compared.
        return wait_until([&] {
            scheduler.run_posted();
            return !calls.empty() && calls.back() == "edit_tags " + marker;
        });
    };
    const std::string marker = R"({"action": "edit_tags", "path": ")";
    // 70 * 1024 is 71680 bytes. Other text that is not JSON brings the window up, as "not json"
    // does below, so a window still hidden after the marker shows that this request was dropped
    // for its size.
    send_to_port(port, std::string(70 * 1024, '!'));  // not JSON, but never read as a restore
    send_to_port(port, marker + R"(/m/1.mp3"})");
    ASSERT_TRUE(handled("/m/1.mp3"));
    EXPECT_FALSE(frame->IsShown());
    // A proper command that asks for nothing. The marker after it proves that it was read and that
    // the window stayed hidden because of it, not because it was late.
    send_to_port(port, R"({"action": "none"})");
    send_to_port(port, marker + R"(/m/2.mp3"})");
    ASSERT_TRUE(handled("/m/2.mp3"));
    EXPECT_FALSE(frame->IsShown());
    send_to_port(port, "not json");
    EXPECT_TRUE(wait_until([&] {
        scheduler.run_posted();
        return frame->IsShown();
    }));

    // A message nested past the reader's depth is no command either, and the listener lives on.
    frame->Hide();
    // 60000 bytes in all, less than the request that was cut off above, so this one is read to its
    // end and fails in the parsing. It is then treated like other unreadable text and shows the
    // window.
    send_to_port(port, std::string(30000, '[') + std::string(30000, ']'));
    EXPECT_TRUE(wait_until([&] {
        scheduler.run_posted();
        return frame->IsShown();
    }));
    send_to_port(port, marker + R"(/m/3.mp3"})");
    ASSERT_TRUE(handled("/m/3.mp3"));

    // Closing stops the listener: the port is free again.
    mt::close_for_good(frame);
    EXPECT_FALSE(frame);
    // The constructor takes the port and would throw if the old listener still held it.
    EXPECT_NO_THROW(platform::LoopbackListener(port, [](const std::string&) {}));
}

// Opens a window for each set of processes and lets the guard look once. The guard must close the
// window when JAWS is missing or another reader runs beside it, and must leave it alone when the
// list could not be read.
TEST_F(Receiver, GuardClosesOnlyWhenJawsIsGoneOrAnotherReaderRuns) {
    struct Case {
        std::vector<std::string> processes;
        // An unreadable list is empty too, and without this flag it would look like a machine with
        // no screen reader. The guard has to tell the two apart.
        bool snapshot_fails;
        bool closes;
    } cases[] = {
        {{"jfw.exe"}, false, false},
        {{}, true, false},
        {{"bash"}, false, true},
        {{"jfw.exe", "nvda.exe"}, false, true},
        {{"jfw.exe", "narrator.exe"}, false, true},
    };
    // Minimise to tray on exit does not keep the program alive.
    write_settings(
        {{"maker_server_url", "http://127.0.0.1:9"}, {"minimize_to_tray_on_exit", true}});
    const fs::path report = folder / "jaws_guard_diagnostics.txt";
    for (const auto& c : cases) {
        processes->processes.clear();
        for (const auto& name : c.processes) processes->add(name);
        processes->snapshot_fails = c.snapshot_fails;
        // The report of the last round would satisfy the searches below, so it is removed first.
        // With the error code a removal that fails does not throw.
        std::error_code ec;
        fs::remove(report, ec);
        calls.clear();
        said.clear();
        open();
        tasks->player_loaded = true;
        // The check comes at 30 seconds: after 29 the window must still be there, and the one
        // second more brings the guard's look.
        scheduler.advance(29s);
        EXPECT_TRUE(frame) << c.processes.size();
        scheduler.advance(1s);
        // wxWidgets puts off deleting a top-level window until its event loop runs, so the weak
        // reference becomes empty only after a round of real events.
        shell::testing::pump(50ms);
        EXPECT_EQ(!frame, c.closes) << ::testing::PrintToString(c.processes);
        const std::string text = read_bytes(report);
        // The check is reported in each case, with the state of the player, whether or not the
        // window is then closed. The shutdown entry must be there exactly when it is.
        EXPECT_NE(text.find("runtime guard check"), std::string::npos);
        EXPECT_NE(text.find("- player_loaded=yes"), std::string::npos);
        EXPECT_NE(text.find("- player_station=Evening Talk"), std::string::npos);
        EXPECT_EQ(text.find("runtime guard shutdown") != std::string::npos, c.closes);
        if (c.closes) {
            EXPECT_NE(text.find("no screen reader is running. This application has closed."),
                      std::string::npos);
            // Exactly once, although several steps of the closing could ask for it. The log's list
            // belongs to the fixture and can be read although the window has gone.
            EXPECT_EQ(std::count(calls.begin(), calls.end(), "destroy_player"), 1);
            EXPECT_NE(std::find(calls.begin(), calls.end(), "unregister_hotkeys"), calls.end());
        } else {
            // A window the guard left open is closed here, so that the next round starts with a
            // window and a log of its own.
            mt::close_for_good(frame);
        }
        // The guard says nothing in either case, since speaking could disturb a screen reader or
        // have none to speak through; its explanation goes to the report.
        EXPECT_TRUE(said.empty());
    }
}

TEST_F(Receiver, GuardSavesThePlayingPositionOfARealPlayerBeforeClosing) {
    processes->processes.clear();
    processes->add("jfw.exe");
    const fs::path tone = media / "talk.mp3";
    fs::copy_file(quilmo::media::testing::tone_file(".mp3", 60), tone);
    set_main_window_tasks_factory(make_audio_tasks);
    // Built here and not by open(), which would replace the real audio tasks with the call log.
    frame = new MainFrame(false, speaker, scheduler);
    // The pointer form of the cast gives null for other tasks, which the assertion below turns
    // into a clear failure.
    auto* audio = dynamic_cast<AudioTasks*>(frame->tasks.get());
    ASSERT_TRUE(audio);
    frame->Show();
    frame->start_runtime_watches(0);
    audio->play_audio_file(tone.string(), true, true, true, false);
    ASSERT_TRUE(audio->player_frame && audio->player_frame->player);
    PlayerFrame& player = *audio->player_frame;
    // The player gives no valid time until the file is loaded, so the seek has to wait for one.
    ASSERT_TRUE(wait_until([&] { return player.player->get_time() >= 0; }, 10s));
    player.player->set_time(20000);
    // More than 20000, not equal to it: this shows that the seek has arrived and that the sound is
    // running on from there.
    ASSERT_TRUE(wait_until([&] { return player.player->get_time() > 20000; }, 10s));

    processes->processes.clear();  // the screen reader stops; the program itself runs on
    processes->add("QuilmoMediaCentre");
    scheduler.advance(30s);
    ASSERT_TRUE(wait_until([&] { return !frame; }, 5s));
    const ordered_json saved = ordered_json::parse(read_bytes(folder / "settings.json"));
    ASSERT_TRUE(saved["media_positions"].is_object());
    // With a single entry, begin() below is the position of this file, and the form of its key
    // need not be known here.
    ASSERT_EQ(saved["media_positions"].size(), 1u);
    // The sound plays on in real time between the seek and the closing, so the saved position is a
    // little past 20000. The margin of 2000 allows for that.
    EXPECT_NEAR(saved["media_positions"].begin()->get<double>(), 20000, 2000);
}

// Adds to the fixture a pointer file that names the folder in use, recognisable content in that
// folder and a target for the move.
class DataMove : public Receiver {
  protected:
    void SetUp() override {
        Receiver::SetUp();
        const auto& v = media_centre_variant().data_location;
        // The start's pointer names the folder in use.
        shell::save_location(v, folder);
        // Kept as bytes, so the tests of failed moves can show that the pointer file was left or
        // put back exactly as it was.
        pointer_before = read_bytes(data_location_pointer_file());
        // The mark tells whose settings are in use: "old" comes from this folder, other values
        // from the target or from a later save.
        write_settings({{"maker_server_url", "http://127.0.0.1:9"}, {"mark", "old"}});
        write_bytes(folder / "Downloads" / "episode.mp3", "[Desktop Entry]\n");
        // Just the outer folder exists. The two levels below it have to be made by the move, or by
        // the test that puts files there first.
        target =
            quilmo::media::testing::fresh_folder("receiver-target") / "QuilmoData" / "MediaCentre";
        // The questions are answered with yes unless a test says otherwise.
        prompts.answer_all(true);
    }
    fs::path target;
    std::string pointer_before;
};

TEST_F(DataMove, CopiesWritesThePointerAndReloads) {
    open(false);
    // The folder already in use is no move, so the answer is false. A move that was agreed to
    // gives true, and one that was declined gives no value.
    EXPECT_EQ(frame->change_data_location(folder), std::optional<bool>(false));
    EXPECT_EQ(frame->change_data_location(target), std::optional<bool>(true));
    EXPECT_EQ(prompts.asked.back().first, "Change the data location to " + target.string() +
                                              " and copy this computer's current data there?");
    EXPECT_EQ(prompts.asked.back().second, "Data location");
    EXPECT_EQ(ordered_json::parse(read_bytes(target / "settings.json"))["mark"], "old");
    EXPECT_TRUE(fs::exists(target / "radio_stations.json"));
    // The downloads are in a folder of their own, so this shows that the copy goes down into
    // subfolders.
    EXPECT_TRUE(fs::exists(target / "Downloads" / "episode.mp3"));
    EXPECT_EQ(ordered_json::parse(read_bytes(data_location_pointer_file()))["data_location"],
              target.string());
    EXPECT_EQ(data_paths().user_data_dir, target);
    EXPECT_EQ(status(), "Data location changed.");
    EXPECT_TRUE(heard("Data location changed."));
    // The stations were read again from the copied list, which holds the one station of the
    // fixture.
    EXPECT_EQ(frame->stations.size(), 1u);
    // Saving now writes to the new folder only.
    frame->user_data["mark"] = "new";
    frame->save_settings();
    // The old folder is left behind as it was: the mark saved after the move does not appear
    // there.
    EXPECT_EQ(ordered_json::parse(read_bytes(folder / "settings.json"))["mark"], "old");
}

TEST_F(DataMove, ExistingDataAtTheTargetIsUsedWithoutCopying) {
    // With settings already in the target, the window asks a different question and takes over
    // that data. The values differ from the old folder's, so the checks can tell which were
    // loaded.
    write_bytes(target / "settings.json", R"({"mark": "theirs", "last_task": "Sound Control"})");
    write_bytes(target / "radio_stations.json", "[]");
    open(false);
    EXPECT_EQ(frame->change_data_location(target), std::optional<bool>(true));
    EXPECT_EQ(prompts.asked.back().first,
              "Media Centre data already exists in " + target.string() +
                  ". The app will use that data and will not copy this computer's local data "
                  "over it. Continue?");
    EXPECT_EQ(frame->user_data["mark"], "theirs");
    // Empty because the target's own list is empty. One station here would mean that the old list
    // had been copied or kept.
    EXPECT_TRUE(frame->stations.empty());
    EXPECT_EQ(frame->current_task(), "Sound Control");
    EXPECT_FALSE(fs::exists(target / "Downloads" / "episode.mp3"));
}

TEST_F(DataMove, AMoveThatFailsPartWayOrIsDeclinedLeavesPointerAndOldFolder) {
    // Where the downloads folder must go there is a file: the copy stops part-way.
    write_bytes(target / "Downloads", "in the way");
    open(false);
    // Saved once before the bytes are read, so that they are in the form the window itself writes
    // and can be compared exactly after the attempt.
    frame->save_settings();
    const std::string old_settings = read_bytes(folder / "settings.json");
    prompts.answer_all(false);
    EXPECT_EQ(frame->change_data_location(target), std::nullopt);
    // Declining is the user's own choice and not an error, so no message follows.
    EXPECT_TRUE(prompts.shown.empty());
    prompts.answer_all(true);
    // The result is true although the copy fails: it tells that the move was agreed to. The
    // failure is told by the message shown and by the words spoken.
    EXPECT_EQ(frame->change_data_location(target), std::optional<bool>(true));
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].first.rfind("Could not change data location. ", 0), 0u)
        << prompts.shown[0].first;
    EXPECT_TRUE(heard("Data location error."));
    // After the failure the pointer, the paths, the old files and the settings in memory must
    // still agree on the old folder. Were one of them to change alone, the next save or start
    // would use the wrong data.
    EXPECT_EQ(read_bytes(data_location_pointer_file()), pointer_before);
    EXPECT_EQ(data_paths().user_data_dir, folder);
    EXPECT_EQ(read_bytes(folder / "settings.json"), old_settings);
    EXPECT_TRUE(fs::exists(folder / "Downloads" / "episode.mp3"));
    EXPECT_EQ(frame->user_data["mark"], "old");
}

// Here the move itself succeeds and the reading of the new folder fails, so what had already been
// switched over has to be put back.
TEST_F(DataMove, AReloadThatFailsAfterTheMoveLeavesThePointerOnTheOldFolder) {
    // Data already at the target, but no station list there and none installed.
    const fs::path no_apps = quilmo::media::testing::fresh_folder("receiver-no-apps");
    ::setenv("QUILMO_APPS_DIR", no_apps.c_str(), 1);
    // The settings alone make the target count as existing data, so nothing is copied and the
    // station list stays missing there. The variable set above points to an empty folder, so no
    // installed list can stand in for it.
    write_bytes(target / "settings.json", R"({"mark": "theirs"})");
    open(false);
    EXPECT_EQ(frame->change_data_location(target), std::optional<bool>(true));
    ::unsetenv("QUILMO_APPS_DIR");
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_NE(prompts.shown[0].first.find("Station file not found"), std::string::npos)
        << prompts.shown[0].first;
    EXPECT_EQ(read_bytes(data_location_pointer_file()), pointer_before);
    EXPECT_EQ(data_paths().user_data_dir, folder);
    EXPECT_EQ(frame->user_data["mark"], "old");
    // The station and the mark in memory are the old ones again, so the window can be used as
    // before the attempt.
    EXPECT_EQ(frame->stations.size(), 1u);
}

TEST_F(DataMove, OptionsDialogResultsTakeEffect) {
    open(false);
    // A new data folder typed in the dialog: moved, and nothing else of the results.
    auto poller = mt::when_shown<OptionsDialog>([&](OptionsDialog& dialog) {
        dialog.data_location_text->SetValue(wxString::FromUTF8(target.string()));
        // Ticked together with the new folder on purpose: a change of folder takes the dialog's
        // place, and the checks below show that this setting was not applied.
        dialog.tray_check->SetValue(true);
        dialog.EndModal(wxID_OK);
    });
    calls.clear();
    frame->on_options();
    EXPECT_EQ(data_paths().user_data_dir, target);
    EXPECT_EQ(status(), "Data location changed.");
    // An empty path counts as no shortcut, so the check also holds where there is no place for
    // one.
    EXPECT_TRUE(get_startup_shortcut_path().empty() || !fs::exists(get_startup_shortcut_path()));

    // The same folder: the settings take effect.
    poller = mt::when_shown<OptionsDialog>([&](OptionsDialog& dialog) {
        // The same tick without a new folder. This time it must reach the settings file, and the
        // start-up shortcut must appear.
        dialog.tray_check->SetValue(true);
        dialog.EndModal(wxID_OK);
    });
    frame->on_options();
    scheduler.run_posted();
    EXPECT_EQ(status(), "Options saved.");
    EXPECT_TRUE(heard("Options saved."));
    EXPECT_TRUE(fs::exists(get_startup_shortcut_path()));
    EXPECT_EQ(ordered_json::parse(read_bytes(target / "settings.json"))["minimize_to_tray_on_exit"],
              true);
    // The hotkeys are registered again as the last step, after the new options have been taken
    // over.
    EXPECT_EQ(calls.back(), "register_hotkeys");

    // Submit current stream with nothing played or selected.
    frame->station_list->SetSelection(wxNOT_FOUND);
    poller = mt::when_shown<OptionsDialog>([&](OptionsDialog& dialog) {
        // Sets the dialog's action directly and closes it with OK, so the window finds the request
        // as one of the dialog's results.
        dialog.action = "submit_current_stream";
        dialog.EndModal(wxID_OK);
    });
    frame->on_options();
    // With no station selected and none played there is nothing to submit, and the user is told so
    // instead.
    EXPECT_EQ(last_said(said), "No station has been selected or played.");
}

}  // namespace
