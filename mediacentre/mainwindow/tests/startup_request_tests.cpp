// Which branch a start takes and what it sets, for command lines that combine
// the switches: the first branch in the fixed order wins.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "mediacentre/mainwindow/startup_request.h"

namespace fs = std::filesystem;
using namespace quilmo::media;

namespace {

class StartupTable : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("quilmo-startup-" + std::to_string(::getpid()));
        fs::create_directories(dir / "book");
        for (const char* name : {"song.mp3", "book/one.mp3"}) std::ofstream(dir / name) << "x";
    }
    void TearDown() override { fs::remove_all(dir); }

    // "{dir}" in an argument stands for the fixture folder.
    Arguments args(std::vector<std::string> list) const {
        for (std::string& a : list)
            if (auto at = a.find("{dir}"); at != std::string::npos) a.replace(at, 5, dir.string());
        return list;
    }
    fs::path dir;
};

struct Row {
    std::vector<std::string> argv;
    bool tray_setting;
    StartupBranch branch;
    bool player_only, shown, audio_task, retries, hide_again, deferred, tray;
};

TEST_F(StartupTable, FirstMatchingBranchDecidesWindowAndCalls) {
    using B = StartupBranch;
    const std::string url = "http://radio.example/a";
    const std::vector<Row> rows = {
        // A station alone plays in the player only, built for fast start.
        {{"--play-url", url}, false, B::Station, true, false, false, true, false, true, false},
        // The station wins over an open file; the main window shows; lists load later.
        {{"--play-url", url, "--open-file", "{dir}/song.mp3", "--show-main-window"},
         false,
         B::Station,
         false,
         true,
         false,
         true,
         false,
         true,
         false},
        // A shown station with nothing else is built the slow way: nothing to load later.
        {{"--play-url", url, "--full"},
         false,
         B::Station,
         false,
         true,
         false,
         true,
         false,
         false,
         false},
        {{"--play-files", "{dir}/song.mp3"},
         false,
         B::PlayFiles,
         true,
         false,
         false,
         true,
         true,
         true,
         false},
        {{"--play-files", "{dir}/song.mp3", "--full-mode"},
         false,
         B::PlayFiles,
         false,
         true,
         true,
         true,
         false,
         true,
         false},
        // The folder call marks the session itself once it finds something to play.
        {{"--play-folder", "{dir}/book"},
         false,
         B::PlayFolder,
         false,
         false,
         false,
         true,
         false,
         true,
         false},
        {{"--open-file", "{dir}/song.mp3"},
         false,
         B::AudioFile,
         true,
         false,
         false,
         true,
         true,
         true,
         false},
        {{"--open-file", "{dir}/song.mp3", "--show-main-window"},
         false,
         B::AudioFile,
         false,
         true,
         true,
         true,
         false,
         true,
         false},
        {{"--queue-file", "{dir}/song.mp3", "--convert-file", "{dir}/song.mp3"},
         false,
         B::QueueFile,
         false,
         true,
         false,
         false,
         false,
         true,
         false},
        // Converting without a window to show keeps the main window hidden.
        {{"--convert-file", "{dir}/song.mp3"},
         false,
         B::ConvertFile,
         false,
         false,
         false,
         false,
         false,
         false,
         false},
        {{"--convert-file", "{dir}/song.mp3", "--show-main-window"},
         false,
         B::ConvertFile,
         false,
         true,
         false,
         false,
         false,
         false,
         false},
        {{"--audio-converter", "--edit-tags", "{dir}/song.mp3"},
         false,
         B::AudioConverter,
         false,
         true,
         false,
         false,
         false,
         false,
         false},
        {{"--edit-tags", "{dir}/song.mp3", "--start-minimized-to-tray"},
         true,
         B::TagFile,
         false,
         true,
         false,
         false,
         false,
         false,
         false},
        {{"--start-minimized-to-tray", "--podcasts"},
         true,
         B::StartMinimised,
         false,
         false,
         false,
         false,
         false,
         false,
         true},
        // Without the tray setting the switch is an ordinary start.
        {{"--start-minimized-to-tray"},
         false,
         B::Plain,
         false,
         true,
         false,
         false,
         false,
         false,
         false},
        // A missing file is no request: the next branches are tried.
        {{"--open-file", "{dir}/missing.mp3", "--task", "podcasts"},
         false,
         B::Plain,
         false,
         true,
         false,
         false,
         false,
         false,
         false},
    };
    for (const Row& row : rows) {
        const StartupRequest request = read_startup_request(args(row.argv));
        const StartupPlan plan = plan_startup(request, row.tray_setting);
        std::string line;
        for (const auto& a : row.argv) line += a + " ";
        SCOPED_TRACE(line);
        EXPECT_EQ(plan.branch, row.branch);
        EXPECT_EQ(plan.player_only_session, row.player_only);
        EXPECT_EQ(plan.show_main_window, row.shown);
        EXPECT_EQ(plan.show_audio_task, row.audio_task);
        EXPECT_EQ(plan.focus_retries, row.retries);
        EXPECT_EQ(plan.hide_again, row.hide_again);
        EXPECT_EQ(plan.deferred_load, row.deferred);
        EXPECT_EQ(plan.tray_icon, row.tray);
    }
}

TEST_F(StartupTable, FastStartLooksAtEverySwitchNotOnlyTheWinningOne) {
    // The station branch wins, but the open file makes the window build with empty lists.
    EXPECT_TRUE(read_startup_request(args({"--play-url", "http://radio.example/a", "--full",
                                           "--open-file", "{dir}/song.mp3"}))
                    .fast_start());
    EXPECT_FALSE(read_startup_request(args({"--convert-file", "{dir}/song.mp3"})).fast_start());
    EXPECT_EQ(read_startup_request(args({"--task", "podcasts"})).task, "Podcasts");
}

}  // namespace
