// Play and pause, stop, mute, volume, speed, the equaliser, skips and moves.
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/slider.h>

#include "base/json.h"
#include "mediacentre/dialogs/jump_dialog.h"
#include "mediacentre/dialogs/sleep_timer_dialog.h"
#include "mediacentre/engine/time_texts.h"
#include "mediacentre/player/player_frame.h"
#include "mediacentre/player/player_rules.h"
#include "shell/diagnostics.h"
#include "shell/speech.h"

namespace quilmo::media {

namespace {

using json = nlohmann::ordered_json;

// The result type comes from fn, and the fallback must have that type. That is why the callers
// below wrap void player calls in lambdas that return true. It catches std::exception and types
// derived from it; anything else passes through.
template <typename Fn>
auto quietly(const char* what, Fn fn, decltype(fn()) fallback) -> decltype(fn()) {
    try {
        return fn();
    } catch (const std::exception& error) {
        shell::write_diagnostic(std::string(what) + " failed. " + shell::describe_error(error));
        return fallback;
    }
}

}  // namespace

// With nothing loaded, the current station is started again. A finished item that can be sought
// starts from the beginning, and in other cases the player is toggled.
void PlayerFrame::on_play_pause() {
    if (!loaded) {
        if (station)
            play_station(*station, true);
        else
            speaker.say("No station loaded.");
        return;
    }
    if (!player) return;
    // media_finished is set by the tick at the end of an item and is tested first, so the player
    // is not asked when the answer is known. If the check fails, the item counts as not ended.
    const bool ended =
        media_finished ||
        quietly(
            "End check", [&] { return player->is_ended() || player->is_idle_active(); }, false);
    if (ended && is_seekable_media()) {
        seek_to_time(0, false);
        speak_optional_player_status("Playing.");
        return;
    }
    // This has to be read before the toggle, because both the position save and the spoken word
    // depend on the state the player was in.
    const bool playing = quietly(
        "Play check", [&] { return player->is_playing(); }, false);
    if (playing) save_current_position();
    quietly(
        "Pause",
        [&] {
            player->pause_or_resume();
            return true;
        },
        false);
    speak_optional_player_status(playing ? "Paused." : "Playing.");
}

// A recording is stopped even when no item is loaded, so that call stands before the guard. The
// position is saved before the player stops, while it can still be asked for it. The player object
// is kept, but with loaded false the tick does nothing and Play starts the station again.
void PlayerFrame::on_stop() {
    stop_recording(false);
    if (!loaded || !player) return;
    save_current_position();
    quietly(
        "Stop",
        [&] {
            player->stop();
            return true;
        },
        false);
    stop_player_timer();
    loaded = false;
    sleep_timer_deadline.reset();
    sleep_timer_minutes = 0;
    set_time_details("Stopped.");
}

void PlayerFrame::on_mute() { toggle_mute(true); }

void PlayerFrame::toggle_mute(bool speak) {
    if (!player) return;
    // The new state is the opposite of what the player reports, not of the button label. If the
    // check fails, the player counts as unmuted, so the call mutes it.
    const bool muted = !quietly(
        "Mute check", [&] { return player->is_muted(); }, false);
    quietly(
        "Mute",
        [&] {
            player->set_mute(muted);
            return true;
        },
        false);
    mute_button->SetLabel(muted ? "Un&mute" : "&Mute");
    const std::string message = muted ? "Muted." : "Unmuted.";
    show_status(message);
    if (speak) speaker.say(message);
}

void PlayerFrame::on_previous_track() { main_frame.play_previous_playlist_track(); }
void PlayerFrame::on_next_track() { main_frame.play_next_playlist_track(); }

// The sliders, keys and commands share this path. The range is set before the value so that the
// slider can take a value up to the present maximum. The clamped number is then used alike for the
// slider, the player, the settings and the message.
void PlayerFrame::adjust_volume(int delta) {
    volume_slider->SetRange(0, max_volume());
    const int value = clamp_volume(volume_slider->GetValue() + delta);
    volume_slider->SetValue(value);
    if (player)
        quietly(
            "Volume",
            [&] {
                player->set_volume(value);
                return true;
            },
            false);
    save_volume(value);
    const std::string message = std::to_string(value) + " percent.";
    show_status(message);
    speak_optional_player_status(message);
}

// A step of 0 takes the value the slider already has through the same clamp, player call and save.
void PlayerFrame::on_volume() { adjust_volume(0); }

// The volume is written twice: under the key for the station, or "radio_volume" without one, and
// under the general "volume".
void PlayerFrame::save_volume(int value) {
    const int volume = clamp_volume(value);
    UserData& data = main_frame.user_data();
    data[station ? volume_setting_key_for_station(*station) : std::string("radio_volume")] = volume;
    data["volume"] = volume;
    main_frame.save_settings();
}

// True means the key was used here. False leaves it to the caller, as for combinations with Ctrl.
bool PlayerFrame::on_volume_slider_key(const wxKeyEvent& event) {
    if (event.ControlDown()) return false;
    switch (event.GetKeyCode()) {
        case WXK_PAGEUP:
            adjust_volume(10);
            return true;
        case WXK_PAGEDOWN:
            adjust_volume(-10);
            return true;
        case WXK_UP:
            adjust_volume(1);
            return true;
        case WXK_DOWN:
            adjust_volume(-1);
            return true;
        default:
            return false;
    }
}

void PlayerFrame::select_speed(const std::string& label) {
    speed_choice->SetStringSelection(wxString::FromUTF8(label));
}

void PlayerFrame::on_speed() {
    set_speed_label(speed_label_or_normal(speed_choice->GetStringSelection().utf8_string()));
}

// The label is normalised first because std::stod throws on text that is not a number. The choice,
// the stored setting and the player rate then come from this one label.
void PlayerFrame::set_speed_label(const std::string& requested, bool force_speak) {
    const std::string label = speed_label_or_normal(requested);
    current_rate = std::stod(label);
    select_speed(label);
    if (station) {
        UserData& data = main_frame.user_data();
        const MediaKind kind = media_kind(*station);
        // A podcast speed is kept under its own key and under "playback_speed", an audio file
        // speed under its own key alone. For radio nothing is stored, and the settings are not
        // written.
        if (kind == MediaKind::Podcast) {
            data["podcast_playback_speed"] = label;
            data["playback_speed"] = label;
        } else if (kind == MediaKind::AudioFile) {
            data["audio_playback_speed"] = label;
        }
        if (kind != MediaKind::Radio) main_frame.save_settings();
    }
    if (player && is_seekable_media())
        quietly(
            "Rate",
            [&] {
                player->set_rate(current_rate);
                return true;
            },
            false);
    const std::string message = speed_status_text(label);
    show_status(message);
    if (force_speak)
        speaker.say(message);
    else
        speak_optional_player_status(message);
}

// The step starts from the label shown in the choice, not from current_rate. The result is spoken
// even if optional messages are off, as force_speak is true.
void PlayerFrame::change_speed_by_step(int direction) {
    if (!is_seekable_media()) return;
    set_speed_label(
        step_speed_label(speed_label_or_normal(speed_choice->GetStringSelection().utf8_string()),
                         direction),
        true);
}

void PlayerFrame::on_normal_speed() { reset_speed_to_normal(true); }

// Radio is turned away before any state changes. For other media the choice, setting and player go
// back to 1.0, and the setting is stored as the text "1.0", like the other speed labels.
void PlayerFrame::reset_speed_to_normal(bool speak) {
    if (is_radio_media()) {
        show_status("Radio always plays at normal speed.");
        if (speak) speaker.say("Radio always plays at normal speed.");
        return;
    }
    current_rate = 1.0;
    select_speed("1.0");
    if (const auto key = speed_setting_key()) {
        UserData& data = main_frame.user_data();
        data[*key] = "1.0";
        // Reading the station here relies on speed_setting_key giving a key just when a station is
        // set.
        if (media_kind(*station) == MediaKind::Podcast) data["playback_speed"] = "1.0";
        main_frame.save_settings();
    }
    if (player)
        quietly(
            "Rate",
            [&] {
                player->set_rate(1.0);
                return true;
            },
            false);
    show_status("Normal speed.");
    if (speak) speaker.say("Normal speed.");
}

// ---- equaliser ----

std::pair<int, int> PlayerFrame::equalizer_values() const {
    return {bass_slider->GetValue(), treble_slider->GetValue()};
}

// The values are read from the controls, so callers must bring the choice and both sliders up to
// date first. With no preset selected, "Off" is stored.
void PlayerFrame::save_equalizer_settings() {
    UserData& data = main_frame.user_data();
    const int selection = equalizer_choice->GetSelection();
    data["equalizer_preset"] = selection == wxNOT_FOUND
                                   ? std::string("Off")
                                   : equalizer_choice->GetString(selection).utf8_string();
    data["equalizer_bass"] = bass_slider->GetValue();
    data["equalizer_treble"] = treble_slider->GetValue();
    main_frame.save_settings();
}

// Media that cannot be sought gets bass 0 and treble 0 whatever the sliders show, so values set
// for a file do not colour a live stream. The sliders keep their values, and a failure there goes
// to the diagnostics without a status message.
void PlayerFrame::apply_equalizer() {
    if (!player) return;
    const bool radio = !is_seekable_media();
    const auto [bass, treble] = radio ? std::pair<int, int>{0, 0} : equalizer_values();
    try {
        player->set_equalizer(bass, treble);
    } catch (const std::exception& error) {
        shell::write_diagnostic("Equaliser failed. " + shell::describe_error(error), true);
        if (!radio) show_status("Could not apply equaliser.");
    }
}

void PlayerFrame::on_equalizer_preset() {
    const int selection = equalizer_choice->GetSelection();
    const std::string preset = selection == wxNOT_FOUND
                                   ? std::string("Off")
                                   : equalizer_choice->GetString(selection).utf8_string();
    // A preset without gains leaves the sliders where they are. The gains must be in the sliders
    // before the next two calls, since both read them from there.
    if (const auto gains = equalizer_preset_gains(preset)) {
        bass_slider->SetValue(gains->first);
        treble_slider->SetValue(gains->second);
    }
    save_equalizer_settings();
    apply_equalizer();
    show_status("Equaliser " + preset + ".");
}

// The choice goes to "Custom" before the save, or the old preset name would be stored next to
// gains that no longer match it.
void PlayerFrame::on_equalizer_slider() {
    equalizer_choice->SetStringSelection("Custom");
    save_equalizer_settings();
    apply_equalizer();
    const auto [bass, treble] = equalizer_values();
    show_status("Bass " + format_equalizer_value(bass) + ", treble " +
                format_equalizer_value(treble) + ".");
}

// The arrows move by 1 and the page keys by 2. Home goes to the top value 10 and End to the bottom
// value -10. The clamp below keeps steps in range: Page Up at 9 gives 11, which becomes 10. A key
// that is not listed returns false and changes nothing.
bool PlayerFrame::on_equalizer_slider_key(wxSlider* slider, const wxKeyEvent& event) {
    int value = slider->GetValue();
    switch (event.GetKeyCode()) {
        case WXK_UP:
            value += 1;
            break;
        case WXK_DOWN:
            value -= 1;
            break;
        case WXK_PAGEUP:
            value += 2;
            break;
        case WXK_PAGEDOWN:
            value -= 2;
            break;
        case WXK_HOME:
            value = 10;
            break;
        case WXK_END:
            value = -10;
            break;
        default:
            return false;
    }
    slider->SetValue(std::clamp(value, -10, 10));
    on_equalizer_slider();
    return true;
}

// ---- skipping ----

std::string PlayerFrame::get_skip_label() const {
    const int selection = skip_choice->GetSelection();
    return selection == wxNOT_FOUND ? std::string(DEFAULT_SKIP_LABEL)
                                    : skip_choice->GetString(selection).utf8_string();
}

long long PlayerFrame::get_skip_amount() const { return skip_amount_ms(get_skip_label()); }

void PlayerFrame::on_back() {
    if (is_radio_media()) return show_status("Back is not available for radio.");
    if (!player) return;
    quietly(
        "Skip",
        [&] {
            player->skip(-get_skip_amount());
            return true;
        },
        false);
    show_status("Back " + get_skip_label() + ".");
    // The position is read 150 ms later, to give the player time to carry out the skip before the
    // new time is spoken.
    after(150, [this] { speak_position_after_skip(); });
}

void PlayerFrame::on_forward() {
    if (is_radio_media()) return show_status("Forward is not available for radio.");
    if (!player) return;
    quietly(
        "Skip",
        [&] {
            player->skip(get_skip_amount());
            return true;
        },
        false);
    show_status("Forward " + get_skip_label() + ".");
    after(150, [this] { speak_position_after_skip(); });
}

// This runs after a delay, so the player can be gone by then and is tested again. A failed read
// gives -1, and nothing is spoken.
void PlayerFrame::speak_position_after_skip() {
    if (!speech_messages_enabled() || !player) return;
    const long long time = quietly(
        "Time", [&] { return player->get_time(); }, -1LL);
    if (time >= 0) speaker.say(format_spoken_milliseconds(time));
}

void PlayerFrame::on_skip_amount() {
    main_frame.user_data()["skip_amount"] = get_skip_label();
    main_frame.save_settings();
}

// With nothing selected, the step starts from the first entry of SKIP_AMOUNTS, while
// get_skip_label falls back to the default label. The new label is selected before on_skip_amount,
// which saves what the choice shows.
void PlayerFrame::change_skip_amount_by_step(int direction) {
    const int selection = skip_choice->GetSelection();
    const std::string from = selection == wxNOT_FOUND
                                 ? std::string(SKIP_AMOUNTS.front().first)
                                 : skip_choice->GetString(selection).utf8_string();
    const std::string label = step_skip_label(from, direction);
    skip_choice->SetStringSelection(wxString::FromUTF8(label));
    on_skip_amount();
    show_status("Skip amount " + label + ".");
    speaker.say(label);
}

// ---- moving ----

void PlayerFrame::seek_to_time(long long ms, bool speak) {
    if (!player) return;
    long long length = quietly(
        "Length", [&] { return player->get_length(); }, -1LL);
    // A finished or failing player may give no length, so the last one seen by the tick stands in.
    // With a length of 60000, a request for 75000 becomes 60000 and one for -500 becomes 0. If no
    // length is known, just the lower bound holds.
    if (length <= 0) length = last_known_length;
    long long target = std::max(0LL, ms);
    if (length > 0) target = std::min(target, length);
    const bool ended =
        media_finished ||
        quietly(
            "End check", [&] { return player->is_ended() || player->is_idle_active(); }, false);
    // A finished item is loaded again first; the seek waits until it has opened.
    const bool reloaded =
        ended && quietly(
                     "Reload", [&] { return player->reload_current_at(target); }, false);
    // The target is captured by value because this can run 250 ms after the method has returned.
    // For the same reason the player is tested inside and not just at the top.
    auto set_time = [this, target] {
        if (player)
            quietly(
                "Seek",
                [&] {
                    player->set_time(target);
                    return true;
                },
                false);
    };
    if (reloaded)
        after(250, set_time);
    else
        set_time();
    // These flags put the item back into a playing state for the tick. With the finished and
    // handled flags cleared, its end can be noticed again, and playback_started waits for the next
    // tick that reads a time above 0.
    loaded = true;
    audio_note_announcer.seeked(target);
    media_finished = false;
    playback_started = false;
    playlist_finish_handled = false;
    // A running tick keeps its pace: a selection preview's 100 ms tick must stop it in time.
    if (!timer_ || !timer_->is_running()) start_player_timer(PLAYER_TICK_MS);
    const std::string message = "Moved to " + format_spoken_milliseconds(target) + ".";
    show_status(message);
    if (speak) speaker.say(message);
}

void PlayerFrame::on_jump_to_time() {
    if (!loaded || !player) return speaker.say("No file loaded.");
    long long time = quietly(
        "Time", [&] { return player->get_time(); }, -1LL);
    // If the player gives no time, the dialog opens at the last time the tick stored.
    if (time < 0) time = last_known_time;
    JumpToTimeDialog dialog(this, time, &scheduler_);
    if (dialog.ShowModal() != wxID_OK) return;
    seek_to_time(dialog.milliseconds(), true);
}

void PlayerFrame::jump_to_percentage(int percent) {
    if (!player) return;
    long long total = quietly(
        "Length", [&] { return player->get_length(); }, -1LL);
    if (total <= 0) total = last_known_length;
    if (total <= 0) return show_status("Duration unknown.");
    // Multiplying before dividing keeps the milliseconds: 25 percent of 90550 gives 22637, while
    // dividing first would give 22625. The status below replaces the "Moved to" text that the seek
    // has just shown.
    seek_to_time(total * percent / 100, false);
    show_status(std::to_string(percent) + " percent.");
}

void PlayerFrame::on_near_end() {
    if (!loaded || !player) return speaker.say("No file loaded.");
    if (is_radio_media()) {
        show_status("Near end is not available for radio.");
        return speaker.say("Near end is not available for radio.");
    }
    long long total = quietly(
        "Length", [&] { return player->get_length(); }, -1LL);
    if (total <= 0) total = last_known_length;
    if (total <= 0) {
        show_status("Duration unknown.");
        return speaker.say("Duration unknown.");
    }
    // The target is five seconds before the end. An item of 3000 ms would give -2000, so it starts
    // at 0 instead.
    seek_to_time(std::max(0LL, total - 5000), true);
}

// A live stream has no start to seek to, so for radio this closes the player and connects again.
void PlayerFrame::go_to_start() {
    if (is_seekable_media())
        seek_to_time(0, false);
    else if (is_radio_media())
        restart_live_stream();
}

void PlayerFrame::restart_live_stream() {
    if (!is_radio_media()) return;
    // loaded goes false first, so a tick that comes during the restart returns before it touches
    // the player. Clearing the retry flag lets the restarted stream have its own retry.
    loaded = false;
    live_playback_retry_done = false;
    show_status("Restarting " + station->name + ".");
    if (player) {
        quietly(
            "Close",
            [&] {
                player->close();
                return true;
            },
            false);
        // The player is dropped even if closing it failed, so play_station begins without the old
        // one.
        player.reset();
    }
    play_station(*station, true);
}

// Zero minutes or less turns the timer off, and cancelling the dialog leaves a running timer as it
// was. A new value replaces the old deadline and counts from now, not from the time the earlier
// timer was set.
void PlayerFrame::on_sleep_timer() {
    SleepTimerDialog dialog(this, sleep_timer_minutes);
    if (dialog.ShowModal() != wxID_OK) return;
    sleep_timer_minutes = dialog.minutes();
    if (sleep_timer_minutes <= 0) {
        sleep_timer_minutes = 0;
        sleep_timer_deadline.reset();
        return report("Sleep timer off.");
    }
    sleep_timer_deadline =
        std::chrono::system_clock::now() + std::chrono::minutes(sleep_timer_minutes);
    report("Sleep timer set for " + std::to_string(sleep_timer_minutes) + " minutes.");
}

}  // namespace quilmo::media
