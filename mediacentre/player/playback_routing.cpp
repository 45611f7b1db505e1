/*
 * Carries each request to play something from the main window to the player window or an outside
 * program, and answers what the player asks of the main window. Stations go through play_station,
 * which picks the player by the user's setting; local files go through play_audio_file, which can
 * bypass that setting. When an item ends, on_player_finished takes the next file from
 * playback_queue and, once that is empty, moves on in playlist_queue. current_station records what
 * was last started, and late answers are checked against it. The player window is made on first
 * need, so player_frame may be null.
 */
#include "mediacentre/player/playback_routing.h"

#include <filesystem>

#include <quilmo/platform/processes.h>
#include <wx/listbox.h>

#include "base/json.h"
#include "base/text.h"
#include "mediacentre/engine/command_line.h"
#include "mediacentre/engine/explorer_integration.h"
#include "mediacentre/engine/media_folders.h"
#include "mediacentre/engine/station_search.h"
#include "mediacentre/mainwindow/main_frame.h"
#include "mediacentre/mainwindow/podcast_episodes_task.h"
#include "mediacentre/mainwindow/radio_task.h"
#include "mediacentre/player/item_levels.h"
#include "mediacentre/player/player_frame.h"
#include "mediacentre/player/routing_rules.h"
#include "shell/background_task.h"
#include "shell/diagnostics.h"
#include "shell/scheduler.h"
#include "shell/speech.h"

namespace quilmo::media {

namespace fs = std::filesystem;

// The base class receives callbacks that refer to the frame, so the frame must outlive this
// object. alive_ is only a token: delayed calls hold a weak pointer to it and its value is not
// used.
PlaybackRouting::PlaybackRouting(MainFrame& frame, shell::Scheduler& scheduler)
    : PendingMainWindowTasks([&frame](const std::string& m) { frame.show_error(m); },
                             [&frame] { frame.exit_from_tray(); }),
      frame_(frame),
      scheduler_(scheduler),
      alive_(std::make_shared<int>(0)) {
    // A start that plays a file lets mpv start up while the windows are built.
    if (!frame.fast_start_audio) return;
    try {
        // The volume ceiling is handed over here, so the early player already knows whether the
        // boost to 200 is allowed. If creation throws, warm_backend_ stays empty and the player
        // window simply gets no ready-made player.
        warm_backend_ =
            std::make_unique<LibVLCPlayer>(clamp_vlc_network_caching(frame.user_data.value(
                                               "vlc_network_caching_ms", nlohmann::ordered_json())),
                                           media::max_volume(frame.user_data), false);
    } catch (const std::exception& error) {
        // The start road reports the failure when it makes its own.
        shell::write_diagnostic(std::string("Early MPV start failed. ") + error.what());
    }
}

PlaybackRouting::~PlaybackRouting() {
    // The token goes first, so that a focus or close call still waiting in the scheduler finds it
    // expired and does not touch this object.
    alive_.reset();
    // The readers' answers use this object, so they are cancelled before it goes.
    for (auto& reader : title_readers_) reader->cancel();
    if (player_frame) player_frame->Destroy();
}

std::unique_ptr<MainWindowTasks> make_playback_routing(MainFrame& frame,
                                                       shell::Scheduler& scheduler) {
    return std::make_unique<PlaybackRouting>(frame, scheduler);
}

PlayerFrame& PlaybackRouting::ensure_player_frame() {
    if (!player_frame) {
        player_frame = new PlayerFrame(*this, frame_.speaker, scheduler_);
        // The move empties warm_backend_, so only the first window gets the early player; one made
        // after destroy_player starts without it.
        player_frame->player = std::move(warm_backend_);
    }
    return *player_frame;
}

void PlaybackRouting::play_playlist_file(const std::string&, bool) {
    frame_.show_error(PLAYBACK_NOT_AVAILABLE);
}

void PlaybackRouting::end_folder_book() {
    // The key and the view flag are cleared together, so the main window does not show a folder
    // view for a book that is no longer playing.
    active_folder_playback_key.reset();
    frame_.folder_playback_view_active = false;
}

// ---- routing ----

bool PlaybackRouting::play_station(const Station& requested, bool take_focus) {
    Station station = station_with_resolved_audio_title(requested);
    // A local file may be a section of the folder book being played, so only other sources end the
    // book.
    if (station.source != "Audio File") end_folder_book();
    if (station.source == "Shoutcast") {
        try {
            const std::string url = resolve_playlist_stream_url(station.stream_url);
            // The resolved address goes into the copy, so what is remembered and played below is
            // the stream itself. A failure returns before current_station is replaced.
            if (url != station.stream_url) station.stream_url = url;
        } catch (const std::exception& error) {
            frame_.show_error(std::string("Could not resolve the Shoutcast stream. ") +
                              error.what());
            return false;
        }
    }
    const bool radio = media_kind(station) == MediaKind::Radio;
    // Set before any player is started, so that code the player calls back into already sees the
    // new item.
    current_station = station;
    if (radio) {
        // The last radio station is kept apart from current_station, so playing a file or podcast
        // afterwards does not overwrite it.
        current_radio_station = station;
        frame_.radio->record_recent_radio_station(station);
    }
    const bool suppress = suppress_next_start_message;
    // The flag counts for one start only. It is cleared even for a local file, which is not
    // announced by speech anyway, so it cannot silence a later station.
    suppress_next_start_message = false;
    const bool file = station.source == "Audio File";
    const std::string message = (file ? "Playing " : "Connecting to ") + station.name + ".";
    set_status_text(message);
    if (!file && !suppress) frame_.speaker.say(message);

    const std::string player = base::json_string(frame_.user_data, "player", INTERNAL_PLAYER);
    switch (route_for_player(player)) {
        case PlayerRoute::Internal:
            // "Playing" replaces "Connecting to" in the status bar only after the player has
            // accepted the item.
            if (!ensure_player_frame().play_station(station, take_focus)) return false;
            set_status_text("Playing " + station.name + ".");
            return true;
        case PlayerRoute::External:
            launch_external_player(player_command_word(player), station.stream_url, player);
            return true;
        case PlayerRoute::Unavailable:
            break;
    }
    frame_.show_error(player + " is not available yet.");
    return false;
}

void PlaybackRouting::launch_external_player(const std::string& executable,
                                             const std::string& stream_url,
                                             const std::string& player_name) {
    // The internal player is stopped first, so that two programs do not sound at once; it is done
    // silently because the user asked for a start, not a stop.
    stop_player(true);
    const auto argv = external_player_argv(player_name, stream_url);
    // No argument list means the address was refused, and nothing is launched.
    if (!argv) {
        shell::write_diagnostic("Refused an outside player address: " + stream_url, true);
        frame_.show_error(external_player_failure_text(player_name, PROGRAM_NOT_FOUND_RESULT));
        return;
    }
    std::vector<std::string> command = *argv;
    // Only the program word is replaced; the arguments stay as external_player_argv built them, as
    // separate strings with no command line joined here.
    command.front() = executable;
    try {
        platform::ChildProcess child(command);
        child.detach();
    } catch (const std::exception& error) {
        shell::write_diagnostic(std::string("Outside player failed. ") + error.what(), true);
        frame_.show_error(external_player_failure_text(player_name, PROGRAM_NOT_FOUND_RESULT));
        return;
    }
    set_status_text("Opened stream in " + player_name + ".");
}

void PlaybackRouting::play_audio_file(const std::string& path, bool clear_playlist,
                                      bool force_quilmo, bool take_focus, bool defer_metadata) {
    play_audio_file(path, clear_playlist, force_quilmo, take_focus, defer_metadata, std::nullopt,
                    std::nullopt);
}

// The full form of the call above. start_ms_override reaches the player only with force_quilmo,
// and display_title takes the place of any title read from the file.
void PlaybackRouting::play_audio_file(const std::string& path, bool clear_playlist,
                                      bool force_quilmo, bool take_focus, bool defer_metadata,
                                      std::optional<long long> start_ms_override,
                                      std::optional<std::string> display_title) {
    if (is_playlist_file(path)) {
        play_playlist_file(path, take_focus);
        return;
    }
    // A file chosen on its own replaces the playlist and the folder book. Callers that step
    // through a queue pass false, or they would wipe the list they are walking through.
    if (clear_playlist) {
        playlist_queue.clear();
        playlist_queue_index = -1;
        end_folder_book();
    }
    std::error_code error;
    if (!fs::exists(fs::path(path), error)) {
        // A book's section is named by its heading, the missing file by its name.
        if (display_title && !base::trim(*display_title).empty())
            frame_.show_error("The audio of " + base::trim(*display_title) + " is missing: " +
                              fs::path(path).filename().string() + " was not found.");
        else
            frame_.show_error("Audio file not found: " + path);
        return;
    }
    // The stem is the name shown while a deferred title is still being read: "/music/01
    // Intro.flac" starts as "01 Intro". It also stands in when the title turns out empty.
    const std::string stem = fs::path(path).stem().string();
    std::string title;
    if (display_title)
        title = base::trim(*display_title);
    else if (defer_metadata)
        title = stem;
    else
        title = windows_shell_media_title(path);
    Station station;
    station.name = !title.empty() ? title : !stem.empty() ? stem : "Audio file";
    station.category = "Audio File";
    station.stream_url = path;
    station.source = "Audio File";
    // A title given by the caller or read just now is final; only a deferred one is marked as
    // still to be resolved.
    station.title_resolved = display_title.has_value() || !defer_metadata;
    if (!force_quilmo) {
        play_station(station, take_focus);
        return;
    }
    // The forced road skips play_station and with it the player setting, so it must set
    // current_station itself. The title reader started below needs that, since its answer is
    // matched against current_station.
    current_station = station;
    if (!ensure_player_frame().play_station(station, take_focus, start_ms_override)) return;
    set_status_text("Playing " + station.name + ".");
    // Reading starts only after the player has accepted the file, so a slow title lookup does not
    // hold up the sound.
    if (defer_metadata && !display_title) resolve_audio_title_in_background(path);
}

// Appends the playable files in the given order and returns how many were taken; it does not start
// playback. Missing or unsuitable paths are skipped without a message of their own, so two good
// paths out of three give "2 files queued.".
int PlaybackRouting::queue_files(const std::vector<std::string>& paths, bool speak) {
    int added = 0;
    for (const auto& path : paths) {
        std::error_code error;
        if (fs::exists(fs::path(path), error) && is_playable_media_file(path)) {
            playback_queue.push_back(path);
            ++added;
        }
    }
    if (added > 0) {
        const std::string message =
            std::to_string(added) + (added == 1 ? " file queued." : " files queued.");
        set_status_text(message);
        if (speak) frame_.speaker.say(message);
    } else if (speak) {
        frame_.speaker.say("No playable files queued.");
    }
    return added;
}

void PlaybackRouting::queue_file(const std::string& path, bool speak, bool take_focus) {
    queue_file_result(path, speak, take_focus);
}

// Queues the file behind one that is loaded, or plays it at once when nothing is loaded. The
// immediate start also clears the playlist. False means the file is missing or not playable.
bool PlaybackRouting::queue_file_result(const std::string& path, bool speak, bool take_focus) {
    std::error_code error;
    if (!fs::exists(fs::path(path), error) || !is_playable_media_file(path)) {
        if (speak) frame_.speaker.say("No playable file queued.");
        return false;
    }
    if (player_frame && player_frame->loaded) {
        playback_queue.push_back(path);
        set_status_text("Queued " + fs::path(path).filename().string() + ".");
        if (speak) frame_.speaker.say("File queued.");
        return true;
    }
    play_audio_file(path, true, true, take_focus, true);
    return true;
}

void PlaybackRouting::play_queued_file_now(const std::string& path) {
    // The playlist is kept, so it can go on from its current entry once this file ends.
    play_audio_file(path, false, true, true, true);
}

void PlaybackRouting::resolve_audio_title_in_background(const std::string& audio_path) {
    auto reader = std::make_unique<shell::BackgroundTask>(scheduler_,
                                                          shell::BackgroundTask::OnCancel::Abandon);
    shell::BackgroundTask* task = reader.get();
    // The list owns the running reader, which lets the destructor cancel it; the raw pointer only
    // serves to find it again.
    title_readers_.push_back(std::move(reader));
    task->run(
        [audio_path](const shell::TaskContext&) { return windows_shell_media_title(audio_path); },
        [this, audio_path, task](std::string title) {
            // A reader is dropped once it has answered, so a long session keeps none.
            std::erase_if(title_readers_, [task](const auto& held) { return held.get() == task; });
            if (!title.empty()) apply_resolved_audio_title(audio_path, title);
        });
}

// Takes a title that arrives late. If file B was started while A's title was being read, A's
// address no longer matches and the title is dropped.
void PlaybackRouting::apply_resolved_audio_title(const std::string& stream_url,
                                                 const std::string& title) {
    if (title.empty() || !current_station || current_station->stream_url != stream_url ||
        current_station->name == title)
        return;
    current_station->name = title;
    current_station->title_resolved = true;
    // The player window holds its own copy of the station, so it is compared separately and then
    // brought into line along with its title.
    if (player_frame && player_frame->station && player_frame->station->stream_url == stream_url) {
        player_frame->station = *current_station;
        player_frame->last_window_title = title;
        player_frame->set_player_title(title);
        if (player_frame->player && player_frame->player->current_is_file)
            player_frame->player->current_file_shell_title = title;
    }
}

void PlaybackRouting::on_stop() { stop_player(false); }

void PlaybackRouting::stop_player(bool silent) {
    // A hidden player window counts as not playing: it is left alone, and the user is told so
    // unless the call is silent.
    if (player_frame && player_frame->IsShown()) {
        player_frame->on_stop();
        if (!silent) set_status_text("Playback stopped.");
    } else if (!silent) {
        frame_.speaker.say("No VLC playback started by this app is running.");
    }
}

// ---- the player window, as the main window sees it ----

void PlaybackRouting::schedule_player_focus_for_external_launch() {
    shell::diagnostics().write_timing("external player focus scheduled");
    auto focus = [this, alive = std::weak_ptr<int>(alive_)] {
        if (alive.expired()) return;
        if (player_frame)
            player_frame->focus_player_window();
        else
            shell::diagnostics().write_timing("player focus skipped; player frame not created yet");
    };
    scheduler_.post(focus);
    // The window may not exist yet, or another program may take the focus back, so the attempt is
    // repeated after 200, 600 and 1200 milliseconds. Each attempt checks the token before using
    // this object.
    for (int delay : {200, 600, 1200}) scheduler_.call_later(shell::Milliseconds(delay), focus);
}

bool PlaybackRouting::player_shown() const { return player_frame && player_frame->IsShown(); }

bool PlaybackRouting::player_has_loaded() const { return player_frame && player_frame->loaded; }

void PlaybackRouting::hide_player() {
    if (player_frame) player_frame->Hide();
}

void PlaybackRouting::focus_player_window() {
    if (player_frame)
        player_frame->focus_player_window();
    else
        frame_.restore_from_tray();
}

void PlaybackRouting::destroy_player() {
    if (!player_frame) return;
    // The player is shut down before its window is destroyed. The pointer is then cleared, because
    // the null tests here rely on it and ensure_player_frame makes a new window only when it is
    // null.
    player_frame->destroy_player();
    player_frame->Destroy();
    player_frame = nullptr;
}

// ---- what the player asks of the main window ----

wxWindow* PlaybackRouting::main_window() { return &frame_; }
UserData& PlaybackRouting::user_data() { return frame_.user_data; }

void PlaybackRouting::save_settings() { try_save_settings(); }

bool PlaybackRouting::try_save_settings() { return frame_.save_settings(); }

void PlaybackRouting::open_recent_stations() {
    if (frame_.radio) frame_.radio->on_recent_stations();
}

void PlaybackRouting::open_song_history() {
    if (frame_.radio) frame_.radio->on_song_history();
}

void PlaybackRouting::set_status_text(const std::string& text) {
    frame_.SetStatusText(wxString::FromUTF8(text));
}

bool PlaybackRouting::is_player_only_session() const { return frame_.is_player_only_session(); }
bool PlaybackRouting::is_force_closing() const { return frame_.force_close; }

void PlaybackRouting::close_program() {
    // Set before the close is posted, so is_force_closing already answers true in between. Posting
    // lets the calling window finish its own handler before the main window goes.
    frame_.force_close = true;
    scheduler_.post([this, alive = std::weak_ptr<int>(alive_)] {
        if (!alive.expired()) frame_.Close(true);
    });
}

void PlaybackRouting::hide_to_tray() { frame_.hide_to_tray(); }

void PlaybackRouting::focus_after_player_close(const Station& station) {
    // The focus goes back to the list the item came from, so the next item is one key away.
    if (station.source == "Podcast") {
        // For a podcast the main window is brought back even when hidden or minimised; for other
        // items it is raised only if already shown.
        if (!frame_.IsShown()) frame_.Show();
        if (frame_.IsIconized()) frame_.Iconize(false);
        frame_.Raise();
        frame_.show_task("Podcasts");
        // With no episodes on view the focus goes to the list of podcasts instead of an empty
        // list.
        wxWindow* list = frame_.visible_episodes.empty()
                             ? static_cast<wxWindow*>(frame_.podcast_list)
                             : frame_.episode_list;
        if (list) list->SetFocus();
        return;
    }
    if (frame_.IsShown()) frame_.Raise();
    if (station.source == "Audio File") {
        // Read before the task is switched, so that nothing show_task does to the view can change
        // the choice.
        const bool folder_view = frame_.folder_playback_view_active && folder_being_played();
        frame_.show_task("Audio and Playlists");
        if (folder_view)
            show_folder_playback_view_focused();
        else if (frame_.track_list)
            frame_.track_list->SetFocus();
        return;
    }
    frame_.show_task("Radio");
    if (frame_.station_list) frame_.station_list->SetFocus();
}

std::optional<std::string> PlaybackRouting::podcast_cache_source_url(
    const std::string& path_key) const {
    // The match is exact, so path_key must have the form resolved_path_key gives. No result means
    // no source address is known for that file.
    const auto found = frame_.podcast_cache_source_urls.find(path_key);
    if (found == frame_.podcast_cache_source_urls.end()) return std::nullopt;
    return found->second;
}

void PlaybackRouting::update_podcast_progress_display(const std::string& audio_url,
                                                      long long percent) {
    if (frame_.episodes) frame_.episodes->update_podcast_progress_display(audio_url, percent);
}

bool PlaybackRouting::has_active_playlist() const {
    // An index of -1 stands for no playlist. The size is cast to int because comparing -1 with an
    // unsigned size would make it a huge number.
    return playlist_queue_index >= 0 &&
           playlist_queue_index < static_cast<int>(playlist_queue.size());
}

void PlaybackRouting::play_playlist_entry(int index, bool take_focus) {
    // Stepping before the first or past the last entry does nothing and leaves the index alone, so
    // the list does not wrap round.
    if (index < 0 || index >= static_cast<int>(playlist_queue.size())) return;
    playlist_queue_index = index;
    // The path refers to a string inside playlist_queue, so clear_playlist must be false here:
    // clearing would destroy it while in use.
    play_audio_file(playlist_queue[static_cast<std::size_t>(index)], false, true, take_focus, true);
}

void PlaybackRouting::on_player_finished() {
    // Queued files first, then the playlist's next entry.
    if (!playback_queue.empty()) {
        // Copied, because erasing the front would leave a reference dangling. It is removed before
        // the start, so a file that fails to play is not tried again. With a and b queued during
        // entry 2, the order is a, b, then entry 3.
        const std::string next = playback_queue.front();
        playback_queue.erase(playback_queue.begin());
        play_audio_file(next, false, true, false, true);
        return;
    }
    if (has_active_playlist()) play_playlist_entry(playlist_queue_index + 1, false);
}

void PlaybackRouting::play_previous_playlist_track() {
    if (has_active_playlist()) play_playlist_entry(playlist_queue_index - 1, true);
}

void PlaybackRouting::play_next_playlist_track() {
    if (has_active_playlist()) play_playlist_entry(playlist_queue_index + 1, true);
}

}  // namespace quilmo::media

namespace quilmo::media {

void PlaybackRouting::add_song_history_item(const std::string& title, const Station& station) {
    frame_.radio->add_song_history_item(title, station);
}

void PlaybackRouting::switch_player_output_device(const std::string& device_id) {
    // Without a player there is nothing to switch, and the choice is not stored here.
    if (!player_frame || !player_frame->player) return;
    try {
        player_frame->player->set_output_device(device_id);
    } catch (const std::exception& error) {
        // A failed switch is only logged, so the error does not reach the caller.
        shell::write_diagnostic("Could not switch the player's output device. " +
                                std::string(error.what()));
    }
}

}  // namespace quilmo::media
