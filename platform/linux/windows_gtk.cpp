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

WindowHandle other_modal_window(wxWindow* window) {
    wxWindow* top = window ? wxGetTopLevelParent(window) : nullptr;
    GtkWidget* own = top ? top->GetHandle() : nullptr;
    GList* windows = gtk_window_list_toplevels();
    WindowHandle found = 0;
    for (GList* item = windows; item && !found; item = item->next) {
        GtkWidget* candidate = GTK_WIDGET(item->data);
        if (candidate == own || !gtk_window_get_modal(GTK_WINDOW(candidate)) ||
            !gtk_widget_get_visible(candidate))
            continue;
        GdkWindow* gdk_window = gtk_widget_get_window(candidate);
        if (gdk_window && GDK_IS_X11_WINDOW(gdk_window)) found = gdk_x11_window_get_xid(gdk_window);
    }
    g_list_free(windows);
    return found;
}

}  // namespace quilmo::platform
