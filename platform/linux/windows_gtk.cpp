// Native handles of our own wx windows: the X id of the GDK window of the top level.
#include <quilmo/platform/first_layout.h>
#include <quilmo/platform/windows.h>

#include <wx/toplevel.h>
#include <wx/window.h>

#include <X11/Xatom.h>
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

namespace {

wxTopLevelWindow* wx_window_of(GtkWidget* widget) {
    for (wxWindow* window : wxTopLevelWindows)
        if (window->GetHandle() == widget) return dynamic_cast<wxTopLevelWindow*>(window);
    return nullptr;
}

// wx shows a window of a kind it has not shown before to the toolkit only once the
// window manager has told its frame sizes, which a busy one tells late: until then
// the window is shown to the program and not yet to the toolkit.
bool shown(GtkWidget* widget) {
    if (gtk_widget_get_visible(widget)) return true;
    const wxTopLevelWindow* window = wx_window_of(widget);
    return window && window->IsShown();
}

}  // namespace

WindowHandle other_modal_window(wxWindow* window) {
    wxWindow* top = window ? wxGetTopLevelParent(window) : nullptr;
    GtkWidget* own = top ? top->GetHandle() : nullptr;
    GList* windows = gtk_window_list_toplevels();
    WindowHandle found = 0;
    for (GList* item = windows; item && !found; item = item->next) {
        GtkWidget* candidate = GTK_WIDGET(item->data);
        if (candidate == own || !gtk_window_get_modal(GTK_WINDOW(candidate)) || !shown(candidate))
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

constexpr char kNeededClient[] = "quilmo-needed-client";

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
        if (wxTopLevelWindow* window = wx_window_of(widget)) {
            // Its controls at that size too, before anything (the window brought to
            // the front, say) shows it ahead of wx.
            window->SendSizeEvent();
            // Its smallest size was worked out with no frame: kept for when the
            // frame sizes come.
            const wxSize needed = window->GetMinClientSize();
            if (needed.x > 0 || needed.y > 0)
                g_object_set_data_full(G_OBJECT(widget), kNeededClient, new wxSize(needed),
                                       [](gpointer size) { delete static_cast<wxSize*>(size); });
        }
    }
    g_signal_chain_from_overridden_handler(widget);
}

// Once the frame sizes come, wx keeps the whole window at the size it had without
// them and narrows its inside by the frame, below what a window fitted to its
// controls needs. Told first that the whole window is at least the inside it
// needs plus the frame, it widens the window by the frame instead.
gboolean keep_inside_at_frame_sizes(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
    auto* widget = GTK_WIDGET(g_value_get_object(&values[0]));
    const auto* event = static_cast<const GdkEventProperty*>(g_value_get_boxed(&values[1]));
    if (!GTK_IS_WINDOW(widget) || !event || event->state != GDK_PROPERTY_NEW_VALUE ||
        event->atom != gdk_atom_intern_static_string("_NET_FRAME_EXTENTS"))
        return TRUE;
    const auto* needed =
        static_cast<const wxSize*>(g_object_get_data(G_OBJECT(widget), kNeededClient));
    GdkWindow* gdk_window = gtk_widget_get_window(widget);
    wxTopLevelWindow* window = wx_window_of(widget);
    if (!needed || !gdk_window || !GDK_IS_X11_WINDOW(gdk_window) || !window) return TRUE;
    Display* display = GDK_WINDOW_XDISPLAY(gdk_window);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool read =
        XGetWindowProperty(display, GDK_WINDOW_XID(gdk_window),
                           gdk_x11_get_xatom_by_name_for_display(gdk_window_get_display(gdk_window),
                                                                 "_NET_FRAME_EXTENTS"),
                           0, 4, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        type == XA_CARDINAL && format == 32 && count == 4;
    if (read) {
        // left, right, top, bottom
        const long* frame = reinterpret_cast<const long*>(data);
        window->SetMinSize(wxSize(needed->x > 0 ? needed->x + int(frame[0] + frame[1]) : -1,
                                  needed->y > 0 ? needed->y + int(frame[2] + frame[3]) : -1));
    }
    if (data) XFree(data);
    g_object_set_data(G_OBJECT(widget), kNeededClient, nullptr);
    return TRUE;
}

}  // namespace

void lay_out_windows_first_at_their_size() {
    static const bool installed = [] {
        // The signals exist once the class does; kept referenced for the process.
        g_type_class_ref(GTK_TYPE_WINDOW);
        g_signal_override_class_handler("realize", GTK_TYPE_WINDOW,
                                        G_CALLBACK(realize_at_requested_size));
        // An emission hook runs before wx's own handler of the property change.
        g_signal_add_emission_hook(g_signal_lookup("property-notify-event", GTK_TYPE_WIDGET), 0,
                                   keep_inside_at_frame_sizes, nullptr, nullptr);
        return true;
    }();
    (void)installed;
}

}  // namespace quilmo::platform
