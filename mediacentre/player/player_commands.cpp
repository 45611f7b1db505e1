// The player's spoken time reports, the track title spoken or copied, the
// elapsed time copied, the sleep timer's and the queue's commands.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/json.h"
#include "mediacentre/dialogs/playback_list_dialog.h"
#include "mediacentre/dialogs/stream_dialogs.h"
#include "mediacentre/engine/time_texts.h"
#include "mediacentre/player/player_frame.h"
#include "mediacentre/player/player_rules.h"
#include "shell/prompts.h"
#include "shell/speech.h"

namespace quilmo::media {

namespace {

// Builds the texts for the current item's elapsed, remaining and total time and for its title, and
// runs the commands that speak or copy them or pass playlist and queue work to the main window.
// Times come from time_and_length, where -1 stands for a reading the player could not give, so
// values have to be tested before they are used in sums. A result that should be both seen and
// heard goes through report.
std::string spoken(long long ms) { return format_spoken_milliseconds(ms); }

// 1.5, 2, 0.75: the rate without trailing zeros.
std::string rate_text(double rate) {
    char buffer[32];
    // %g alone keeps up to six significant digits, so 1.23456 would be read out in full; rounding
    // to thousandths first makes it 1.235.
    std::snprintf(buffer, sizeof buffer, "%g", std::round(rate * 1000.0) / 1000.0);
    return buffer;
}

}  // namespace

void PlayerFrame::report(const std::string& text) {
    show_status(text);
    speaker.say(text);
}

// The player must exist: a null pointer is not caught here, so callers test it first. Each reading
// has its own try, so a length that fails still leaves a usable time, and the other way round.
std::pair<long long, long long> PlayerFrame::time_and_length() const {
    long long time = -1;
    long long length = -1;
    try {
        time = player->get_time();
    } catch (const std::exception&) {
    }
    try {
        length = player->get_length();
    } catch (const std::exception&) {
    }
    return {time, length};
}

std::string PlayerFrame::current_time_message() const {
    if (!player) return "Time unknown.";
    const auto [time, length] = time_and_length();
    return media::current_time_message(time, length);
}

std::string PlayerFrame::elapsed_time_message() const {
    if (!player) return "Elapsed time unknown.";
    const long long time = time_and_length().first;
    return time >= 0 ? "Elapsed " + spoken(time) + "." : "Elapsed time unknown.";
}

std::string PlayerFrame::remaining_time_message() const {
    if (!player) return "Remaining time unknown.";
    const auto [time, length] = time_and_length();
    // Both values are needed, and a length of 0 counts as unknown.
    if (time < 0 || length <= 0) return "Remaining time unknown.";
    // The clock can run slightly past the reported length, so a negative difference is raised to
    // 0.
    return "Remaining " + spoken(std::max(0LL, length - time)) + ".";
}

std::string PlayerFrame::actual_remaining_time_message() const {
    const char* unknown = "Listening time remaining unknown.";
    if (!player) return unknown;
    const auto [time, length] = time_and_length();
    if (time < 0 || length <= 0) return unknown;
    const long long remaining = std::max(0LL, length - time);
    // The stored rate is the fallback; the player's own answer replaces it when it can be read.
    double rate = current_rate;
    try {
        rate = player->get_rate();
    } catch (const std::exception&) {
    }
    // Keeps the division below from using zero or a negative rate.
    if (rate <= 0) rate = 1.0;
    // Media time divided by the rate gives the time the listener will wait: 600000 ms left at 1.5
    // times speed becomes 400000 ms.
    const auto adjusted =
        static_cast<long long>(std::llround(static_cast<double>(remaining) / rate));
    // A rate within a hundredth of normal counts as normal, and the speed is then not mentioned.
    if (std::abs(rate - 1.0) < 0.01) return "Listening time remaining " + spoken(adjusted) + ".";
    return "Listening time remaining " + spoken(adjusted) + " at " + rate_text(rate) +
           " times speed.";
}

std::string PlayerFrame::total_length_message() const {
    if (!player) return "Total length unknown.";
    const long long length = time_and_length().second;
    return length > 0 ? "Total length " + spoken(length) + "." : "Total length unknown.";
}

void PlayerFrame::on_elapsed_time() { report(elapsed_time_message()); }
void PlayerFrame::on_remaining_time() { report(remaining_time_message()); }
void PlayerFrame::on_actual_remaining_time() { report(actual_remaining_time_message()); }
void PlayerFrame::on_total_length() { report(total_length_message()); }

void PlayerFrame::copy_elapsed_time_to_clipboard() {
    // With no player the time becomes -1, which takes the same path as a failed reading and ends
    // in the spoken "unknown" text.
    const long long time = player ? time_and_length().first : -1;
    const auto text =
        format_clipboard_time(time >= 0 ? std::optional<long long>(time) : std::nullopt);
    if (!text) return speaker.say("Elapsed time unknown.");
    if (!copy_text_to_clipboard(*text)) return speaker.say("Could not copy time.");
    show_status("Copied " + *text + ".");
    speaker.say("Time copied.");
}

// Sources are tried in order: an audio file's own name, the player's now-playing text, the last
// window title, then the station's name. The result is empty only when all of them give nothing,
// which callers take as no track loaded.
std::string PlayerFrame::current_track_title() const {
    if (station && media_kind(*station) == MediaKind::AudioFile && !station->name.empty())
        return station->name;
    if (player) {
        std::string now_playing;
        try {
            now_playing = player->get_now_playing();
        } catch (const std::exception&) {
        }
        const bool podcast = station && media_kind(*station) == MediaKind::Podcast;
        // For a podcast, now-playing text that looks like a file name from a URL is passed over in
        // favour of the sources below.
        if (!now_playing.empty() && !(podcast && looks_like_url_filename(now_playing)))
            return now_playing;
    }
    if (!last_window_title.empty()) return last_window_title;
    return station ? station->name : std::string();
}

void PlayerFrame::on_speak_track() {
    const std::string title = current_track_title();
    if (title.empty()) return speaker.say("No track loaded.");
    report(title);
}

void PlayerFrame::copy_track_title_to_clipboard() {
    const std::string title = current_track_title();
    if (title.empty()) return speaker.say("No track loaded.");
    if (!copy_text_to_clipboard(title)) return speaker.say("Could not copy track name.");
    show_status("Copied " + title + ".");
    speaker.say(title);
}

void PlayerFrame::on_queue() { main_frame.open_queue_manager(); }

void PlayerFrame::on_playback_list() {
    const std::vector<std::string> labels = main_frame.playback_sequence_labels();
    if (labels.empty()) return report("No playback list is available.");
    const int count = static_cast<int>(labels.size());
    const int current = main_frame.current_playlist_index();
    // Opens on the playing entry, or on the last selection when the current index is outside the
    // list. A remembered selection of 7 in a list of 3 becomes 2. The empty list has to be turned
    // away above, since std::clamp is undefined when its upper bound is below the lower one.
    const int selection = std::clamp(
        current >= 0 && current < count ? current : playback_list_last_selection, 0, count - 1);
    PlaybackListDialog dialog(this, labels, selection, &scheduler_);
    dialog.ShowModal();
}

void PlayerFrame::playback_list_play_index(int index) {
    if (!main_frame.play_playlist_queue_index(index, false, false))
        return speaker.say("Could not play that item.");
    // Fetched after the start succeeded, so the status names the entry from the list as it is
    // then; an index outside it leaves the status unchanged.
    const std::vector<std::string> labels = main_frame.playback_sequence_labels();
    if (index >= 0 && index < static_cast<int>(labels.size()))
        show_status("Playing " + labels[static_cast<size_t>(index)] + ".");
}

void PlayerFrame::on_add_file_to_queue() {
    shell::FileRequest request;
    request.title = "Add File to Queue";
    request.wildcard = AUDIO_WILDCARD;
    request.multiple = true;
    // Cancelling the file dialog gives no value, and the queue is then left as it was.
    if (const auto chosen = shell::prompts().choose_open_files(this, request))
        main_frame.queue_files(*chosen, true);
}

}  // namespace quilmo::media
