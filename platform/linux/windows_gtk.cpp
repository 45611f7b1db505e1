// Native handles of our own wx windows: the X id of the GDK window of the top level.
#include <quilmo/platform/first_layout.h>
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
        // Only a box shown over `window` (its transient, or a transient's) counts:
        // a window shown over a modal dialog is the newer one.
        bool over_window = false;
        for (GtkWindow* parent = gtk_window_get_transient_for(GTK_WINDOW(candidate));
             parent && !over_window; parent = gtk_window_get_transient_for(parent))
            over_window = GTK_WIDGET(parent) == own;
        if (!over_window) continue;
        GdkWindow* gdk_window = gtk_widget_get_window(candidate);
        if (gdk_window && GDK_IS_X11_WINDOW(gdk_window)) found = gdk_x11_window_get_xid(gdk_window);
    }
    g_list_free(windows);
    return found;
}

void lay_out_first_at_default_size(wxWindow* top_level) {
    GtkWidget* widget = top_level ? top_level->GetHandle() : nullptr;
    if (!widget || !GTK_IS_WINDOW(widget) || gtk_widget_get_realized(widget)) return;
    GtkAllocation allocation;
    gtk_widget_get_allocation(widget, &allocation);
    // GTK's mark of a widget never allocated; wx narrows it to 2 pixels for its
    // first layout.
    if (allocation.width != 1 || allocation.height != 1) return;
    gint width = 0, height = 0;
    gtk_window_get_default_size(GTK_WINDOW(widget), &width, &height);
    if (width <= 1 || height <= 1) return;
    allocation.width = width;
    allocation.height = height;
    gtk_widget_set_allocation(widget, &allocation);
}

}  // namespace quilmo::platform
