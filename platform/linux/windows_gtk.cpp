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

namespace {

// wx realizes a window it shows first at a placeholder allocation of 2 by 1 pixels
// and keeps it hidden until the window manager has told its frame sizes. The
// toolkit's window is then made at that size, the window manager answers with it,
// and the window is laid out at it once before its own size comes: its controls,
// squeezed to nothing, raise critical faults. Made at the size it is about to ask
// for, the window is never laid out smaller than it needs.
void realize_at_requested_size(GtkWidget* widget) {
    GtkAllocation allocation;
    gtk_widget_get_allocation(widget, &allocation);
    const bool placeholder =
        allocation.x == -1 && allocation.y == -1 && allocation.width == 2 && allocation.height == 1;
    if (placeholder && gtk_widget_is_toplevel(widget)) {
        gint width = 0, height = 0;
        // Not yet shown: the size the window will request, its hints applied.
        gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
        if (width > allocation.width && height > allocation.height) {
            allocation.width = width;
            allocation.height = height;
            gtk_widget_set_allocation(widget, &allocation);
        }
    }
    g_signal_chain_from_overridden_handler(widget);
}

}  // namespace

void lay_out_windows_first_at_their_size() {
    static const bool installed = [] {
        // The signal exists once the class does; kept referenced for the process.
        g_type_class_ref(GTK_TYPE_WINDOW);
        g_signal_override_class_handler("realize", GTK_TYPE_WINDOW,
                                        G_CALLBACK(realize_at_requested_size));
        return true;
    }();
    (void)installed;
}

}  // namespace quilmo::platform
