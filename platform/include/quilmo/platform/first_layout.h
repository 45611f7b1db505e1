#pragma once
// platform_ui: a top-level window's first layout.

class wxWindow;

namespace quilmo::platform {

/// Before a top-level window's first showing: gives the toolkit's window its
/// default size as its first allocation. wx otherwise lays it out once at a
/// placeholder width of 2 pixels while it waits for the window manager's frame
/// sizes, and a menu bar given that width reports a critical fault. Nothing for a
/// window laid out already.
void lay_out_first_at_default_size(wxWindow* top_level);

}  // namespace quilmo::platform
