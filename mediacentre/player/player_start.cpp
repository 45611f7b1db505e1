// The one road by which the player starts an item, with its start point, the two
// ways of showing the window, the podcast watchdog and the live-stream rebuild.
#include <filesystem>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/slider.h>

#include "base/json.h"
#include "base/text.h"
#include "mediacentre/engine/audio_tags.h"
#include "mediacentre/engine/command_line.h"
#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/id3_chapters.h"
#include "mediacentre/engine/media_variant.h"
#include "mediacentre/engine/web_access.h"
#include "mediacentre/player/player_frame.h"
#include "mediacentre/player/player_rules.h"
#include "shell/background_task.h"
#include "shell/diagnostics.h"
#include "shell/foreground.h"
#include "shell/prompts.h"
#include "shell/speech.h"

namespace quilmo::media {

namespace {

using json = nlohmann::ordered_json;

// After the rebuild, mpv is looked at every half second until 7 s after the start;
// the request that finds why it gave up takes 4 s for connecting and 4 s for its first
// byte at most: a station that cannot be reached is told within PLAYER_CONNECT_BOUND.
constexpr int LIVE_CONNECTION_CHECK_MS = 500;
constexpr int LIVE_CONNECTION_CHECKS = 11;
constexpr int LIVE_STREAM_PROBE_TIMEOUT_S = 4;
// With the values here the sum is 1500 + 500 * 11 = 7000 ms until the last look, plus 2000 * 4 =
// 8000 ms for the two phases of the request, 15000 ms together. The 1500 is the delay finish_start
// gives stabilise_live_playback, so change both together; a sum above the bound stops the build.
static_assert(1500 + LIVE_CONNECTION_CHECK_MS * LIVE_CONNECTION_CHECKS +
                  2000 * LIVE_STREAM_PROBE_TIMEOUT_S <=
              PLAYER_CONNECT_BOUND.count());

// A missing setting reaches the clamp as JSON null, so the clamp alone settles the number the
// back-end is built with.
long long caching_ms(const UserData& data) {
    return clamp_vlc_network_caching(data.value("vlc_network_caching_ms", json()));
}

}  // namespace

// Gathers what the rule of the same name in media:: needs and lets it decide. An empty result
// means that the item starts at its beginning: resuming is off, the item is neither an audio file
// nor a podcast on disk, it has no key, or nothing usable was saved for it.
std::optional<long long> PlayerFrame::initial_auto_resume_position(const Station& item,
                                                                   bool local_podcast_file) const {
    const UserData& data = main_frame.user_data();
    const auto key = media::current_media_key(item, source_lookup());
    ResumeInputs in;
    in.auto_resume = base::json_bool(data, "auto_resume_saved_position", false);
    in.qualifies = media_kind(item) == MediaKind::AudioFile || local_podcast_file;
    if (!in.auto_resume || !in.qualifies || !key) return std::nullopt;
    const auto positions = data.find("media_positions");
    if (positions == data.end() || !positions->is_object() || !positions->contains(*key))
        return std::nullopt;
    in.saved = (*positions)[*key];
    if (!saved_position_value(in.saved)) return std::nullopt;
    // Asked for last, after the cheaper checks have passed, so an item without a usable saved
    // position never has its length looked up here.
    in.duration_ms = audio_file_duration_ms(item.stream_url);
    in.minimum_length_ms = auto_resume_minimum_length_ms(data);
    return media::initial_auto_resume_position(in);
}

// Two texts for one failure: a short one for speech, and one for the box that may add advice or
// the path of the log.
void PlayerFrame::report_start_failure(const std::string& spoken, const std::string& box) {
    speaker.say(spoken);
    shell::show_error_box(this, box, "Playback error");
}

// Resets everything kept per item, works out chapters and start point, shows the window and then
// hands the item to the back-end. The result false means that the start failed here and was
// reported. For a podcast that is not on disk, true means only that its address is being looked
// up; a later failure is reported by the callback.
bool PlayerFrame::play_station(const Station& requested, bool take_focus,
                               std::optional<long long> start_ms_override) {
    const Station item = station_with_resolved_audio_title(requested);
    // Comes before station and the back-end are replaced, while both still belong to the old item.
    stop_recording(false);
    // Each start gets a new number. Delayed calls and background answers that carry an older
    // number compare it with playback_start_token and drop out, so they cannot act on the item
    // that replaced theirs.
    const long long token = ++playback_start_token;
    const UserData& data = main_frame.user_data();

    station = item;
    // Stays false until finish_start, so that the delayed checks for podcasts, live streams and
    // resuming leave the back-end alone while an address is still being looked up.
    loaded = false;
    playback_started = false;
    live_playback_retry_done = false;
    media_finished = false;
    playlist_finish_handled = false;
    title_poll_count = 0;
    last_known_time = 0;
    last_known_length = 0;
    chapters.clear();
    chapters_are_suggested = false;
    current_chapter_index = -1;
    audio_note_announcer.reset();
    podcast_certificate_help_shown = false;
    clear_audio_selection();
    clear_audio_selection_playback();
    // The plain item name is kept because apply_suggested_chapters sets the title from it again
    // when the chapter list changes.
    last_window_title = item.name;
    // A new back-end starts unmuted: the button says so.
    mute_button->SetLabel("&Mute");

    const MediaKind kind = media_kind(item);
    const std::string speed = speed_label_for_station(item);
    // The label must begin with a number, as std::stod throws on other text, and this line stands
    // outside the try block below. The back-end gets the number, the speed control the label.
    current_rate = std::stod(speed);
    select_speed(speed);
    const int start_volume = refresh_volume_slider_for_station(item);

    // A podcast whose address names a file on disk is treated like an audio file from here on: its
    // chapters are read, it can resume, and it is opened with play_file.
    const bool local_podcast = kind == MediaKind::Podcast && names_existing_file(item.stream_url);
    if (kind == MediaKind::AudioFile || local_podcast) {
        // A file that cannot be read has no chapters; playback still tries it.
        try {
            chapters = parse_id3_chapters(item.stream_url);
        } catch (const std::exception& error) {
            shell::write_diagnostic(
                "Chapter read failed for " + item.stream_url + ". " + shell::describe_error(error),
                true);
            chapters.clear();
        }
    }

    // Chapters found in the file win; stored suggestions are looked up only when there are none.
    if (chapters.empty()) load_cached_suggested_chapters();

    // A start point given by the caller beats the saved position and is held at zero or above:
    // -500 becomes 0. Zero is still a given start point, unlike an empty one, so the saved
    // position is not consulted.
    std::optional<long long> start_point;
    if (start_ms_override)
        start_point = std::max(0LL, *start_ms_override);
    else
        start_point = initial_auto_resume_position(item, local_podcast);

    set_player_title(item.name);
    set_time_details("Time unknown.");
    update_control_visibility();

    if (take_focus) {
        focus_player_window();
        // Again as the window manager settles, unless the user has acted since: a late
        // call would take the focus from a dialog they opened, or from where their
        // keys moved it.
        const unsigned long long input = shell::user_input_count();
        for (int delay : {100, 350})
            after(delay, [this, input] {
                if (shell::user_input_count() == input) focus_player_window();
            });
    } else {
        show_player_without_focus();
    }

    const std::string device = base::json_string(data, "audio_output_device_id");
    shell::write_diagnostic(
        "Playback request: name=" + item.name + "; source=" + item.source +
        "; category=" + item.category + "; url=" + item.stream_url + "; rate=" + speed +
        "; caching=" + std::to_string(caching_ms(data)) + "; device=" + device +
        "; resume=" + (start_point ? std::to_string(*start_point) : std::string("none")));
    try {
        // Radio always gets a newly built back-end. The other kinds keep the existing one and only
        // have its volume ceiling brought up to date, since the ceiling is otherwise set at
        // construction.
        if (kind == MediaKind::Radio && player) {
            player->close();
            player.reset();
        }
        if (!player)
            player = std::make_unique<LibVLCPlayer>(caching_ms(data), max_volume());
        else
            player->set_volume_max(max_volume());
        if (kind == MediaKind::AudioFile || local_podcast) {
            player->play_file(item.stream_url, start_volume, current_rate, device, item.name,
                              start_point, start_point.has_value());
        } else if (kind == MediaKind::Podcast) {
            // Its server is asked where the episode is (up to 15 s) on a worker; the start
            // goes on with the answer, unless another start came first.
            if (!podcast_address_task)
                podcast_address_task = std::make_unique<shell::BackgroundTask>(
                    scheduler_, shell::BackgroundTask::OnCancel::Abandon);
            // The worker holds its own copy of the address and uses no member of the window.
            // Volume, device and start point are copied into the second callback as they were at
            // the request, while current_rate is read when the answer arrives, so a speed chosen
            // in between counts.
            podcast_address_task->run(
                [url = item.stream_url](const shell::TaskContext&) {
                    return resolve_stream_url_for_playback(url);
                },
                [this, token, start_volume, device, take_focus, start_ms_override,
                 start_point](const std::string& url) {
                    // A later start has raised the token, or the back-end has gone: the address
                    // found is then of no use, and playing it would replace the newer item.
                    if (token != playback_start_token || !player) return;
                    try {
                        player->play_url(url, start_volume, current_rate, device);
                        apply_equalizer();
                    } catch (const std::exception& error) {
                        report_playback_start_failure(error);
                        return;
                    }
                    finish_start(token, take_focus, start_ms_override.has_value(), start_point);
                });
            // Nothing is playing yet. finish_start must not run here, as it would set loaded and
            // start the timers before the back-end has been given an address; the callback runs it
            // instead.
            return true;
        } else {
            player->play_url(item.stream_url, start_volume, 1.0, device);
        }
        apply_equalizer();
    } catch (const std::exception& error) {
        report_playback_start_failure(error);
        return false;
    }
    finish_start(token, take_focus, start_ms_override.has_value(), start_point);
    return true;
}

// Errors of the back-end carry a text fit for the user, who hears it and sees it with advice on
// other players. For other exceptions the user gets a general sentence and the path of the log,
// and the details go to the log.
void PlayerFrame::report_playback_start_failure(const std::exception& failure) {
    if (const auto* error = dynamic_cast<const LibVLCError*>(&failure)) {
        shell::write_diagnostic(std::string("Playback start failed. ") + error->what(), true);
        report_start_failure(error->what(), std::string(error->what()) +
                                                "\n\nYou can choose Winamp, Foobar, or VLC in "
                                                "Options.");
        return;
    }
    shell::write_diagnostic("Playback start failed. " + shell::describe_error(failure), true);
    report_start_failure("Could not start playback.",
                         "Could not start playback. Details have been written to:\n" +
                             shell::diagnostics().log_path().string());
}

// The part of a start that follows once the back-end has accepted the item, reached directly from
// play_station or from the podcast callback. The player must exist, as it is used below without a
// test. An explicit start skips the saved position altogether, both seeking to it and mentioning
// it.
void PlayerFrame::finish_start(long long token, bool take_focus, bool explicit_start,
                               std::optional<long long> start_point) {
    if (!station) return;
    const MediaKind kind = media_kind(*station);
    const UserData& data = main_frame.user_data();
    // Set before the delayed calls are queued, as the podcast, live-stream and resume checks
    // return at once while it is false.
    loaded = true;
    start_player_timer(PLAYER_TICK_MS);
    if (kind == MediaKind::Podcast) {
        // Two looks, 1.2 s and 2.8 s after the start. The second finds nothing to do if the first,
        // or the back-end itself, got the episode going.
        after(1200, [this, token] { ensure_podcast_playback_started(token); });
        after(2800, [this, token] { ensure_podcast_playback_started(token); });
    }
    after(3000, [this] { log_player_state("after start"); });
    if (!take_focus) after(0, [this] { show_player_without_focus(); });
    if (kind == MediaKind::Radio) after(1500, [this] { stabilise_live_playback(); });

    const auto key = current_media_key();
    if (key && !explicit_start) {
        const auto positions = data.find("media_positions");
        const auto saved =
            positions != data.end() && positions->is_object() && positions->contains(*key)
                ? saved_position_value((*positions)[*key])
                : std::nullopt;
        if (saved) {
            // With resuming on and a start point found, the back-end says whether it already
            // applied it; if not, a seek follows after 350 ms. In the other cases, such as a
            // podcast played from its server, the user is only told that a saved position exists.
            if (base::json_bool(data, "auto_resume_saved_position", false) && start_point) {
                if (player->last_initial_resume_applied)
                    show_status(resumed_at_text(*start_point));
                else
                    after(350, [this, position = *start_point, key = *key] {
                        resume_saved_position_after_start(position, key);
                    });
            } else {
                show_status(saved_position_available_text(*saved));
            }
        }
    }
}

// The fallback for a start point the back-end did not apply. The media key is compared again
// because another item may have been started during the delay, and the position belongs to the old
// one.
void PlayerFrame::resume_saved_position_after_start(long long position,
                                                    const std::string& media_key) {
    if (!loaded || !player || current_media_key() != media_key || position <= 0) return;
    long long total = -1;
    try {
        total = player->get_length();
    } catch (const std::exception&) {
    }
    // The back-end may not know the length yet; the last known one then stands in. If that is zero
    // too, the end check below is skipped and the seek is still made.
    if (total <= 0) total = last_known_length;
    // Resuming within the last five seconds would end the item almost at once. With a length of
    // 600000 ms, a position of 595000 is left alone, while 594999 is still sought.
    if (total > 0 && position >= total - 5000) return;
    seek_to_time(position, false);
    show_status(resumed_at_text(position));
}

// Gives a podcast that has not begun a push: the device, volume and speed are set again and the
// pause is lifted. It does not open the address again.
void PlayerFrame::ensure_podcast_playback_started(long long token) {
    if (token != playback_start_token) return;
    if (!loaded || !player || !station || media_kind(*station) != MediaKind::Podcast) return;
    try {
        const bool playing = player->is_playing();
        const bool ended = player->is_ended();
        const long long time = player->get_time();
        // Any one of these signs is enough to leave the episode alone. A time of up to 1000 ms
        // does not count as begun, 1001 does.
        if (playing || playback_started || ended || time > 1000) return;
        player->set_output_device(
            base::json_string(main_frame.user_data(), "audio_output_device_id"));
        player->set_volume(volume_slider->GetValue());
        player->set_rate(current_rate);
        player->set_property("pause", false);
        after(700, [this] { log_player_state("after forced podcast start"); });
    } catch (const std::exception& error) {
        shell::write_diagnostic("Podcast start check failed. " + shell::describe_error(error));
    }
}

// Sets device and volume again on a live stream, then rebuilds the back-end if nothing plays. Only
// the rebuild leads on to watch_live_connection, so a stream that plays by now is not watched.
void PlayerFrame::stabilise_live_playback() {
    if (!loaded || !player || !is_radio_media()) return;
    const UserData& data = main_frame.user_data();
    try {
        player->set_output_device(base::json_string(data, "audio_output_device_id"));
        player->set_volume(volume_slider->GetValue());
        if (player->is_playing() || live_playback_retry_done || !station) return;
    } catch (const std::exception& error) {
        shell::write_diagnostic("Live stream check failed. " + shell::describe_error(error));
        return;
    }
    // Set before the rebuild, so that a failing rebuild is not tried again for the same start.
    // play_station clears it.
    live_playback_retry_done = true;
    shell::write_diagnostic("Live stream not playing; rebuilding the player once.");
    try {
        player->close();
        // The rebuilt back-end keeps the window's ceiling, so a boosted volume survives.
        player = std::make_unique<LibVLCPlayer>(caching_ms(data), max_volume());
        player->play_url(station->stream_url, volume_slider->GetValue(), 1.0,
                         base::json_string(data, "audio_output_device_id"));
    } catch (const LibVLCError& error) {
        shell::write_diagnostic(std::string("Live stream rebuild failed. ") + error.what());
    }
    // Reached after a LibVLCError as well, since the watch is what finds the reason and tells the
    // user.
    watch_live_connection(playback_start_token, LIVE_CONNECTION_CHECKS, false);
}

// Looks once and, while mpv is still trying, books the next look. Starting with 11 checks left
// gives 12 looks, the first at once and the last 5500 ms later. The token ends the chain when
// another item is started.
void PlayerFrame::watch_live_connection(long long token, int checks_left, bool resolved) {
    if (token != playback_start_token || !loaded || !player || !station || !is_radio_media())
        return;
    bool gave_up = false;
    try {
        if (player->is_playing()) return;
        gave_up = player->has_given_up();
    } catch (const std::exception& error) {
        shell::write_diagnostic("Live stream check failed. " + shell::describe_error(error));
        return;
    }
    // Still connecting: a stream that stalls is left to mpv, as before.
    if (!gave_up) {
        if (checks_left > 0)
            after(LIVE_CONNECTION_CHECK_MS, [this, token, checks_left, resolved] {
                watch_live_connection(token, checks_left - 1, resolved);
            });
        return;
    }
    // mpv tells no reason: our own request to the address finds it.
    const std::string url = player->current_source;
    if (!live_stream_probe)
        live_stream_probe = std::make_unique<shell::BackgroundTask>(
            scheduler_, shell::BackgroundTask::OnCancel::Abandon);
    // The request runs on a worker with copies of what it needs; its answer comes back with the
    // token and address it was made for, so on_live_stream_checked can tell whether it still
    // matters.
    live_stream_probe->run(
        [url](const shell::TaskContext& task) {
            return reach_stream(url, LIVE_STREAM_PROBE_TIMEOUT_S, task.stop_flag());
        },
        [this, token, url, resolved](StreamReach reach) {
            on_live_stream_checked(token, url, resolved, reach);
        });
}

// Either plays the address the redirects led to or tells the user why the station is silent. The
// flag resolved marks a second round: with it set, a further differing address is not followed, so
// the two methods cannot call each other without end.
void PlayerFrame::on_live_stream_checked(long long token, const std::string& url, bool resolved,
                                         const StreamReach& reach) {
    if (token != playback_start_token || !loaded || !player || !station) return;
    // More redirects than mpv follows, but within the opener's: play where they lead.
    if (reach.reached && !resolved && reach.final_url != url) {
        shell::write_diagnostic("Resolved playback URL: original=" + url +
                                "; resolved=" + reach.final_url);
        const UserData& data = main_frame.user_data();
        try {
            player->play_url(reach.final_url, volume_slider->GetValue(), 1.0,
                             base::json_string(data, "audio_output_device_id"));
        } catch (const LibVLCError& error) {
            shell::write_diagnostic(std::string("Live stream start failed. ") + error.what());
        }
        // The new address gets a full set of looks of its own, now with resolved set, so its
        // failure ends in a message.
        watch_live_connection(token, LIVE_CONNECTION_CHECKS, true);
        return;
    }
    // Two different failures: the address answered but mpv could not play the stream, or the
    // address did not answer and the reason found is added.
    const std::string text =
        reach.reached ? station->name + " could not be played. Its stream could not be opened."
                      : station->name + " could not be reached. " + reach.reason;
    shell::write_diagnostic("Live stream not playing: " + text);
    report(text);
}

// The window is shown and restored before it is raised and given the foreground, and the keyboard
// focus goes to the play button last, as a hidden or minimised window cannot usefully take it.
void PlayerFrame::focus_player_window() {
    Show();
    if (IsIconized()) Iconize(false);
    Raise();
    shell::force_foreground_window(this, play_pause_button, media_centre_variant().foreground,
                                   &scheduler_);
    play_pause_button->SetFocus();
}

// Skips a window already shown, so calling it twice, as a start without focus does, changes
// nothing the second time.
void PlayerFrame::show_player_without_focus() {
    if (!IsShown()) ShowWithoutActivating();
    if (IsIconized()) Iconize(false);
}

// Returns true when it has shown its box, which happens at most once per start and only for an
// https podcast whose playback has not begun.
bool PlayerFrame::maybe_show_podcast_certificate_help() {
    if (podcast_certificate_help_shown || !station || media_kind(*station) != MediaKind::Podcast ||
        !base::to_lower_ascii(station->stream_url).starts_with("https://") || playback_started)
        return false;
    // Set before the box opens: events still run while it is up, and another call would otherwise
    // open a second one.
    podcast_certificate_help_shown = true;
    const bool copied = copy_text_to_clipboard(station->stream_url);
    show_status(copied ? "Podcast link copied for external playback check."
                       : "Podcast security check may be needed.");
    speaker.say(copied ? "Podcast link copied. Open it in an external player or browser."
                       : "Open this episode in an external player or browser.");
    shell::show_information_box(
        this,
        "This podcast stopped before playback began. The episode link has been copied to the "
        "clipboard. Try opening it in an external player or browser to check whether the "
        "provider is asking for a certificate or security confirmation. Then try the episode "
        "again in Quilmo Media Centre MPV.",
        "Podcast playback");
    return true;
}

// Tests the diagnostics setting first, so that the back-end is not questioned for a line nobody
// asked for. An exception while reading is logged and goes no further, as this runs from delayed
// calls.
void PlayerFrame::log_player_state(const std::string& when) {
    if (!player || !shell::diagnostics().detailed_diagnostics_enabled()) return;
    try {
        shell::write_diagnostic(
            "Player state " + when + ": playing=" + (player->is_playing() ? "true" : "false") +
            "; state=" + player->get_state_name() + "; time=" + std::to_string(player->get_time()) +
            "; length=" + std::to_string(player->get_length()) +
            "; now playing=" + player->get_now_playing());
    } catch (const std::exception& error) {
        shell::write_diagnostic("Player state " + when + " unreadable. " +
                                shell::describe_error(error));
    }
}

}  // namespace quilmo::media
