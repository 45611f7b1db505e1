#include <quilmo/platform/events.h>

#include <gtk/gtk.h>

namespace quilmo::platform {

bool handling_key_press() {
    GdkEvent* event = gtk_get_current_event();
    if (!event) return false;
    const bool key = gdk_event_get_event_type(event) == GDK_KEY_PRESS;
    gdk_event_free(event);
    return key;
}

}  // namespace quilmo::platform
