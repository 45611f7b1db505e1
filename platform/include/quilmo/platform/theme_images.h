#pragma once
// platform_ui: how the toolkit's theme draws the controls' state marks.

namespace quilmo::platform {

/// The default theme draws a check box's mark and a radio button's dot from SVG
/// images first, and the first such control a window measures opens the SVG
/// renderer (about 6.6 MiB) for them; the theme's own bitmap forms of the same
/// images look alike. From now on those are drawn instead. Other themes are left
/// to draw as they do. Once the toolkit is up; a second call does nothing.
void draw_state_marks_from_bitmaps();

}  // namespace quilmo::platform
