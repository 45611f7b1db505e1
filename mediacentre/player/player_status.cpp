// The player's texts about its item for the user and for QuilmoSocial: tag
// editing or the source, the listening-status share and the status report.
#include "base/text.h"
#include "mediacentre/dialogs/info_dialogs.h"
#include "mediacentre/engine/audio_tags.h"
#include "mediacentre/mainwindow/main_frame.h"
#include "mediacentre/player/playback_routing.h"
#include "mediacentre/player/player_frame.h"
#include "mediacentre/player/status_texts.h"
#include "shell/diagnostics.h"
#include "shell/speech.h"

namespace quilmo::media {

// The back-end's title is an extra: if reading it fails, the text is made from the station alone.
// Without a station the result is empty, which on_share_to_quilmo_social takes as nothing to
// share.
std::string PlayerFrame::listening_status_text() const {
    if (!station) return {};
    std::string now_playing;
    if (player) {
        try {
            now_playing = player->get_now_playing();
        } catch (const std::exception&) {
            now_playing.clear();
        }
    }
    return media::listening_status_text(station, now_playing);
}

std::string PlayerFrame::current_source_text() const {
    // The media:: prefix is needed here and in the methods below: a bare name would find the
    // member itself, which hides the free function.
    return station ? media::current_source_text(*station, current_podcast_source_url())
                   : std::string();
}

std::string PlayerFrame::current_playback_location_text() const {
    return media::current_playback_location_text(station);
}

// Three answers are possible, so a caller must test for an empty optional before reading false as
// "not saved".
std::optional<bool> PlayerFrame::current_podcast_saved_permanently() const {
    return media::current_podcast_saved_permanently(station, main_frame.user_data(),
                                                    current_podcast_source_url());
}

// Takes time and length from the back-end when there is one and falls back on the last known
// values. An elapsed time of 0 is valid and kept, while a length of 0 counts as unknown and is
// replaced.
std::string PlayerFrame::player_status_text() const {
    PlayerStatusInputs in;
    in.elapsed_ms = last_known_time;
    in.total_ms = last_known_length;
    if (player) std::tie(in.elapsed_ms, in.total_ms) = time_and_length();
    if (in.elapsed_ms < 0) in.elapsed_ms = last_known_time;
    if (in.total_ms <= 0) in.total_ms = last_known_length;
    in.rate = current_rate;
    in.media_key = current_media_key();
    in.podcast_source_url = current_podcast_source_url();
    return media::player_status_text(station, main_frame.user_data(), in);
}

void PlayerFrame::show_current_source() {
    if (!station || station->stream_url.empty()) {
        speaker.say("No source available.");
        return;
    }
    const std::string text = current_source_text();
    shell::write_diagnostic("Showing the current source: " + text);
    CurrentSourceDialog dialog(this, text, &speaker);
    dialog.ShowModal();
}

// Goes on to the tag editor only for an audio file of an editable type. A podcast shows its source
// instead, radio gets a spoken refusal, and an audio file whose tags cannot be edited gets the
// reason followed by its source.
void PlayerFrame::on_edit_tags() {
    if (!station) {
        speaker.say("No audio file loaded.");
        return;
    }
    switch (media_kind(*station)) {
        case MediaKind::Radio:
            speaker.say("Source URL is not available for radio streams.");
            return;
        case MediaKind::Podcast:
            show_current_source();
            return;
        case MediaKind::AudioFile:
            break;
    }
    if (!is_editable_tag_file(station->stream_url)) {
        speaker.say(TAG_EDITING_FILE_MESSAGE);
        show_current_source();
        return;
    }
    main_frame.edit_tags_from_player(station->stream_url);
}

// Both the request and the text are logged before the empty test, so the log also shows a share
// that came to nothing.
void PlayerFrame::on_share_to_quilmo_social() {
    shell::diagnostics().write_quilmo_social_share_diagnostic("Player share requested.");
    const std::string text = listening_status_text();
    shell::diagnostics().write_quilmo_social_share_diagnostic("Listening status: " + text);
    if (text.empty()) {
        speaker.say("No playing item to share.");
        return;
    }
    main_frame.send_text_to_quilmo_social(text, "listening status");
}

void PlayerFrame::on_status_query() {
    if (is_radio_media()) {
        speaker.say("Status information is not available for radio streams.");
        return;
    }
    // The text is made once, before the dialog opens, so it shows the position at the moment of
    // asking and does not follow playback.
    PlayerStatusDialog dialog(this, player_status_text(), &speaker);
    dialog.ShowModal();
}

// ---- what the player asks of the main window through the routing ----

void PlaybackRouting::send_text_to_quilmo_social(const std::string& text,
                                                 const std::string& scope) {
    frame_.send_text_to_quilmo_social(text, scope);
}

// Hands the path on with false as the second argument; this entry point leaves its caller no
// choice there.
void PlaybackRouting::edit_tags_from_player(const std::string& path) {
    edit_tags_for_path(path, false);
}

}  // namespace quilmo::media
