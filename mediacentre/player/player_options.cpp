// The player window's side of the options: its options command opens the main
// window's dialog, whose results reach the player window through these.
#include "mediacentre/mainwindow/main_frame.h"
#include "mediacentre/player/playback_routing.h"
#include "mediacentre/player/player_frame.h"

namespace quilmo::media {

std::pair<std::string, std::string> PlaybackRouting::player_item() const {
    if (!player_frame || !player_frame->station) return {};
    return {player_frame->station->name, player_frame->station->source};
}

void PlaybackRouting::apply_player_volume_preferences() {
    if (player_frame) player_frame->apply_volume_preferences();
}

void PlaybackRouting::rebuild_player_accelerators() {
    if (player_frame) player_frame->rebuild_accelerators();
}

void PlaybackRouting::open_options() { frame_.on_options(); }

}  // namespace quilmo::media
