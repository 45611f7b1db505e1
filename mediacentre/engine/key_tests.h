// Key tests shared by the media centre's keyboard handlers. They take the
// toolkit key code of the event (wxKeyEvent::GetKeyCode), so they need no GUI.
#pragma once

#include <optional>

namespace quilmo::media {

/// The Return key or the keypad Enter key.
bool is_enter_key(int key_code);

/// "0" to "9" for a top-row or keypad digit key; no value for any other key.
std::optional<char> key_event_digit(int key_code);

}  // namespace quilmo::media
