/*
 * Shows GTK's application chooser for a file and launches the chosen application with it. The call
 * blocks until the dialog is answered, and the result tells a cancelled dialog from a failed
 * launch; only a failure fills in error, when the caller passed one.
 */
#include <quilmo/platform/open_with.h>

#include <gtk/gtk.h>
#include <wx/toplevel.h>
#include <wx/window.h>

namespace quilmo::platform {

OpenWithResult open_with_dialog(wxWindow* parent, const std::filesystem::path& file,
                                std::string* error) {
    // Stays null when there is no parent or it has no top-level window; GTK accepts a dialog
    // without an owner.
    GtkWindow* owner = nullptr;
    if (parent)
        if (auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(parent)))
            owner = GTK_WINDOW(top->GetHandle());
    GFile* g_file = g_file_new_for_path(file.c_str());
    GtkWidget* dialog = gtk_app_chooser_dialog_new(owner, GTK_DIALOG_MODAL, g_file);
    g_object_unref(g_file);
    // Every application is offered, the file's type's own first.
    gtk_app_chooser_widget_set_show_all(
        GTK_APP_CHOOSER_WIDGET(gtk_app_chooser_dialog_get_widget(GTK_APP_CHOOSER_DIALOG(dialog))),
        TRUE);
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    OpenWithResult result = OpenWithResult::Cancelled;
    if (response == GTK_RESPONSE_OK) {
        // Returns a reference of our own, or null when nothing is selected, so it is released
        // below.
        GAppInfo* app = gtk_app_chooser_get_app_info(GTK_APP_CHOOSER(dialog));
        // From here the user has confirmed, so anything short of a successful launch counts as
        // Failed.
        result = OpenWithResult::Failed;
        if (app) {
            GFile* target = g_file_new_for_path(file.c_str());
            GList* files = g_list_append(nullptr, target);
            GError* launch_error = nullptr;
            if (g_app_info_launch(app, files, nullptr, &launch_error))
                result = OpenWithResult::Opened;
            else if (error)
                *error = launch_error ? launch_error->message : "the application did not start";
            if (launch_error) g_error_free(launch_error);
            // Frees only the list's links; the GFile inside it is released separately.
            g_list_free(files);
            g_object_unref(target);
            g_object_unref(app);
        } else if (error) {
            *error = "no application was chosen";
        }
    }
    gtk_widget_destroy(dialog);
    return result;
}

}  // namespace quilmo::platform
