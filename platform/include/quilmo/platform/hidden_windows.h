#pragma once
// platform_ui: a top-level window hidden while the desktop maps it.

namespace quilmo::platform {

/// From now on, a top-level window of the process hidden between its show and the
/// desktop's answer that it is mapped stays hidden. wx otherwise takes the late
/// answer for a show: the window counts as shown while nothing is on screen, the
/// next Show() does nothing and the next raise puts the window back on screen.
/// Once the toolkit is up; a second call does nothing.
void keep_hidden_windows_hidden();

}  // namespace quilmo::platform
