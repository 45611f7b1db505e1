#pragma once
// platform_ui: what the toolkit is handling at this moment.

#include <optional>

namespace quilmo::platform {

/// True while the program handles an event that a key press caused, e.g. a list's
/// activation: GTK turns Enter on a list into the list's double-click before the
/// key reaches the program's key handlers, and this tells the two apart.
bool handling_key_press();

/// The key value of a physical key (the toolkit's hardware key code) with no modifier
/// but Num Lock: the digit under Ctrl+Shift+0 where the shifted key value is a
/// parenthesis, the keypad digit under Shift. Nothing when the key has none.
std::optional<long> unmodified_key_value(unsigned hardware_keycode);

/// The console a key value switches to (X gives Ctrl+Alt+F1 to F12 as these where
/// the server leaves the key to the program), 1 to 12; 0 for any other key value.
int console_switch_key(long key_value);

}  // namespace quilmo::platform
