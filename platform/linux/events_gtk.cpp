/*
 * Answers keyboard questions from GTK's current event and the display's keymap, keeping no state
 * of its own.
 */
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

std::optional<long> unmodified_key_value(unsigned hardware_keycode) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::nullopt;
    guint keyval = 0;
    // Only Mod2, customarily Num Lock, is held down here, so keypad keys give digits. Group 0 is
    // the first layout.
    if (!gdk_keymap_translate_keyboard_state(gdk_keymap_get_for_display(display), hardware_keycode,
                                             GDK_MOD2_MASK, 0, &keyval, nullptr, nullptr, nullptr))
        return std::nullopt;
    return static_cast<long>(keyval);
}

int console_switch_key(long key_value) {
    if (key_value < GDK_KEY_Switch_VT_1 || key_value > GDK_KEY_Switch_VT_12) return 0;
    // GDK_KEY_Switch_VT_3 gives 3, and 0 is left to mean any other key.
    return static_cast<int>(key_value - GDK_KEY_Switch_VT_1) + 1;
}

}  // namespace quilmo::platform
