/*
 * Sorts player names into routes, builds the command for an outside player and tells playlist
 * files from playable media by extension. The functions keep no state and start nothing
 * themselves; a caller picks the route, runs the arguments and turns a failed result into text.
 */
#include "mediacentre/player/routing_rules.h"

#include "mediacentre/engine/explorer_integration.h"
#include "mediacentre/engine/media_folders.h"

namespace quilmo::media {

PlayerRoute route_for_player(const std::string& player) {
    if (player.empty() || player == INTERNAL_PLAYER) return PlayerRoute::Internal;
    if (player == "Winamp" || player == "Foobar" || player == "VLC") return PlayerRoute::External;
    return PlayerRoute::Unavailable;
}

std::optional<std::vector<std::string>> external_player_argv(const std::string& player,
                                                             const std::string& address) {
    if (address.empty() || address.front() == '-') return std::nullopt;
    // The command word must come first, as in a usual argument vector, with the player's own
    // arguments after it.
    std::vector<std::string> argv{player_command_word(player)};
    const auto args = external_player_args(player, address);
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

std::string external_player_failure_text(const std::string& player, int result) {
    if (result == PROGRAM_NOT_FOUND_RESULT)
        return "Could not start " + player + ". It was not found.";
    return "Could not start " + player + ". Starting it failed with error " +
           std::to_string(result) + ".";
}

bool is_playlist_file(const std::string& path) {
    // The extension is casefolded before the lookup, so the set's entries have to be in casefolded
    // form to match.
    return PLAYLIST_EXTENSIONS.contains(casefolded_extension(path));
}

bool is_playable_media_file(const std::string& path) {
    return PLAYABLE_MEDIA_EXTENSIONS.contains(casefolded_extension(path));
}

}  // namespace quilmo::media
