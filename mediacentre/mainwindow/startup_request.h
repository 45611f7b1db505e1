// What a start asks for, read once from the command line before the main window
// exists, and which one thing the start does with it: the first branch that
// applies, in a fixed order (station, play files, play folder, open file, queue
// file, convert, audio converter, edit tags, start minimised, plain start).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mediacentre/engine/command_line.h"
#include "mediacentre/engine/media_records.h"

namespace quilmo::media {

struct StartupRequest {
    std::optional<Station> station{};
    bool play_files_requested = false;
    std::vector<std::string> play_files{};
    std::optional<std::string> play_folder{};
    std::optional<std::string> audio_file{};
    std::optional<std::string> queue_file{};
    std::optional<std::string> convert_file{};
    bool audio_converter = false;
    std::optional<std::string> tag_file{};
    std::optional<std::string> task{};
    bool player_only = false;
    bool force_focus = false;
    /// --start-minimized-to-tray was given; it counts only with the tray setting on.
    bool start_minimized_switch = false;

    bool player_only_station() const { return station && player_only; }
    /// The main window is built with empty lists and loads them later.
    bool fast_start() const;
};

StartupRequest read_startup_request(const Arguments& args = startup_arguments());

enum class StartupBranch {
    Station,
    PlayFiles,
    PlayFolder,
    AudioFile,
    QueueFile,
    ConvertFile,
    AudioConverter,
    TagFile,
    StartMinimised,
    Plain,
};

/// What the start does: the branch and the flags it sets.
struct StartupPlan {
    StartupBranch branch = StartupBranch::Plain;
    /// This run is a player-only session (set before the branch's call runs).
    bool player_only_session = false;
    bool show_main_window = true;
    /// Post show_task "Audio and Playlists" before the branch's call.
    bool show_audio_task = false;
    /// Focus the player window now and again after 200, 600 and 1200 ms.
    bool focus_retries = false;
    /// Hide the main window again 200 ms after the start.
    bool hide_again = false;
    /// Load the lists 750 ms after the start.
    bool deferred_load = false;
    /// Create the tray icon at once.
    bool tray_icon = false;
    bool operator==(const StartupPlan&) const = default;
};

/// The first branch whose condition holds. `minimize_to_tray_on_exit` is the setting
/// that makes --start-minimized-to-tray count.
StartupPlan plan_startup(const StartupRequest& request, bool minimize_to_tray_on_exit);

}  // namespace quilmo::media
