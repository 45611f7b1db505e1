// The second start's signal to the running copy: one JSON line with the token on
// 127.0.0.1:48116. The token is a setting (default the program's own value), read
// alike by the sender and the listener.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quilmo::notes {

inline constexpr const char* INSTANCE_IPC_HOST = "127.0.0.1";
inline constexpr std::uint16_t INSTANCE_IPC_PORT = 48116;
inline constexpr const char* DEFAULT_INSTANCE_IPC_TOKEN = "QuilmoNotesActivate";
/// In the default data folder: {"token": "<text>"}.
inline constexpr const char* INSTANCE_SETTINGS_FILE = "quilmo_notes_instance.json";

/// The token from the setting, else DEFAULT_INSTANCE_IPC_TOKEN.
std::string instance_ipc_token();
/// {"token": "<token>"} and a line feed.
std::string activation_message(std::string_view token);
/// Whether a received request, trimmed, is one JSON object whose token equals `token`.
bool is_activation_request(std::string_view request, std::string_view token);

/// Tries for 2 s (0.4 s per connect, 0.1 s between tries); true once delivered.
bool send_activation_to_existing_instance(std::uint16_t port = INSTANCE_IPC_PORT);

}  // namespace quilmo::notes
