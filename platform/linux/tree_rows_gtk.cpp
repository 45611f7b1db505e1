// A data view's rows walked through its model's own places: the toolkit's tree
// model of wx answers "the next row" and "the path of a row" by searching the
// siblings; for a view that has places, those two are answered from them.
#include <quilmo/platform/tree_rows.h>

#include <wx/dataview.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <vector>

namespace quilmo::platform {
namespace {

struct Walked {
    GtkTreeModel* model;
    const TreeRowPlaces* places;
};

// Few views have places; all on the UI thread.
std::vector<Walked>& walked() {
    static std::vector<Walked> views;
    return views;
}

const TreeRowPlaces* places_of(GtkTreeModel* model) {
    for (const Walked& w : walked())
        if (w.model == model) return w.places;
    return nullptr;
}

// The toolkit model's own answers, kept for every other view of its kind.
gboolean (*own_iter_next)(GtkTreeModel*, GtkTreeIter*) = nullptr;
GtkTreePath* (*own_get_path)(GtkTreeModel*, GtkTreeIter*) = nullptr;

gboolean iter_next(GtkTreeModel* model, GtkTreeIter* iter) {
    const TreeRowPlaces* places = places_of(model);
    // A stamp of 0 is an iterator the model has let go of (the view losing its model).
    if (!places || iter->stamp == 0 || !iter->user_data) return own_iter_next(model, iter);
    void* next = places->next_sibling(iter->user_data);
    if (!next) return FALSE;
    iter->user_data = next;
    return TRUE;
}

GtkTreePath* get_path(GtkTreeModel* model, GtkTreeIter* iter) {
    const TreeRowPlaces* places = places_of(model);
    if (!places || iter->stamp == 0 || !iter->user_data) return own_get_path(model, iter);
    GtkTreePath* path = gtk_tree_path_new();
    for (void* row = iter->user_data; row; row = places->parent_of(row))
        gtk_tree_path_prepend_index(path, places->place_of(row));
    return path;
}

GtkTreeModel* model_of(wxDataViewCtrl* tree) {
    GtkWidget* view = tree ? tree->GtkGetTreeView() : nullptr;
    return view && GTK_IS_TREE_VIEW(view) ? gtk_tree_view_get_model(GTK_TREE_VIEW(view)) : nullptr;
}

}  // namespace

void walk_rows_by_places(wxDataViewCtrl* tree, const TreeRowPlaces* places) {
    GtkTreeModel* model = model_of(tree);
    if (!model || !places) return;
    // The interface is the model class's, shared by every view of wx's kind: it is
    // taken over once, and hands every model without places back to wx.
    auto* iface = static_cast<GtkTreeModelIface*>(
        g_type_interface_peek(G_OBJECT_GET_CLASS(model), GTK_TYPE_TREE_MODEL));
    if (!iface) return;
    if (iface->iter_next != iter_next) {
        if (own_iter_next) return;  // a second kind of model: left to its own walk
        own_iter_next = iface->iter_next;
        own_get_path = iface->get_path;
        iface->iter_next = iter_next;
        iface->get_path = get_path;
    }
    forget_row_places(places);
    walked().push_back({model, places});
}

void forget_row_places(const TreeRowPlaces* places) {
    auto& views = walked();
    views.erase(std::remove_if(views.begin(), views.end(),
                               [&](const Walked& w) { return w.places == places; }),
                views.end());
}

}  // namespace quilmo::platform
