// The one-second tick: sleep timer, last known time and length, the end of the
// item and its hand-over to the play order, the time text and the title.
#include "mediacentre/player/player_frame.h"
#include "mediacentre/player/player_rules.h"
#include "shell/diagnostics.h"

namespace quilmo::media {

// The order of the steps matters: the sleep deadline comes first, then the reads, the lost-process
// check, the stored values, the finish check and last the display. A step that ends the tick
// returns at once, so the time text and title are not refreshed after a stop, a recovery or a
// finish.
void PlayerFrame::on_timer() {
    if (!loaded || !player) return;
    if (sleep_timer_deadline && std::chrono::system_clock::now() >= *sleep_timer_deadline) {
        // The deadline is compared with the wall clock, so the stop comes on the first tick at or
        // after it. From here it goes the same way as the Stop command, which also saves the
        // position.
        sleep_timer_deadline.reset();
        sleep_timer_minutes = 0;
        on_stop();
        return;
    }
    // -1 stands for a value that was not read. The guards below then leave the last known time and
    // length as they were, so later moves and a recovery still have them. A time of 0 is stored,
    // but does not count as started playback.
    long long time = -1;
    long long length = -1;
    try {
        time = player->get_time();
        length = player->get_length();
    } catch (const std::exception& error) {
        shell::write_diagnostic("Tick read failed. " + shell::describe_error(error));
    }
    // A read after mpv ended starts a new, empty one: the item is not at its end.
    if (player->take_lost_process()) return recover_lost_player();
    if (time > 0) playback_started = true;
    if (time >= 0) last_known_time = time;
    if (length > 0) last_known_length = length;

    const bool finished = playback_has_finished();
    // The finish check asks the player again, so its process can be lost during those reads too.
    // Without this second look, such a loss could be handled as the end of the item.
    if (player->take_lost_process()) return recover_lost_player();
    if (finished) {
        const bool help_shown = maybe_show_podcast_certificate_help();
        if (station && media_kind(*station) == MediaKind::Podcast) save_podcast_progress();
        save_position_value(0);
        stop_player_timer();
        set_time_details("Stopped.");
        // With a follower waiting, loaded goes false so that later ticks return at the top, and
        // the handled flag is passed on to the finish rules. The hand-over is queued with
        // after(0), so it runs once this timer call is done. If the certificate help was shown,
        // the item is marked as finished instead and nothing follows it.
        if (!help_shown && (main_frame.has_active_playlist() || main_frame.has_queued_playback())) {
            loaded = false;
            playlist_finish_handled = true;
            after(0, [this] { main_frame.on_player_finished(); });
        } else {
            media_finished = true;
            playback_started = false;
            playlist_finish_handled = false;
        }
        return;
    }
    if (finish_audio_selection_playback_at(time, length)) return;
    check_audio_note_announcements(time);
    set_time_details(media::current_time_message(time, length));
    ++title_poll_count;
    // Radio titles are read on the first ten polls and then on every fifth: polls 11 to 14 are
    // skipped and 15 updates. Other media update on each poll that gets here.
    if (!is_radio_media() || title_poll_count <= 10 || title_poll_count % 5 == 0)
        update_window_title();
}

// The item, position and started flag are copied before anything is torn down, so the restart and
// its message work from values that later calls cannot change.
void PlayerFrame::recover_lost_player() {
    if (!station) return;
    const Station item = *station;
    const long long position = last_known_time;
    const bool had_played = playback_started;
    shell::write_diagnostic(
        "MPV ended unexpectedly; source=" + item.stream_url + "; time=" + std::to_string(position),
        true);
    const bool keeps_position = current_media_key().has_value() && position > 0;
    if (keeps_position) save_position_value(position);
    stop_player_timer();
    loaded = false;
    player.reset();
    // An item that ends every player before it plays is not started again and again.
    if (!had_played) {
        set_time_details("Stopped.");
        speaker.say("The player stopped unexpectedly.");
        return;
    }
    if (!play_station(item, false)) return;  // its failure is told
    std::string message = "The player stopped unexpectedly, so a new one was started.";
    if (keeps_position) message += " " + saved_position_available_text(position);
    speaker.say(message);
}

// Fills the inputs for playback_finish_reason and asks the player no more than needed. Idle is
// skipped for radio that has not started, and time and length are read just when a follower waits
// on a started item. A failed read counts as not finished, so a later tick can ask again.
bool PlayerFrame::playback_has_finished() {
    if (!player) return false;
    FinishInputs in;
    in.finish_handled = playlist_finish_handled;
    in.follower = main_frame.has_active_playlist() || main_frame.has_queued_playback();
    in.started = playback_started;
    in.radio = is_radio_media();
    try {
        in.ended = player->is_ended();
        if (!in.ended && (in.started || !in.radio)) in.idle = player->is_idle_active();
        if (!in.ended && !in.idle && in.follower && in.started) {
            in.time_ms = player->get_time();
            in.length_ms = player->get_length();
        }
    } catch (const std::exception& error) {
        shell::write_diagnostic("Finish check failed. " + shell::describe_error(error));
        return false;
    }
    const auto reason = playback_finish_reason(in);
    if (reason && shell::diagnostics().detailed_diagnostics_enabled())
        shell::write_diagnostic(
            std::string(in.follower ? "Playlist" : "Playback") + " finish detected: " + *reason +
            "; time=" + std::to_string(in.time_ms) + "; length=" + std::to_string(in.length_ms));
    return reason.has_value();
}

void PlayerFrame::update_window_title() {
    if (!player || !station) return;
    std::string now_playing;
    try {
        now_playing = player->get_now_playing();
    } catch (const std::exception& error) {
        // A failed read leaves now_playing empty, and the title is still built from the station.
        shell::write_diagnostic("Title read failed. " + shell::describe_error(error));
    }
    const std::string title = item_window_title(*station, now_playing);
    if (is_radio_media() && is_song_title(*station, title))
        main_frame.add_song_history_item(title, *station);
    last_window_title = title;
    set_player_title(title);
}

void PlayerFrame::set_player_title(const std::string& title) {
    const wxString text =
        wxString::FromUTF8(player_window_title(title, chapters_are_suggested, !chapters.empty()));
    if (GetTitle() != text) SetTitle(text);
}

}  // namespace quilmo::media
