#pragma once
// platform_ui: a top-level window's first layout.

namespace quilmo::platform {

/// From now on, every top-level window of the process is first laid out at the
/// size it asks for. wx otherwise lays a window it shows for the first time out once
/// at a placeholder size of 2 by 1 pixels while it waits for the window manager's
/// frame sizes, and the toolkit reports critical faults of the controls squeezed
/// into it. Once the toolkit is up; a second call does nothing.
void lay_out_windows_first_at_their_size();

}  // namespace quilmo::platform
