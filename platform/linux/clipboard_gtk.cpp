// Reads of a clipboard that this process's own GTK holds (a text field's Copy). GTK
// answers a request of its own windows in the call itself, with no round trip over X
// that our blocked main loop would have to serve.
#include "platform/linux/clipboard_internal.h"

#include <wx/thread.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace quilmo::platform {
namespace {

GtkClipboard* own_clipboard() {
    GdkDisplay* display = gdk_display_get_default();
    return display ? gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD) : nullptr;
}

class ToolkitClipboard final : public clipboard_detail::InProcessClipboard {
  public:
    bool answers(unsigned long owner) override {
        // Another thread's read is answered over X by the main loop as usual.
        if (!wxIsMainThread()) return false;
        GdkDisplay* display = gdk_display_get_default();
        return display && GDK_IS_X11_DISPLAY(display) &&
               gdk_x11_window_lookup_for_display(display, owner) != nullptr;
    }

    std::optional<std::string> text() override {
        GtkClipboard* clipboard = own_clipboard();
        gchar* text = clipboard ? gtk_clipboard_wait_for_text(clipboard) : nullptr;
        if (!text) return std::nullopt;
        std::string result = text;
        g_free(text);
        return result;
    }

    std::optional<std::string> data(const std::string& target) override {
        GtkClipboard* clipboard = own_clipboard();
        if (!clipboard) return std::nullopt;
        GtkSelectionData* data =
            gtk_clipboard_wait_for_contents(clipboard, gdk_atom_intern(target.c_str(), FALSE));
        if (!data) return std::nullopt;
        std::optional<std::string> result;
        const gint length = gtk_selection_data_get_length(data);
        if (length >= 0 && gtk_selection_data_get_format(data) == 8)
            result.emplace(reinterpret_cast<const char*>(gtk_selection_data_get_data(data)),
                           static_cast<std::size_t>(length));
        gtk_selection_data_free(data);
        return result;
    }

    std::vector<std::string> targets() override {
        std::vector<std::string> names;
        GtkClipboard* clipboard = own_clipboard();
        GdkAtom* atoms = nullptr;
        gint count = 0;
        if (!clipboard || !gtk_clipboard_wait_for_targets(clipboard, &atoms, &count)) return names;
        for (gint i = 0; i < count; ++i) {
            gchar* name = gdk_atom_name(atoms[i]);
            if (!name) continue;
            names.emplace_back(name);
            g_free(name);
        }
        g_free(atoms);
        return names;
    }
};

ToolkitClipboard toolkit_clipboard;

}  // namespace
}  // namespace quilmo::platform

// Nothing calls into this file: every program of the toolkit's layer links it by this
// name (platform/CMakeLists.txt), and it hands itself over at start.
extern "C" const bool quilmo_toolkit_clipboard =
    (quilmo::platform::clipboard_detail::set_in_process_clipboard(
         &quilmo::platform::toolkit_clipboard),
     true);
