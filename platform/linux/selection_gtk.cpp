#include <quilmo/platform/selection.h>

#include <gtk/gtk.h>

namespace quilmo::platform {

void keep_focus_from_selecting_text() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  g_object_set(settings, "gtk-entry-select-on-focus", FALSE, "gtk-label-select-on-focus", FALSE,
               nullptr);
}

}  // namespace quilmo::platform
