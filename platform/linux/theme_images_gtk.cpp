/*
 * Makes GTK draw check box and radio button marks from PNG bitmaps, by adding a small style sheet
 * for the whole screen. The sheet points into Adwaita's resources, so the theme name is read first
 * and other themes are left alone. It is added at most once per process.
 */
#include <quilmo/platform/theme_images.h>

#include <cstring>

#include <gtk/gtk.h>

namespace quilmo::platform {

namespace {

// The default theme's own rules with their bitmap fallbacks alone (GTK keeps both
// forms of each mark in its resources).
constexpr const char* MARKS_CSS =
    "check:checked, treeview.view check:checked:selected {"
    " -gtk-icon-source: -gtk-recolor(url(\"resource:///org/gtk/libgtk/theme/Adwaita/assets/"
    "check-symbolic.symbolic.png\")); }\n"
    "check:indeterminate, treeview.view check:indeterminate:selected {"
    " -gtk-icon-source: -gtk-recolor(url(\"resource:///org/gtk/libgtk/theme/Adwaita/assets/"
    "dash-symbolic.symbolic.png\")); }\n"
    "radio:checked, treeview.view radio:checked:selected {"
    " -gtk-icon-source: -gtk-recolor(url(\"resource:///org/gtk/libgtk/theme/Adwaita/assets/"
    "bullet-symbolic.symbolic.png\")); }\n"
    "radio:indeterminate, treeview.view radio:indeterminate:selected {"
    " -gtk-icon-source: -gtk-recolor(url(\"resource:///org/gtk/libgtk/theme/Adwaita/assets/"
    "dash-symbolic.symbolic.png\")); }\n";

bool default_theme(GtkSettings* settings) {
    gchar* name = nullptr;
    g_object_get(settings, "gtk-theme-name", &name, nullptr);
    const bool adwaita =
        name && (std::strcmp(name, "Adwaita") == 0 || std::strcmp(name, "Adwaita-dark") == 0);
    // g_object_get handed out a copy of the name, so the comparison has to be finished before this
    // free.
    g_free(name);
    return adwaita;
}

}  // namespace

void draw_state_marks_from_bitmaps() {
    static bool done = false;
    if (done) return;
    GdkScreen* screen = gdk_screen_get_default();
    GtkSettings* settings = gtk_settings_get_default();
    if (!screen || !settings || !default_theme(settings)) return;
    // Set only after screen, settings and theme have passed: a call made too early, or under
    // another theme, leaves a later one free to try again.
    done = true;
    GtkCssProvider* provider = gtk_css_provider_new();
    // Above the theme, below the user's own style sheet.
    if (gtk_css_provider_load_from_data(provider, MARKS_CSS, -1, nullptr))
        gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // Drops our own reference; the screen holds one on a provider added to it.
    g_object_unref(provider);
}

}  // namespace quilmo::platform
