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
    std::string flags;  // the plan's flags that are set, in a fixed order
};

std::string flags_of(const StartupPlan& p) {
    std::string out;
    const std::pair<bool, const char*> all[] = {{p.player_only_session, "player-only"},
                                                {p.show_main_window, "shown"},
                                                {p.show_audio_task, "audio-task"},
                                                {p.focus_retries, "retries"},
                                                {p.hide_again, "hide-again"},
                                                {p.deferred_load, "deferred"},
                                                {p.tray_icon, "tray"}};
    for (const auto& [set, name] : all)
        if (set) out += (out.empty() ? "" : " ") + std::string(name);
    return out;
}

TEST_F(StartupTable, FirstMatchingBranchDecidesWindowAndCalls) {
    using B = StartupBranch;
    const std::string url = "http://radio.example/a";
    const std::string song = "{dir}/song.mp3";
    const std::vector<Row> rows = {
        // A station alone plays in the player only, built for fast start.
        {{"--play-url", url}, false, B::Station, "player-only retries deferred"},
        // The station wins over an open file; the main window shows; lists load later.
        {{"--play-url", url, "--open-file", song, "--show-main-window"},
         false,
         B::Station,
         "shown retries deferred"},
        // A shown station with nothing else is built the slow way: nothing to load later.
        {{"--play-url", url, "--full"}, false, B::Station, "shown retries"},
        {{"--play-files", song}, false, B::PlayFiles, "player-only retries hide-again deferred"},
        {{"--play-files", song, "--full-mode"},
         false,
         B::PlayFiles,
         "shown audio-task retries deferred"},
        // The folder call marks the session itself once it finds something to play.
        {{"--play-folder", "{dir}/book"}, false, B::PlayFolder, "retries deferred"},
        {{"--open-file", song}, false, B::AudioFile, "player-only retries hide-again deferred"},
        {{"--open-file", song, "--show-main-window"},
         false,
         B::AudioFile,
         "shown audio-task retries deferred"},
        {{"--queue-file", song, "--convert-file", song}, false, B::QueueFile, "shown deferred"},
        // Converting without a window to show keeps the main window hidden.
        {{"--convert-file", song}, false, B::ConvertFile, ""},
        {{"--convert-file", song, "--show-main-window"}, false, B::ConvertFile, "shown"},
        {{"--audio-converter", "--edit-tags", song}, false, B::AudioConverter, "shown"},
        {{"--edit-tags", song, "--start-minimized-to-tray"}, true, B::TagFile, "shown"},
        {{"--start-minimized-to-tray", "--podcasts"}, true, B::StartMinimised, "tray"},
        // Without the tray setting the switch is an ordinary start.
        {{"--start-minimized-to-tray"}, false, B::Plain, "shown"},
        // A missing file is no request: the next branches are tried.
        {{"--open-file", "{dir}/missing.mp3", "--task", "podcasts"}, false, B::Plain, "shown"},
    };
    for (const Row& row : rows) {
        std::string line;
        for (const auto& a : row.argv) line += a + " ";
        SCOPED_TRACE(line);
        const StartupPlan plan =
            plan_startup(read_startup_request(args(row.argv)), row.tray_setting);
        EXPECT_EQ(plan.branch, row.branch);
        EXPECT_EQ(flags_of(plan), row.flags);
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
