// Where a playable item goes (the internal player or an outside one), the
// outside player's argument vector and the file kinds the routing tells apart.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quilmo::media {

inline constexpr const char* INTERNAL_PLAYER = "Quilmo Media Player";

enum class PlayerRoute { Internal, External, Unavailable };

/// "Quilmo Media Player" (and no setting) plays inside; Winamp, Foobar and VLC outside.
PlayerRoute route_for_player(const std::string& player);

/// The command word and its arguments for an outside player; none when the
/// address is empty or starts with "-", which the player would read as an option.
std::optional<std::vector<std::string>> external_player_argv(const std::string& player,
                                                             const std::string& address);

/// The shell's "file not found" result, given when an outside player cannot be started.
inline constexpr int PROGRAM_NOT_FOUND_RESULT = 2;
std::string external_player_failure_text(const std::string& player, int result);

bool is_playlist_file(const std::string& path);
bool is_playable_media_file(const std::string& path);

}  // namespace quilmo::media
