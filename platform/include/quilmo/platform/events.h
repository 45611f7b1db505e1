#pragma once
// platform_ui: what the toolkit is handling at this moment.

namespace quilmo::platform {

/// True while the program handles an event that a key press caused, e.g. a list's
/// activation: GTK turns Enter on a list into the list's double-click before the
/// key reaches the program's key handlers, and this tells the two apart.
bool handling_key_press();

}  // namespace quilmo::platform
