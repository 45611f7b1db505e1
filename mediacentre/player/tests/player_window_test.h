#pragma once
// The base of the player's window tests: a main window with its playback routing
// on a fresh data folder (the maker server pointed nowhere), speech recorded in
// `said`, and afterwards the window closed and its mpv ended.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/statusbr.h>
#include <wx/weakref.h>
#include <nlohmann/json.hpp>

#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/mpv_player.h"
#include "mediacentre/engine/tests/engine_test_support.h"
#include "mediacentre/mainwindow/main_frame.h"
#include "mediacentre/mainwindow/tests/main_window_test_support.h"
#include "mediacentre/player/playback_routing.h"
#include "mediacentre/player/player_frame.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/tests/gui_support.h"

namespace quilmo::media::testing {

class PlayerWindowTest : public ::testing::Test {
  protected:
    /// Points the data paths at a fresh folder `name` holding only the settings.
    void use_data_folder(const std::string& name) {
        shell::testing::print_wx_asserts();
        folder = fresh_folder(name);
        update_data_paths(folder);
        write_bytes(folder / "settings.json", R"({"maker_server_url": "http://127.0.0.1:9"})");
    }
    void TearDown() override {
        close();
        terminate_media_centre_mpv_processes();
    }
    void close() {
        close_for_good(frame);
        routing = nullptr;
    }
    PlaybackRouting& open() {
        frame = new MainFrame(true, speaker, scheduler);
        auto tasks = std::make_unique<PlaybackRouting>(*frame, scheduler);
        routing = tasks.get();
        frame->tasks = std::move(tasks);
        return *routing;
    }

    PlayerFrame& player() { return *routing->player_frame; }
    std::string status() const { return frame->GetStatusBar()->GetStatusText().utf8_string(); }
    bool heard(const std::string& text) const {
        return std::find(said.begin(), said.end(), text) != said.end();
    }
    nlohmann::ordered_json saved_settings() const {
        return nlohmann::ordered_json::parse(read_bytes(folder / "settings.json"));
    }

    std::filesystem::path folder;
    std::vector<std::string> said;
    shell::ManualScheduler scheduler;
    shell::Speaker speaker{
        quiet_speech(), nullptr, {}, std::make_unique<shell::testing::RecordingOutput>(&said)};
    wxWeakRef<MainFrame> frame;
    PlaybackRouting* routing = nullptr;
};

}  // namespace quilmo::media::testing
