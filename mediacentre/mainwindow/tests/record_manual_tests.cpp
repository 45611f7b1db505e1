// Manual recording over a fake recorder and the hand-driven scheduler: the
// watchdog's restarts into part files, the ends that give up, and the stop.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "mediacentre/mainwindow/record_manual.h"
#include "shell/scheduler.h"
#include "shell/tests/heard_log.h"

using quilmo::shell::testing::last_said;

using namespace quilmo;
using namespace quilmo::media;
namespace fs = std::filesystem;
using std::chrono::milliseconds;

namespace {

// The flag is shared with the fixture. Setting it to false from a test plays a recorder that dies
// by itself, and stop() sets the same flag when the recording ends it.
struct FakeProcess : RecorderProcess {
    std::shared_ptr<bool> alive;
    explicit FakeProcess(std::shared_ptr<bool> a) : alive(std::move(a)) {}
    bool running() override { return *alive; }
    void stop() override { *alive = false; }
};

// Every host callback writes into a member of the fixture, so a test reads the outcome from lists
// and flags, and time moves only when it drives the scheduler.
class ManualRecordingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("manual_recording_" +
                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        // The "missing" folder is not created, so a start with these settings has to fall back.
        // Tests that want their own folder overwrite the setting before start().
        settings = UserData{{"recording_folder", (folder / "missing").string()},
                            {"recording_format", "WAV"}};
        ManualRecordingHost host;
        // A refused start throws before anything is added to started, so that list holds just the
        // parts whose recorder ran. Each start also makes a new flag, which means *alive refers to
        // the newest recorder.
        host.start_recorder = [this](const Station&, const fs::path& path, const std::string&) {
            if (refuse)
                throw std::runtime_error("FFmpeg was not found, so recording cannot start.");
            std::ofstream(path).flush();
            started.push_back(path);
            alive = std::make_shared<bool>(true);
            return std::unique_ptr<RecorderProcess>(std::make_unique<FakeProcess>(alive));
        };
        // Paths are appended, not replaced, so comparing finalised with started also catches a
        // part finalised twice or out of order.
        host.finalise = [this](const std::vector<fs::path>& paths, const std::string&) {
            finalised.insert(finalised.end(), paths.begin(), paths.end());
        };
        // The clock stands still, which makes file names predictable and gives two recordings in
        // one test the same base name.
        host.now = [] { return *parse_local_date_time("2026-05-04T21:07:09"); };
        host.status = [this](const std::string& s) { statuses.push_back(s); };
        host.speak = [this](const std::string& s) { spoken.push_back(s); };
        host.error = [this](const std::string& s) { errors.push_back(s); };
        host.enable_stop = [this](bool on) { stop_enabled = on; };
        host.save = [this] { ++saves; };
        recording = std::make_unique<ManualRecording>(settings, scheduler, host);
    }
    void TearDown() override {
        recording.reset();
        fs::remove_all(folder);
    }
    // Adds five bytes to the newest part, which the next file check sees as growth. It needs a
    // recorder started before it, since back() has no meaning on an empty list.
    void grow() { std::ofstream(started.back(), std::ios::app) << "audio"; }

    fs::path folder;
    UserData settings;
    shell::ManualScheduler scheduler;
    std::shared_ptr<bool> alive;
    std::vector<fs::path> started, finalised;
    std::vector<std::string> statuses, spoken, errors;
    bool stop_enabled = false, refuse = false;
    int saves = 0;
    // Declared last, so it would be destroyed before the settings, scheduler and lists that its
    // callbacks use. TearDown resets it earlier still, before the folder goes.
    std::unique_ptr<ManualRecording> recording;
    Station station{"Jazz: FM", "Jazz", "http://127.0.0.1:9/jazz", "Quilmo"};
};

// Checks come at 15 s and then every 30 s. Growth is seen at 15 s, the checks at 45, 75 and 105 s
// find none, and the one at 135 s restarts.
TEST_F(ManualRecordingTest, StallRestartsIntoPartTwoAndTheStopFinalisesBoth) {
    recording->start(station);
    ASSERT_EQ(started.size(), 1u);
    // A missing folder falls back, and the fallback is stored.
    EXPECT_NE(started[0].parent_path(), folder / "missing");
    // Characters unfit for a file name are replaced: the colon in the station name becomes "_",
    // and 21:07:09 becomes 21-07-09.
    EXPECT_EQ(started[0].filename(), "Jazz_ FM 2026-05-04 21-07-09.wav");
    EXPECT_EQ(settings["recording_folder"], started[0].parent_path().string());
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(stop_enabled);
    EXPECT_EQ(last_said(spoken), "Recording started.");
    // The fallback folder may lie outside the test's own folder, which is all that TearDown
    // removes, so this file is deleted here.
    fs::remove(started[0]);
    settings["recording_folder"] = folder.string();
    recording->stop_recording(false);
    // Cleared after the stop, because the stop itself can add to finalised.
    started.clear();
    finalised.clear();

    recording->start(station);
    EXPECT_EQ(started[0], folder / "Jazz_ FM 2026-05-04 21-07-09.wav");
    grow();
    scheduler.advance(milliseconds(15000));  // first file check: growing
    EXPECT_EQ(started.size(), 1u);
    scheduler.advance(milliseconds(3 * 30000));  // three checks without growth
    EXPECT_EQ(started.size(), 1u);
    scheduler.advance(milliseconds(30000));  // the fourth restarts
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[1], folder / "Jazz_ FM 2026-05-04 21-07-09 part 2.wav");
    EXPECT_EQ(last_said(spoken), "Recording stream appears to have stopped. Trying again.");
    EXPECT_TRUE(finalised.empty());  // parts are finalised at the stop
    grow();
    recording->stop_recording();
    EXPECT_EQ(finalised, started);
    EXPECT_EQ(statuses.back(),
              "Recording saved in 2 parts. First file: " + started[0].string() + ".");
    EXPECT_EQ(last_said(spoken), "Recording saved.");
    EXPECT_FALSE(stop_enabled);
    EXPECT_TRUE(scheduler.pending_delays().empty());
    recording->stop_recording();
    EXPECT_EQ(last_said(spoken), "No recording is running.");
}

TEST_F(ManualRecordingTest, EndsThatGiveUpAreReportedAndFinaliseTheirParts) {
    settings["recording_folder"] = folder.string();
    // Exits at once and cannot be started again.
    recording->start(station);
    *alive = false;
    refuse = true;
    // This reaches the start check, 1.5 s after the start. A recorder dead by then gets the
    // message about the format, unlike one that uses up its restarts below.
    scheduler.advance(milliseconds(1500));
    EXPECT_EQ(errors.back(),
              "Recording stopped unexpectedly. FFmpeg may not have been able to convert this "
              "stream to the selected recording format.");
    EXPECT_FALSE(stop_enabled);
    EXPECT_EQ(finalised, started);
    EXPECT_TRUE(scheduler.pending_delays().empty());

    // Exits again and again until the restarts are used up.
    refuse = false;
    started.clear();
    finalised.clear();
    recording->start(station);
    // Six deaths against six starts: the first five each bring a new part, 2 to 6, and the sixth
    // finds no restart left. The extra firing in the first round meets a living part 2, so it
    // starts nothing.
    for (int i = 0; i < 6; ++i) {
        *alive = false;
        scheduler.fire_next();
        if (i == 0) scheduler.fire_next();  // the start check restarted; the next is the file check
    }
    EXPECT_EQ(started.size(), 6u);
    // The first recording's name is taken, so this one is " 2".
    EXPECT_EQ(started.back().filename(), "Jazz_ FM 2026-05-04 21-07-09 2 part 6.wav");
    EXPECT_EQ(errors.back(), "Recording stopped unexpectedly and could not be restarted.");
    EXPECT_EQ(finalised, started);
    EXPECT_FALSE(stop_enabled);
    EXPECT_FALSE(recording->is_recording());

    // Here the very first start is refused. The exception does not leave start(): its text is
    // joined to the error, and no check is left waiting.
    refuse = true;
    recording->start(station);
    EXPECT_EQ(errors.back(),
              "Could not start recording. FFmpeg was not found, so recording cannot start.");
    EXPECT_TRUE(scheduler.pending_delays().empty());
}

TEST_F(ManualRecordingTest, StopEndsARecordingWhoseRecorderDiedSinceTheLastCheck) {
    settings["recording_folder"] = folder.string();
    recording->start(station);
    grow();
    *alive = false;
    recording->stop_recording();
    EXPECT_EQ(last_said(spoken), "Recording saved.");
    EXPECT_EQ(statuses.back(), "Recording saved to " + started[0].string() + ".");
    EXPECT_EQ(finalised, started);
    EXPECT_FALSE(stop_enabled);
    // Nothing is left to restart it.
    EXPECT_TRUE(scheduler.pending_delays().empty());
    // Two minutes would cover the start check and several file checks, so a timer that survived
    // the stop would show up as a second part.
    scheduler.advance(milliseconds(120000));
    EXPECT_EQ(started.size(), 1u);
}

TEST_F(ManualRecordingTest, AStallWhoseRestartCannotStartARecorderEndsWithTheError) {
    settings["recording_folder"] = folder.string();
    recording->start(station);
    grow();
    scheduler.advance(milliseconds(15000));
    // Refused only after the first part has started and grown. The recorder is still alive this
    // time, so it is the fourth check without growth, not an exit, that tries the restart and
    // fails.
    refuse = true;
    scheduler.advance(milliseconds(4 * 30000));
    EXPECT_EQ(errors.back(), "Recording stopped unexpectedly and could not be restarted.");
    EXPECT_FALSE(stop_enabled);
    EXPECT_FALSE(recording->is_recording());
    EXPECT_EQ(finalised, started);
    EXPECT_TRUE(scheduler.pending_delays().empty());
}

}  // namespace
