#include <quilmo/platform/selection.h>

#include <dlfcn.h>

#include <atomic>

#include <gtk/gtk.h>

namespace {

std::atomic<bool> primary_left_alone{false};

}  // namespace

// Every claim of an X selection by GTK widgets and by the toolkit's clipboard passes
// through this GDK call, which this definition stands in front of (the program exports
// it, see platform/desktop.cmake). While PRIMARY is left alone, a claim of it succeeds
// inside the process without reaching the X server, so the widget keeps its selection
// and the other program keeps PRIMARY.
extern "C" gboolean gdk_selection_owner_set_for_display(GdkDisplay* display, GdkWindow* owner,
                                                        GdkAtom selection, guint32 time,
                                                        gboolean send_event) {
    if (primary_left_alone.load() && selection == GDK_SELECTION_PRIMARY) return TRUE;
    using Real = gboolean (*)(GdkDisplay*, GdkWindow*, GdkAtom, guint32, gboolean);
    static const Real real =
        reinterpret_cast<Real>(dlsym(RTLD_NEXT, "gdk_selection_owner_set_for_display"));
    return real ? real(display, owner, selection, time, send_event) : FALSE;
}

namespace quilmo::platform {

void keep_focus_from_selecting_text() {
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return;
    g_object_set(settings, "gtk-entry-select-on-focus", FALSE, "gtk-label-select-on-focus", FALSE,
                 nullptr);
}

void leave_primary_selection_alone() { primary_left_alone.store(true); }

}  // namespace quilmo::platform
