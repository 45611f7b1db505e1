/*
 * Reads the command line into a plain record of requests, then turns that record into a plan of
 * flags for the start to carry out. Reading and deciding are separate steps: plan_startup looks at
 * nothing but its two arguments, so equal requests and settings give equal plans. When several
 * requests arrive together, the if chain settles which branch runs by its order.
 */
#include "mediacentre/mainwindow/startup_request.h"

#include <algorithm>

namespace quilmo::media {

bool StartupRequest::fast_start() const {
    return play_files_requested || !play_files.empty() || play_folder || audio_file || queue_file ||
           player_only_station();
}

StartupRequest read_startup_request(const Arguments& args) {
    StartupRequest r;
    r.station = get_startup_station(args);
    r.play_files_requested = startup_play_files_requested(args);
    r.play_files = get_startup_play_files(args);
    r.play_folder = get_startup_play_folder(args);
    r.audio_file = get_startup_audio_file(args);
    r.queue_file = get_startup_queue_file(args);
    r.convert_file = get_startup_convert_file(args);
    r.audio_converter = startup_audio_converter_requested(args);
    r.tag_file = get_startup_tag_file(args);
    r.task = get_startup_task(args);
    r.player_only = startup_player_only_requested(args);
    r.force_focus = startup_force_focus_requested(args);
    r.start_minimized_switch =
        std::find(args.begin(), args.end(), "--start-minimized-to-tray") != args.end();
    return r;
}

StartupPlan plan_startup(const StartupRequest& r, bool minimize_to_tray_on_exit) {
    StartupPlan p;
    // Taken from the whole request, not from the branch chosen below. A station without
    // player-only, given together with an audio file, takes the Station branch, yet fast is true
    // because of the file and deferred_load is set.
    const bool fast = r.fast_start();
    // The branches that play something: the player-only value decides whether the
    // main window shows; the lists come later when the window was built for it.
    auto playing = [&](StartupBranch branch, bool player_only) {
        p.branch = branch;
        p.player_only_session = player_only;
        p.show_main_window = !player_only;
        p.focus_retries = true;
        p.deferred_load = fast;
    };
    if (r.station) {
        playing(StartupBranch::Station, r.player_only);
    } else if (r.play_files_requested || !r.play_files.empty()) {
        playing(StartupBranch::PlayFiles, r.player_only);
        p.show_audio_task = !r.player_only;
        p.hide_again = r.player_only;
    } else if (r.play_folder) {
        // The folder call itself hides the main window and marks the session
        // player-only once it finds something playable in the folder.
        playing(StartupBranch::PlayFolder, r.player_only);
        // Must follow playing(), which has just copied r.player_only into this flag.
        p.player_only_session = false;
        p.show_audio_task = !r.player_only;
    } else if (r.audio_file) {
        // An opened file is player-only unless focus is forced; r.player_only has no say here.
        playing(StartupBranch::AudioFile, !r.force_focus);
        p.show_audio_task = r.force_focus;
        p.hide_again = !r.force_focus;
    } else if (r.queue_file) {
        p.branch = StartupBranch::QueueFile;
        p.deferred_load = fast;
    } else if (r.convert_file) {
        p.branch = StartupBranch::ConvertFile;
        p.show_main_window = r.force_focus;
    } else if (r.audio_converter) {
        p.branch = StartupBranch::AudioConverter;
    } else if (r.tag_file) {
        p.branch = StartupBranch::TagFile;
    } else if (r.start_minimized_switch && minimize_to_tray_on_exit) {
        // Without the tray setting the switch falls through to the defaults: plain branch, window
        // shown.
        p.branch = StartupBranch::StartMinimised;
        p.show_main_window = false;
        p.tray_icon = true;
    }
    return p;
}

}  // namespace quilmo::media
