// Native handles of our own wx windows: the X id of the GDK window of the top level.
#include <quilmo/platform/windows.h>

#include <wx/toplevel.h>
#include <wx/window.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace quilmo::platform {

WindowHandle handle_of(wxWindow* window) {
    if (!window || window->IsBeingDeleted()) return 0;
    wxWindow* top = wxGetTopLevelParent(window);
    if (!top) return 0;
    GtkWidget* widget = top->GetHandle();
    if (!widget) return 0;
    GdkWindow* gdk_window = gtk_widget_get_window(widget);
    if (!gdk_window || !GDK_IS_X11_WINDOW(gdk_window)) return 0;
    return gdk_x11_window_get_xid(gdk_window);
}

}  // namespace quilmo::platform
