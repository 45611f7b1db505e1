// Accessible names on GTK: wx's SetName stays inside wx, so the name goes on the ATK
// object of the GTK widget that takes the keyboard focus.
#include <quilmo/platform/accessibility.h>
#include <quilmo/platform/accessible_labels.h>
#include <quilmo/platform/list_rows.h>

#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dataview.h>
#include <wx/eventfilter.h>
#include <wx/listbox.h>
#include <wx/module.h>
#include <wx/radiobox.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace quilmo::platform {
namespace {

void collect_focusable(GtkWidget* widget, std::vector<GtkWidget*>& out);

void collect_child(GtkWidget* child, gpointer out) {
    collect_focusable(child, *static_cast<std::vector<GtkWidget*>*>(out));
}

// forall, not get_children: a combo box's button and entry are internal children.
void collect_focusable(GtkWidget* widget, std::vector<GtkWidget*>& out) {
    if (gtk_widget_get_can_focus(widget)) out.push_back(widget);
    if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), collect_child, &out);
}

// The widgets that should carry the name: the one the focus lands on, and for the
// combo boxes also the combo itself, which screen readers announce around it.
std::vector<GtkWidget*> targets_of(wxWindow* control) {
    std::vector<GtkWidget*> targets;
    if (auto* view = dynamic_cast<wxDataViewCtrl*>(control)) {
        if (GtkWidget* tree = view->GtkGetTreeView()) targets.push_back(tree);
        return targets;
    }
    GtkWidget* outer = control->GetHandle();
    if (!outer) return targets;
    if (dynamic_cast<wxComboBox*>(control) || dynamic_cast<wxChoice*>(control)) {
        // wxComboBox: its entry and its button (both take the focus on Tab); wxChoice:
        // the toggle button GTK puts inside the combo.
        targets.push_back(outer);
        collect_focusable(outer, targets);
        return targets;
    }
    if (GtkWidget* focus = control->GetConnectWidget(); focus && focus != outer) {
        targets.push_back(focus);  // the text view of a multi-line text, a list's tree view
        return targets;
    }
    targets.push_back(outer);
    return targets;
}

// The tree view a list draws its rows in, or nullptr.
GtkTreeView* tree_view_of(wxWindow* list) {
    if (auto* view = dynamic_cast<wxDataViewCtrl*>(list))
        return view->GtkGetTreeView() ? GTK_TREE_VIEW(view->GtkGetTreeView()) : nullptr;
    if (auto* box = dynamic_cast<wxListBox*>(list)) return box->m_treeview;
    return nullptr;
}

// The toolkit's file chooser leaves its name entry and its pane divider without
// accessible names: the entry takes its label's text ("Name"), the divider a name
// of its own.
void name_chooser_controls(GtkWidget* widget, gpointer) {
    if (gtk_widget_get_can_focus(widget)) {
        AtkObject* accessible = gtk_widget_get_accessible(widget);
        const char* name = accessible ? atk_object_get_name(accessible) : nullptr;
        if (accessible && (!name || !*name)) {
            std::string label;
            GList* labels = gtk_widget_list_mnemonic_labels(widget);
            if (labels && GTK_IS_LABEL(labels->data))
                label = gtk_label_get_text(GTK_LABEL(labels->data));
            g_list_free(labels);
            while (!label.empty() && (label.back() == ':' || label.back() == ' ')) label.pop_back();
            if (label.empty() && GTK_IS_PANED(widget)) label = "Places and files";
            if (!label.empty()) atk_object_set_name(accessible, label.c_str());
        }
    }
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(GTK_CONTAINER(widget), name_chooser_controls, nullptr);
}

// wx realizes a window whose showing waits for the window manager's frame sizes
// with GTK's mark of a widget never allocated (1 by 1 pixels at -1, -1), and the
// window keeps it until the window manager has answered its size: the focus can
// reach it before, and a screen reader that asks then is told the window is not
// showing and drops its activation (the title is never read). From its mapping on
// it says its size; its layout follows as ever.
void showing_from_its_mapping(GtkWidget* window) {
    if (!gtk_widget_is_toplevel(window)) return;
    GtkAllocation allocation;
    gtk_widget_get_allocation(window, &allocation);
    if (allocation.x + allocation.width > 0 || allocation.y + allocation.height > 0) return;
    gint width = 0, height = 0;
    gtk_window_get_default_size(GTK_WINDOW(window), &width, &height);
    if (GdkWindow* own = gtk_widget_get_window(window); own && (width <= 1 || height <= 1)) {
        width = gdk_window_get_width(own);
        height = gdk_window_get_height(own);
    }
    allocation = {0, 0, std::max(width, 1), std::max(height, 1)};
    gtk_widget_set_allocation(window, &allocation);
}

// As a window maps: it is showing; one shown as a dialog that the toolkit left a
// frame becomes a dialog (an alert, a file chooser and the like keep their roles).
gboolean on_window_mapped(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
    if (count < 1) return TRUE;
    GObject* object = static_cast<GObject*>(g_value_get_object(&values[0]));
    if (!GTK_IS_WINDOW(object)) return TRUE;
    GtkWindow* window = GTK_WINDOW(object);
    showing_from_its_mapping(GTK_WIDGET(window));
    if (GTK_IS_FILE_CHOOSER(object)) name_chooser_controls(GTK_WIDGET(window), nullptr);
    if (gtk_window_get_type_hint(window) != GDK_WINDOW_TYPE_HINT_DIALOG) return TRUE;
    AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(window));
    if (accessible && atk_object_get_role(accessible) == ATK_ROLE_FRAME)
        atk_object_set_role(accessible, ATK_ROLE_DIALOG);
    return TRUE;  // stays for the next window
}

// GTK's radio button hands out its group as a relation, and on the first request
// removes a group relation it never made (a toolkit complaint that a screen
// reader's first look at the button prints): one made here is there to remove.
void seed_group_relation(GtkWidget* widget) {
    if (!GTK_IS_RADIO_BUTTON(widget)) return;
    AtkObject* object = gtk_widget_get_accessible(widget);
    if (!object) return;
    AtkRelationSet* relations = atk_object_ref_relation_set(object);
    const bool has = relations && atk_relation_set_contains(relations, ATK_RELATION_MEMBER_OF);
    if (relations) g_object_unref(relations);
    if (!has) atk_object_add_relationship(object, ATK_RELATION_MEMBER_OF, object);
}

gboolean show_tabs_again(gpointer data) {
    auto* pointer = static_cast<GtkWidget**>(data);
    if (*pointer) {
        gtk_notebook_set_show_tabs(GTK_NOTEBOOK(*pointer), TRUE);
        g_object_remove_weak_pointer(G_OBJECT(*pointer), reinterpret_cast<gpointer*>(pointer));
    }
    delete pointer;
    return G_SOURCE_REMOVE;
}

// As a page goes, its accessible tells the screen reader it has gone, and GTK then
// looks the page's tab up in the notebook it has just left (a complaint for each
// page that a screen reader has seen, so for every page of a closing window).
// Without tabs shown there is nothing to look up; they are back once the removal
// is over, unless the notebook has gone with its window.
gboolean on_page_removed(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
    if (count < 1) return TRUE;
    GObject* object = static_cast<GObject*>(g_value_get_object(&values[0]));
    if (!GTK_IS_NOTEBOOK(object) || !gtk_notebook_get_show_tabs(GTK_NOTEBOOK(object))) return TRUE;
    gtk_notebook_set_show_tabs(GTK_NOTEBOOK(object), FALSE);
    auto* pointer = new GtkWidget*(GTK_WIDGET(object));
    g_object_add_weak_pointer(object, reinterpret_cast<gpointer*>(pointer));
    g_idle_add(show_tabs_again, pointer);
    return TRUE;
}

// wx gives a radio box's title, as it gives a label, to the next control it can
// focus (another group's frame, a button), which a screen reader then reads by that
// title: the title stays its own group's.
void keep_title_to_group(GObject* title, GParamSpec*, gpointer frame) {
    GtkWidget* target = gtk_label_get_mnemonic_widget(GTK_LABEL(title));
    if (target && target != frame && !gtk_widget_is_ancestor(target, GTK_WIDGET(frame)))
        gtk_label_set_mnemonic_widget(GTK_LABEL(title), nullptr);
}

AtkRelationSet* (*toolkit_radio_relations)(AtkObject*) = nullptr;

const char* const GROUP_NODE = "quilmo-radio-group-node";

// A screen reader counts a radio button's place among its parent's children (a
// panel's labels, fields and buttons, or a radio box's grid, which holds them last
// first) unless the button names a parent of its own. Each group has one, an object
// outside the tree that holds the group's shown buttons in their order (GTK lists a
// group last made first), kept on the group's first button.
void relate_to_group(AtkObject* accessible, AtkRelationSet* relations) {
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible));
    if (!widget || !GTK_IS_RADIO_BUTTON(widget)) return;
    GSList* group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(widget));
    if (!group) return;
    std::vector<AtkObject*> members;
    for (GSList* item = group; item; item = item->next)
        if (gtk_widget_get_visible(GTK_WIDGET(item->data)))
            members.insert(members.begin(), gtk_widget_get_accessible(GTK_WIDGET(item->data)));
    GObject* first = G_OBJECT(g_slist_last(group)->data);
    auto* node = static_cast<AtkObject*>(g_object_get_data(first, GROUP_NODE));
    if (!node) {
        node = ATK_OBJECT(g_object_new(ATK_TYPE_OBJECT, nullptr));
        atk_object_set_role(node, ATK_ROLE_GROUPING);
        g_object_set_data_full(first, GROUP_NODE, node, g_object_unref);
    }
    if (AtkObject* parent = atk_object_get_parent(accessible)) atk_object_set_parent(node, parent);
    AtkRelationSet* own = atk_object_ref_relation_set(node);
    if (AtkRelation* old = atk_relation_set_get_relation_by_type(own, ATK_RELATION_NODE_PARENT_OF))
        atk_relation_set_remove(own, old);
    if (!members.empty()) {
        AtkRelation* holds = atk_relation_new(members.data(), static_cast<gint>(members.size()),
                                              ATK_RELATION_NODE_PARENT_OF);
        atk_relation_set_add(own, holds);
        g_object_unref(holds);
    }
    g_object_unref(own);
    AtkRelation* child_of =
        atk_relation_set_get_relation_by_type(relations, ATK_RELATION_NODE_CHILD_OF);
    GPtrArray* targets = child_of ? atk_relation_get_target(child_of) : nullptr;
    if (targets && targets->len == 1 && g_ptr_array_index(targets, 0) == node) return;
    if (child_of) atk_relation_set_remove(relations, child_of);
    AtkRelation* in = atk_relation_new(&node, 1, ATK_RELATION_NODE_CHILD_OF);
    atk_relation_set_add(relations, in);
    g_object_unref(in);
}

// Every time it is asked while its group has changed, GTK's radio button removes
// its group relation, and complains when it has none (a button asked first, or
// one whose group changed before it was ever asked): one is always there to go,
// and GTK puts the real one back in its place.
AtkRelationSet* radio_relations(AtkObject* accessible) {
    if (accessible->relation_set &&
        !atk_relation_set_contains(accessible->relation_set, ATK_RELATION_MEMBER_OF))
        atk_object_add_relationship(accessible, ATK_RELATION_MEMBER_OF, accessible);
    AtkRelationSet* relations = toolkit_radio_relations(accessible);
    if (relations) relate_to_group(accessible, relations);
    return relations;
}

AtkStateSet* (*toolkit_combo_states)(AtkObject*) = nullptr;

// A combo box without an entry gives the focus to a button inside it that has no
// accessible of its own: the screen reader is told the combo box took the focus,
// but the combo box never says it is focused or focusable, so a query for the
// focused object finds nothing. It says so while its button has the focus.
AtkStateSet* combo_states(AtkObject* accessible) {
    AtkStateSet* states = toolkit_combo_states(accessible);
    GtkWidget* combo = gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible));
    if (!states || !combo || !GTK_IS_COMBO_BOX(combo) ||
        gtk_combo_box_get_has_entry(GTK_COMBO_BOX(combo)))
        return states;
    std::vector<GtkWidget*> parts;
    collect_focusable(combo, parts);
    for (GtkWidget* part : parts) {
        if (part == combo) continue;
        atk_state_set_add_state(states, ATK_STATE_FOCUSABLE);
        GtkWidget* top = gtk_widget_get_toplevel(combo);
        if (gtk_widget_has_focus(part) && GTK_IS_WINDOW(top) &&
            gtk_window_is_active(GTK_WINDOW(top)))
            atk_state_set_add_state(states, ATK_STATE_FOCUSED);
    }
    return states;
}

void (*toolkit_combo_initialize)(AtkObject*, gpointer) = nullptr;
const char* const COMBO_CHOSEN = "quilmo-combo-chosen";  // the choice last told, plus one

// A combo box's choice changed while its window is not in use (a dialog that sets
// it as it is made, before it is shown) is told to nobody: the screen reader takes
// the telling in its turn, once the window is active and the combo box focused,
// reads it as the user's choice and drops the window's own announcement.
void combo_changed(GtkComboBox* combo, gpointer) {
    const int chosen = gtk_combo_box_get_active(combo);
    if (GPOINTER_TO_INT(g_object_get_data(G_OBJECT(combo), COMBO_CHOSEN)) == chosen + 1) return;
    g_object_set_data(G_OBJECT(combo), COMBO_CHOSEN, GINT_TO_POINTER(chosen + 1));
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(combo));
    if (!GTK_IS_WINDOW(top) || !gtk_window_is_active(GTK_WINDOW(top))) return;
    AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(combo));
    g_object_notify(G_OBJECT(accessible), "accessible-name");
    g_signal_emit_by_name(accessible, "selection-changed");
}

// The toolkit tells of every change of choice, from a handler of its own that it
// connects as the accessible object is made; that one is held, and ours tells.
void combo_initialize(AtkObject* accessible, gpointer widget) {
    const guint changed = g_signal_lookup("changed", GTK_TYPE_COMBO_BOX);
    const auto toolkit_handler = [&] {
        return g_signal_handler_find(widget,
                                     GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA),
                                     changed, 0, nullptr, nullptr, nullptr);
    };
    const gulong before = GTK_IS_COMBO_BOX(widget) ? toolkit_handler() : 0;
    toolkit_combo_initialize(accessible, widget);
    if (!GTK_IS_COMBO_BOX(widget)) return;
    const gulong told = toolkit_handler();
    if (!told || told == before) return;
    g_signal_handler_block(widget, told);
    g_object_set_data(G_OBJECT(widget), COMBO_CHOSEN,
                      GINT_TO_POINTER(gtk_combo_box_get_active(GTK_COMBO_BOX(widget)) + 1));
    g_signal_connect(widget, "changed", G_CALLBACK(combo_changed), nullptr);
}

AtkStateSet* (*toolkit_tree_states)(AtkObject*) = nullptr;
void (*toolkit_tree_initialize)(AtkObject*, gpointer) = nullptr;
const char* const HELD_STATES = "quilmo-held-states";
const char* const HAS_ACCESSIBLE = "quilmo-has-accessible";

// Marks the list whose accessible object is made: before that, rows come and go
// untold, and asking for the object to hold its states would make it.
void tree_initialize(AtkObject* accessible, gpointer widget) {
    toolkit_tree_initialize(accessible, widget);
    if (G_IS_OBJECT(widget)) g_object_set_data(G_OBJECT(widget), HAS_ACCESSIBLE, accessible);
}

// While a list's rows are refilled, the toolkit tells the accessibility bridge of
// every cell that goes or comes, and the bridge asks the list for its states each
// time: the states taken before the refill answer, which it does not change.
AtkStateSet* tree_states(AtkObject* accessible) {
    if (auto* held =
            static_cast<AtkStateSet*>(g_object_get_data(G_OBJECT(accessible), HELD_STATES)))
        return ATK_STATE_SET(g_object_ref(held));
    return toolkit_tree_states(accessible);
}

void (*toolkit_focus_event)(AtkObject*, gboolean) = nullptr;
void (*toolkit_entry_notify)(GObject*, GParamSpec*) = nullptr;
const char* const FOCUS_UNTOLD = "quilmo-focus-untold";
const char* const CARET_HELD = "quilmo-caret-held";
const char* const CARET_PROPERTIES[] = {"cursor-position", "selection-bound"};

// What a text's caret and selection did while its focus was untold, told now.
void tell_held_caret(GtkWidget* widget) {
    const auto held = GPOINTER_TO_UINT(g_object_steal_data(G_OBJECT(widget), CARET_HELD));
    for (unsigned i = 0; i < std::size(CARET_PROPERTIES); ++i)
        if (held & (1u << i))
            if (GParamSpec* property =
                    g_object_class_find_property(G_OBJECT_GET_CLASS(widget), CARET_PROPERTIES[i]))
                toolkit_entry_notify(G_OBJECT(widget), property);
}

gboolean focus_told(gpointer data) {
    auto* weak = static_cast<GWeakRef*>(data);
    if (auto* widget = static_cast<GtkWidget*>(g_weak_ref_get(weak))) {
        g_object_set_data(G_OBJECT(widget), FOCUS_UNTOLD, nullptr);
        tell_held_caret(widget);
        g_object_unref(widget);
    }
    g_weak_ref_clear(weak);
    delete weak;
    return G_SOURCE_REMOVE;
}

// GTK tells of a control taking the focus twice: as the focus arrives, and again
// once it has settled (an idle later, from the object that then holds the focused
// state). A text selected as the focus reaches it tells of its selection between
// the two, and Orca, which skips the first as repeated, takes the selection for the
// focus move and reads it without the control's name. Only the settled telling is
// kept; a text's caret and selection are told after it (the toolkit's idle, then
// this one of lower priority).
void focus_event(AtkObject* accessible, gboolean focus_in) {
    GtkWidget* widget = GTK_IS_ACCESSIBLE(accessible)
                            ? gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible))
                            : nullptr;
    if (!widget) return toolkit_focus_event(accessible, focus_in);
    if (!focus_in) {
        // Left before the toolkit told of it (the focus only passed through): told
        // now, so that the focus's coming back is told as a move too.
        if (g_object_steal_data(G_OBJECT(widget), FOCUS_UNTOLD))
            toolkit_focus_event(accessible, TRUE);
        tell_held_caret(widget);
        return toolkit_focus_event(accessible, focus_in);
    }
    if (g_object_get_data(G_OBJECT(widget), FOCUS_UNTOLD)) return;
    g_object_set_data(G_OBJECT(widget), FOCUS_UNTOLD, GINT_TO_POINTER(1));
    auto* weak = new GWeakRef;
    g_weak_ref_init(weak, widget);
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE + 10, focus_told, weak, nullptr);
}

bool window_met(GtkWidget* widget);

// A field filled as its window is built tells of its caret twice (to the end of its
// text, then back), to a screen reader that works through every such telling before
// the window's activation: untold, as the focus tells where the caret is anyway.
void entry_notify(GObject* widget, GParamSpec* property) {
    for (unsigned i = 0; i < std::size(CARET_PROPERTIES); ++i) {
        if (g_strcmp0(property->name, CARET_PROPERTIES[i]) != 0) continue;
        if (!g_object_get_data(widget, FOCUS_UNTOLD)) {
            if (!window_met(GTK_WIDGET(widget))) return;
            break;
        }
        const auto held = GPOINTER_TO_UINT(g_object_get_data(widget, CARET_HELD));
        g_object_set_data(widget, CARET_HELD, GUINT_TO_POINTER(held | (1u << i)));
        return;
    }
    toolkit_entry_notify(widget, property);
}

// The classes made before the patch copied the toolkit's function; those made after
// inherit the patched one.
template <class Class, class Function>
void patch_made_classes(GType type, Function Class::*slot, Function toolkit, Function ours) {
    if (auto* made = static_cast<Class*>(g_type_class_peek(type)); made && made->*slot == toolkit)
        made->*slot = ours;
    guint count = 0;
    GType* children = g_type_children(type, &count);
    for (guint i = 0; i < count; ++i) patch_made_classes(children[i], slot, toolkit, ours);
    g_free(children);
}

const char* const WINDOW_MET = "quilmo-window-met";
const char* const WINDOW_GOING = "quilmo-window-going";

// Whether a screen reader has met the control's window: mapped and active once
// since. What a window tells before (its pages, choices and rows as it is built),
// a screen reader hears later and takes for the focus: it then drops the window's
// activation as that of a window it is already in, and a dialog opening is never
// heard as a dialog.
bool window_met(GtkWidget* widget) {
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    // Active already: a window that took the focus before the hooks were in.
    return GTK_IS_WINDOW(top) &&
           (g_object_get_data(G_OBJECT(top), WINDOW_MET) ||
            (gtk_widget_get_mapped(top) && gtk_window_is_active(GTK_WINDOW(top))));
}

void (*toolkit_tree_grab_focus)(GtkWidget*) = nullptr;
const char* const CURSOR_UNTOLD = "quilmo-cursor-untold";

// GTK puts a list's cursor on a row as the list takes the focus, and tells a screen
// reader of the row even in a window not yet met; told as the window opens, it is a
// move that stops Orca while it says the window's title. In a window not met the
// list takes the focus alone, on its chosen row (chosen as the window is met): Orca
// reads the title, then the list's focus as that row. Its cursor comes once that
// focus is told (on_state_told), on the row Orca is on already, heard as nothing.

// The row the toolkit's cursor would come to, chosen now.
void choose_cursor_row(GtkWidget* widget) {
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(widget));
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(widget));
    const GtkSelectionMode mode = gtk_tree_selection_get_mode(selection);
    GtkTreeIter first;
    if (model && mode != GTK_SELECTION_MULTIPLE && mode != GTK_SELECTION_NONE &&
        gtk_tree_selection_count_selected_rows(selection) == 0 &&
        gtk_tree_model_get_iter_first(model, &first))
        gtk_tree_selection_select_iter(selection, &first);
}

bool has_cursor(GtkWidget* widget) {
    GtkTreePath* cursor = nullptr;
    gtk_tree_view_get_cursor(GTK_TREE_VIEW(widget), &cursor, nullptr);
    if (cursor) gtk_tree_path_free(cursor);
    return cursor != nullptr;
}

void tree_grab_focus(GtkWidget* widget) {
    // The focus given again to the list that has it (wx does as its window is
    // activated) moves nothing.
    if (gtk_widget_is_focus(widget) && g_object_get_data(G_OBJECT(widget), CURSOR_UNTOLD)) return;
    if (window_met(widget)) {
        g_object_set_data(G_OBJECT(widget), CURSOR_UNTOLD, nullptr);
        return toolkit_tree_grab_focus(widget);
    }
    GTK_WIDGET_CLASS(g_type_class_peek(GTK_TYPE_CONTAINER))->grab_focus(widget);
    g_object_set_data(G_OBJECT(widget), CURSOR_UNTOLD, GINT_TO_POINTER(1));
}

// As a mapped window takes the focus, before the toolkit tells of its activation.
gboolean on_window_focused(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
    if (count < 1) return TRUE;
    GObject* object = static_cast<GObject*>(g_value_get_object(&values[0]));
    if (!GTK_IS_WINDOW(object) || !gtk_widget_get_mapped(GTK_WIDGET(object)) ||
        g_object_get_data(object, WINDOW_MET))
        return TRUE;
    g_object_set_data(object, WINDOW_MET, GINT_TO_POINTER(1));
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(object));
    if (GTK_IS_TREE_VIEW(focus) && g_object_get_data(G_OBJECT(focus), CURSOR_UNTOLD))
        choose_cursor_row(focus);
    return TRUE;
}

const char* const PENDING_CONTROL = "quilmo-pending-control";
gboolean on_list_focus_in(GtkWidget* widget, GdkEvent*, gpointer control);

// The cursor of a list that waits for it, put on the chosen row (or the one the
// program chose meanwhile) unless a click put it already.
void give_cursor(GtkWidget* focus) {
    if (!g_object_steal_data(G_OBJECT(focus), CURSOR_UNTOLD)) return;
    gpointer control = g_object_steal_data(G_OBJECT(focus), PENDING_CONTROL);
    if (has_cursor(focus)) return;
    if (control) on_list_focus_in(focus, nullptr, control);
    if (!has_cursor(focus)) toolkit_tree_grab_focus(focus);
}

gboolean cursor_told(gpointer data) {
    auto* weak = static_cast<GWeakRef*>(data);
    if (auto* widget = static_cast<GtkWidget*>(g_weak_ref_get(weak))) {
        if (gtk_widget_has_focus(widget) && window_met(widget)) give_cursor(widget);
        g_object_unref(widget);
    }
    g_weak_ref_clear(weak);
    delete weak;
    return G_SOURCE_REMOVE;
}

// A list's focus told in a window met, while its cursor waits: the cursor next,
// once the telling is through. Orca has then read the focus as the chosen row and
// hears the cursor's coming there as nothing.
gboolean on_state_told(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
    if (count < 3 || !G_VALUE_HOLDS_STRING(&values[1]) || !G_VALUE_HOLDS_BOOLEAN(&values[2]))
        return TRUE;
    auto* accessible = static_cast<GObject*>(g_value_get_object(&values[0]));
    if (!GTK_IS_ACCESSIBLE(accessible) || !g_value_get_boolean(&values[2]) ||
        g_strcmp0(g_value_get_string(&values[1]), "focused") != 0)
        return TRUE;
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible));
    if (GTK_IS_TREE_VIEW(widget) && g_object_get_data(G_OBJECT(widget), CURSOR_UNTOLD) &&
        window_met(widget)) {
        auto* weak = new GWeakRef;
        g_weak_ref_init(weak, widget);
        g_idle_add_full(G_PRIORITY_HIGH, cursor_told, weak, nullptr);
    }
    return TRUE;
}

// A key pressed before (no screen reader told of the focus): the cursor comes first,
// so that the key (a move, Enter, Space) acts from the chosen row.
gboolean on_key_pressed(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
    if (count < 1) return TRUE;
    GObject* object = static_cast<GObject*>(g_value_get_object(&values[0]));
    if (!GTK_IS_WINDOW(object)) return TRUE;
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(object));
    if (GTK_IS_TREE_VIEW(focus) && gtk_widget_has_focus(focus) && window_met(focus))
        give_cursor(focus);
    return TRUE;
}

gboolean on_window_unmapped(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
    if (count < 1) return TRUE;
    GObject* object = static_cast<GObject*>(g_value_get_object(&values[0]));
    if (!GTK_IS_WINDOW(object) || !g_object_get_data(object, WINDOW_MET)) return TRUE;
    g_object_set_data(object, WINDOW_MET, nullptr);
    return TRUE;
}

void (*toolkit_notebook_notify)(GObject*, GParamSpec*) = nullptr;

// A notebook tells of its current page once its window is met.
void notebook_notify(GObject* widget, GParamSpec* property) {
    if (!g_strcmp0(property->name, "page") && !window_met(GTK_WIDGET(widget))) return;
    toolkit_notebook_notify(widget, property);
}

void hold_handlers(gpointer instance, const char* signal, GType type) {
    const guint id = g_signal_lookup(signal, type);
    const auto match = GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_UNBLOCKED);
    while (const gulong handler =
               g_signal_handler_find(instance, match, id, 0, nullptr, nullptr, nullptr))
        g_signal_handler_block(instance, handler);
}

// The list's own handlers of its selection and cursor are held for good: letting go
// of the rows unselects them, and the program's handler of that would run on a window
// half destroyed.
void without_model(GtkWidget* widget, gpointer) {
    if (GTK_IS_TREE_VIEW(widget)) {
        auto* tree = GTK_TREE_VIEW(widget);
        hold_handlers(gtk_tree_view_get_selection(tree), "changed", GTK_TYPE_TREE_SELECTION);
        hold_handlers(tree, "cursor-changed", GTK_TYPE_TREE_VIEW);
        // The list box empties its rows itself, and the view held them for it.
        if (GtkTreeModel* model = gtk_tree_view_get_model(tree))
            g_object_set_data_full(G_OBJECT(tree), "quilmo-rows-let-go", g_object_ref(model),
                                   g_object_unref);
        gtk_tree_view_set_model(tree, nullptr);
    }
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(GTK_CONTAINER(widget), without_model, nullptr);
}

// Marks a window that goes, and the menus of its combo boxes (windows of their own).
void going(GtkWidget* widget, gpointer) {
    if (GTK_IS_COMBO_BOX(widget))
        if (AtkObject* popup = gtk_combo_box_get_popup_accessible(GTK_COMBO_BOX(widget));
            popup && GTK_IS_ACCESSIBLE(popup))
            if (GtkWidget* menu = gtk_accessible_get_widget(GTK_ACCESSIBLE(popup)))
                g_object_set_data(G_OBJECT(gtk_widget_get_toplevel(menu)), WINDOW_GOING,
                                  GINT_TO_POINTER(1));
    if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), going, nullptr);
}

// A list box empties itself row by row as it is destroyed, and GTK moves the
// cursor to the next row as each goes, telling a screen reader of every move: in a
// window that goes, the lists let go of their rows first, untold (the window tells
// of its children as it goes, before they are destroyed). A dialog tells from the
// base window's destructor, where it is no longer a top-level window to C++: its
// toolkit window says what it was.
class ListsLeftUntold : public wxEventFilter {
  public:
    int FilterEvent(wxEvent& event) override {
        if (event.GetEventType() != wxEVT_DESTROY) return Event_Skip;
        auto* window = dynamic_cast<wxWindow*>(event.GetEventObject());
        GtkWidget* widget = window ? window->GetHandle() : nullptr;
        if (widget && GTK_IS_WINDOW(widget)) {
            without_model(widget, nullptr);
            g_object_set_data(G_OBJECT(widget), WINDOW_GOING, GINT_TO_POINTER(1));
            going(widget, nullptr);
        }
        return Event_Skip;
    }
};

// wx's list box answers Enter on a row by opening the row and then, whatever the
// opening did, by pressing the window's default button as well, which the toolkit
// completes on the key's release or a quarter second later: a dialog whose list
// opens its row on Enter was closed under the user. Answered before wx's own
// handler: the default button is pressed only when nothing opened the row.
constexpr const char* ENTER_ANSWERED = "quilmo-list-enter";

gboolean list_box_enter(GtkWidget*, GdkEvent* event, gpointer data) {
    if (event->type != GDK_KEY_PRESS) return FALSE;
    const guint key = event->key.keyval;
    if (key != GDK_KEY_Return && key != GDK_KEY_ISO_Enter && key != GDK_KEY_KP_Enter) return FALSE;
    auto* list = static_cast<wxListBox*>(data);
    int row = wxNOT_FOUND;
    if (list->HasMultipleSelection()) {
        wxArrayInt rows;
        if (list->GetSelections(rows) > 0) row = rows[0];
    } else {
        row = list->GetSelection();
    }
    if (row == wxNOT_FOUND) return FALSE;  // wx's own handling, the char hook among it
    wxWindow* top = wxGetTopLevelParent(list);
    GtkWidget* window = top ? top->GetHandle() : nullptr;
    wxCommandEvent open(wxEVT_LISTBOX_DCLICK, list->GetId());
    open.SetEventObject(list);
    open.SetInt(row);
    open.SetString(list->GetString(row));
    open.SetExtraLong(1);
    if (list->HasClientObjectData())
        open.SetClientObject(list->GetClientObject(row));
    else if (list->HasClientUntypedData())
        open.SetClientData(list->GetClientData(row));
    if (!list->HandleWindowEvent(open) && window && GTK_IS_WINDOW(window))
        gtk_window_activate_default(GTK_WINDOW(window));
    return TRUE;
}

class ListEnterOpensOnly : public wxEventFilter {
  public:
    int FilterEvent(wxEvent& event) override {
        if (event.GetEventType() != wxEVT_SET_FOCUS) return Event_Skip;
        auto* list = dynamic_cast<wxListBox*>(event.GetEventObject());
        GtkWidget* tree = list && list->m_treeview ? GTK_WIDGET(list->m_treeview) : nullptr;
        if (tree && !g_object_get_data(G_OBJECT(tree), ENTER_ANSWERED)) {
            g_object_set_data(G_OBJECT(tree), ENTER_ANSWERED, GINT_TO_POINTER(1));
            g_signal_connect(tree, "event", G_CALLBACK(list_box_enter), list);
        }
        return Event_Skip;
    }
};

void add_hook(GType type, const char* signal, GSignalEmissionHook hook) {
    if (const guint id = g_signal_lookup(signal, type))
        g_signal_add_emission_hook(id, 0, hook, nullptr, nullptr);
}

// One Tab stop per control: the scrolled window around a list or a multi-line
// text would be a focusable, nameless object of its own (the view inside takes the
// focus), and an editable combo box's button a second stop read again after its
// entry (Alt+Down in the entry opens the list).
void one_tab_stop(wxWindow* control, const std::vector<GtkWidget*>& targets) {
    GtkWidget* outer = control->GetHandle();
    if (!outer) return;
    if (GTK_IS_SCROLLED_WINDOW(outer) &&
        std::find(targets.begin(), targets.end(), outer) == targets.end())
        gtk_widget_set_can_focus(outer, FALSE);
    if (dynamic_cast<wxComboBox*>(control) && GTK_IS_COMBO_BOX(outer) &&
        gtk_combo_box_get_has_entry(GTK_COMBO_BOX(outer))) {
        std::vector<GtkWidget*> parts;
        collect_focusable(outer, parts);
        for (GtkWidget* part : parts)
            if (GTK_IS_TOGGLE_BUTTON(part)) gtk_widget_set_can_focus(part, FALSE);
    }
}

}  // namespace

namespace {

// The accessibility bridge puts its listeners in only once the registry has
// answered the program's start (its embedding, then the listeners the screen
// readers want): a moment after the first window shows, later on a loaded
// machine. A window that comes to the front before that tells no screen reader,
// and nothing tells it again: a box shown at start is never heard. The key
// listener is the last one the bridge adds; once it is in, a window that came to
// the front unheard is told again, its focus with it.
bool bridge_listening = false;
const char* const FRONT_UNTOLD = "quilmo-front-untold";
guint (*toolkit_add_key_listener)(AtkKeySnoopFunc, gpointer) = nullptr;
void (*toolkit_remove_key_listener)(guint) = nullptr;

gboolean tell_untold_fronts(gpointer) {
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        if (!g_object_steal_data(G_OBJECT(window), FRONT_UNTOLD) ||
            !gtk_widget_get_mapped(GTK_WIDGET(window)) || !gtk_window_is_active(window))
            continue;
        if (AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(window)))
            g_signal_emit_by_name(accessible, "activate");
        // As the toolkit tells a settled focus; one whose telling is still to come
        // is told then.
        GtkWidget* focus = gtk_window_get_focus(window);
        if (!focus || !gtk_widget_has_focus(focus) ||
            g_object_get_data(G_OBJECT(focus), FOCUS_UNTOLD))
            continue;
        if (AtkObject* focused = gtk_widget_get_accessible(focus)) {
            auto* held =
                static_cast<AtkObject*>(g_object_get_data(G_OBJECT(focused), "gail-focus-object"));
            atk_object_notify_state_change(held ? held : focused, ATK_STATE_FOCUSED, TRUE);
        }
    }
    g_list_free(windows);
    return G_SOURCE_REMOVE;
}

guint (*toolkit_add_event_listener)(GSignalEmissionHook, const gchar*) = nullptr;
GSignalEmissionHook bridge_children_listener = nullptr;

// A window that goes takes its widgets with it one by one, each container telling
// the screen reader of every child it loses and each combo box's menu of every
// choice: some hundred objects for a form, each looked up by a screen reader that
// finds it gone, while the window opened next waits its turn. The window has told
// of its end; what goes inside it is not told. Nor is what a widget loses as it is
// destroyed: the container it left tells of its going (unless that goes too), and
// a part taken out of the window before it is emptied (a list's scrolled window, a
// combo box's box of parts) is no longer inside the window that goes.
gboolean children_changed(GSignalInvocationHint* hint, guint count, const GValue* values,
                          gpointer data) {
    GObject* source = count > 0 && G_VALUE_HOLDS_OBJECT(&values[0])
                          ? static_cast<GObject*>(g_value_get_object(&values[0]))
                          : nullptr;
    if (source && GTK_IS_ACCESSIBLE(source))
        if (GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(source));
            widget && (gtk_widget_in_destruction(widget) ||
                       g_object_get_data(G_OBJECT(gtk_widget_get_toplevel(widget)), WINDOW_GOING)))
            return TRUE;
    return bridge_children_listener(hint, count, values, data);
}

guint add_event_listener(GSignalEmissionHook listener, const gchar* type) {
    if (!toolkit_add_event_listener) return 0;
    if (g_str_has_suffix(type, ":children-changed") && !bridge_children_listener) {
        bridge_children_listener = listener;
        return toolkit_add_event_listener(children_changed, type);
    }
    return toolkit_add_event_listener(listener, type);
}

guint add_key_listener(AtkKeySnoopFunc listener, gpointer data) {
    const guint id = toolkit_add_key_listener ? toolkit_add_key_listener(listener, data) : 0;
    if (id && !bridge_listening) {
        bridge_listening = true;
        // Before any other event is handled: a key or focus change then is told as ever.
        g_idle_add_full(G_PRIORITY_HIGH, tell_untold_fronts, nullptr, nullptr);
    }
    return id;
}

void remove_key_listener(guint id) {
    bridge_listening = false;
    if (toolkit_remove_key_listener) toolkit_remove_key_listener(id);
}

gboolean on_front_taken(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
    if (count < 1) return TRUE;
    GObject* object = static_cast<GObject*>(g_value_get_object(&values[0]));
    if (GTK_IS_WINDOW(object))
        g_object_set_data(object, FRONT_UNTOLD, bridge_listening ? nullptr : GINT_TO_POINTER(1));
    return TRUE;
}

// Before the first window shows: the bridge can put its listeners in only once the
// main loop runs.
void follow_bridge_listening() {
    static const bool followed = [] {
        auto* util = static_cast<AtkUtilClass*>(g_type_class_ref(ATK_TYPE_UTIL));
        toolkit_add_key_listener = util->add_key_event_listener;
        toolkit_remove_key_listener = util->remove_key_event_listener;
        util->add_key_event_listener = add_key_listener;
        util->remove_key_event_listener = remove_key_listener;
        toolkit_add_event_listener = util->add_global_event_listener;
        util->add_global_event_listener = add_event_listener;
        add_hook(GTK_TYPE_WIDGET, "focus-in-event", on_front_taken);
        return true;
    }();
    (void)followed;
}

class BridgeListeningModule : public wxModule {
  public:
    bool OnInit() override {
        follow_bridge_listening();
        return true;
    }
    void OnExit() override {}

  private:
    wxDECLARE_DYNAMIC_CLASS(BridgeListeningModule);
};

}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(BridgeListeningModule, wxModule);

void install_accessibility_hooks() {
    static const bool installed = [] {
        follow_bridge_listening();
        add_hook(GTK_TYPE_WIDGET, "map", on_window_mapped);
        add_hook(GTK_TYPE_NOTEBOOK, "page-removed", on_page_removed);
        add_hook(GTK_TYPE_WIDGET, "unmap", on_window_unmapped);
        add_hook(GTK_TYPE_WIDGET, "focus-in-event", on_window_focused);
        add_hook(GTK_TYPE_WIDGET, "key-press-event", on_key_pressed);
        g_type_class_unref(g_type_class_ref(ATK_TYPE_OBJECT));
        add_hook(ATK_TYPE_OBJECT, "state-change", on_state_told);
        wxEvtHandler::AddFilter(new ListsLeftUntold);  // for the process
        wxEvtHandler::AddFilter(new ListEnterOpensOnly);
        // Kept referenced: the class stays as patched for the process.
        auto* combo_class =
            static_cast<AtkObjectClass*>(g_type_class_ref(GTK_TYPE_COMBO_BOX_ACCESSIBLE));
        toolkit_combo_states = combo_class->ref_state_set;
        combo_class->ref_state_set = combo_states;
        toolkit_combo_initialize = combo_class->initialize;
        combo_class->initialize = combo_initialize;
        auto* radio_class =
            static_cast<AtkObjectClass*>(g_type_class_ref(GTK_TYPE_RADIO_BUTTON_ACCESSIBLE));
        toolkit_radio_relations = radio_class->ref_relation_set;
        radio_class->ref_relation_set = radio_relations;
        auto* tree_class =
            static_cast<AtkObjectClass*>(g_type_class_ref(GTK_TYPE_TREE_VIEW_ACCESSIBLE));
        toolkit_tree_states = tree_class->ref_state_set;
        tree_class->ref_state_set = tree_states;
        toolkit_tree_initialize = tree_class->initialize;
        tree_class->initialize = tree_initialize;
        auto* widget_class =
            static_cast<AtkObjectClass*>(g_type_class_ref(GTK_TYPE_WIDGET_ACCESSIBLE));
        toolkit_focus_event = widget_class->focus_event;
        patch_made_classes(GTK_TYPE_WIDGET_ACCESSIBLE, &AtkObjectClass::focus_event,
                           toolkit_focus_event, focus_event);
        auto* entry_class =
            static_cast<GtkWidgetAccessibleClass*>(g_type_class_ref(GTK_TYPE_ENTRY_ACCESSIBLE));
        toolkit_entry_notify = entry_class->notify_gtk;
        patch_made_classes(GTK_TYPE_ENTRY_ACCESSIBLE, &GtkWidgetAccessibleClass::notify_gtk,
                           toolkit_entry_notify, entry_notify);
        auto* tree_view_class = static_cast<GtkWidgetClass*>(g_type_class_ref(GTK_TYPE_TREE_VIEW));
        toolkit_tree_grab_focus = tree_view_class->grab_focus;
        patch_made_classes(GTK_TYPE_TREE_VIEW, &GtkWidgetClass::grab_focus, toolkit_tree_grab_focus,
                           tree_grab_focus);
        auto* notebook_class =
            static_cast<GtkWidgetAccessibleClass*>(g_type_class_ref(GTK_TYPE_NOTEBOOK_ACCESSIBLE));
        toolkit_notebook_notify = notebook_class->notify_gtk;
        patch_made_classes(GTK_TYPE_NOTEBOOK_ACCESSIBLE, &GtkWidgetAccessibleClass::notify_gtk,
                           toolkit_notebook_notify, notebook_notify);
        return true;
    }();
    (void)installed;
}

namespace {

constexpr const char* PENDING_CURSOR = "quilmo-pending-cursor";

// wx hears of selection changes through handlers that carry the control: held
// back while the cursor or the selection moves, as wx's own selecting does.
template <class Change>
void without_selection_events(GtkTreeView* tree, void* control, Change change) {
    GtkTreeSelection* selection = gtk_tree_view_get_selection(tree);
    g_signal_handlers_block_matched(selection, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                    control);
    change(selection);
    g_signal_handlers_unblock_matched(selection, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                      control);
}

void move_cursor(GtkTreeView* tree, void* control, int row) {
    without_selection_events(tree, control, [&](GtkTreeSelection*) {
        GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
        gtk_tree_view_set_cursor(tree, path, nullptr, FALSE);
        gtk_tree_path_free(path);
    });
}

bool cursor_on(GtkTreeView* tree, int row) {
    GtkTreePath* cursor = nullptr;
    gtk_tree_view_get_cursor(tree, &cursor, nullptr);
    const bool on = cursor && gtk_tree_path_get_depth(cursor) == 1 &&
                    gtk_tree_path_get_indices(cursor)[0] == row;
    if (cursor) gtk_tree_path_free(cursor);
    return on;
}

// The toolkit moves a cursor by unselecting every row and selecting the new one,
// each told cell by cell: a cursor on its row already stays.
gboolean on_list_focus_in(GtkWidget* widget, GdkEvent*, gpointer control) {
    auto* tree = GTK_TREE_VIEW(widget);
    // In a window that opens on the list, the row waits for the list's focus told.
    if (g_object_get_data(G_OBJECT(tree), CURSOR_UNTOLD)) {
        g_object_set_data(G_OBJECT(tree), PENDING_CONTROL, control);
        return FALSE;
    }
    const int row = GPOINTER_TO_INT(g_object_steal_data(G_OBJECT(tree), PENDING_CURSOR)) - 1;
    GtkTreeModel* model = gtk_tree_view_get_model(tree);
    if (row >= 0 && model && row < gtk_tree_model_iter_n_children(model, nullptr) &&
        !cursor_on(tree, row))
        move_cursor(tree, control, row);
    return FALSE;
}

}  // namespace

void use_uniform_list_rows(wxWindow* list) {
    GtkTreeView* tree = tree_view_of(list);
    if (!tree) return;
    for (int i = 0; GtkTreeViewColumn* column = gtk_tree_view_get_column(tree, i); ++i)
        gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
    gtk_tree_view_set_fixed_height_mode(tree, TRUE);
}

bool list_on_row(wxWindow* list, int row) {
    GtkTreeView* tree = tree_view_of(list);
    if (!tree || row < 0) return false;
    GtkTreeSelection* selection = gtk_tree_view_get_selection(tree);
    if (gtk_tree_selection_count_selected_rows(selection) != 1) return false;
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    const bool selected = gtk_tree_selection_path_is_selected(selection, path);
    gtk_tree_path_free(path);
    const int pending = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(tree), PENDING_CURSOR)) - 1;
    return selected && (pending == row || (pending < 0 && cursor_on(tree, row)));
}

void set_list_cursor(wxWindow* list, int row) {
    GtkTreeView* tree = tree_view_of(list);
    if (!tree || row < 0) return;
    GtkTreeModel* model = gtk_tree_view_get_model(tree);
    if (!model || row >= gtk_tree_model_iter_n_children(model, nullptr)) return;
    // Put on its row again, it would tell the screen reader of the row unselected and
    // selected again, cell by cell: a reader works through all that before it hears
    // the window that opens next.
    const bool waits = g_object_get_data(G_OBJECT(tree), CURSOR_UNTOLD);
    if (list_on_row(list, row) && !waits) return;
    void* control = dynamic_cast<wxDataViewCtrl*>(list)
                        ? static_cast<void*>(dynamic_cast<wxDataViewCtrl*>(list))
                        : static_cast<void*>(dynamic_cast<wxListBox*>(list));
    if (gtk_widget_has_focus(GTK_WIDGET(tree)) && !waits) {
        g_object_set_data(G_OBJECT(tree), PENDING_CURSOR, nullptr);
        move_cursor(tree, control, row);
        return;
    }
    // A list that waits for its cursor (tree_grab_focus) takes the row with it.
    if (waits) g_object_set_data(G_OBJECT(tree), PENDING_CONTROL, control);
    // GTK reports a moved cursor as its row taking the focus, even in a list that
    // does not have it: the row is selected now and becomes the cursor as the list
    // takes the focus.
    without_selection_events(tree, control, [&](GtkTreeSelection* selection) {
        GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
        gtk_tree_selection_select_path(selection, path);
        gtk_tree_path_free(path);
    });
    if (!g_signal_handler_find(tree, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                               reinterpret_cast<gpointer>(on_list_focus_in), nullptr))
        g_signal_connect(tree, "focus-in-event", G_CALLBACK(on_list_focus_in), control);
    g_object_set_data(G_OBJECT(tree), PENDING_CURSOR, GINT_TO_POINTER(row + 1));
}

namespace {

void header_unclickable(GtkTreeViewColumn* column) {
    // A clickable header's button takes the focus on Shift+Tab from the rows.
    if (gtk_tree_view_column_get_clickable(column))
        gtk_tree_view_column_set_clickable(column, FALSE);
}

void header_clickable_changed(GObject* column, GParamSpec*, gpointer) {
    header_unclickable(GTK_TREE_VIEW_COLUMN(column));
}

// The toolkit makes a column clickable again after it is added, so each column is
// held unclickable from then on.
void headers_unfocusable(GtkTreeView* tree, gpointer) {
    static const char* const held = "quilmo-header-held";
    for (int i = 0; GtkTreeViewColumn* column = gtk_tree_view_get_column(tree, i); ++i) {
        header_unclickable(column);
        if (g_object_get_data(G_OBJECT(column), held)) continue;
        g_object_set_data(G_OBJECT(column), held, GINT_TO_POINTER(1));
        g_signal_connect(column, "notify::clickable", G_CALLBACK(header_clickable_changed),
                         nullptr);
    }
}

}  // namespace

void keep_headers_out_of_tab_order(wxWindow* list) {
    auto* view = dynamic_cast<wxDataViewCtrl*>(list);
    GtkTreeView* tree = view ? tree_view_of(view) : nullptr;
    if (!tree) return;
    headers_unfocusable(tree, nullptr);
    g_signal_connect(tree, "columns-changed", G_CALLBACK(headers_unfocusable), nullptr);
}

void refill_rows(wxWindow* list, const std::function<void()>& refill) {
    GtkTreeView* tree = tree_view_of(list);
    install_accessibility_hooks();
    AtkObject* accessible = tree && g_object_get_data(G_OBJECT(tree), HAS_ACCESSIBLE)
                                ? gtk_widget_get_accessible(GTK_WIDGET(tree))
                                : nullptr;
    if (!accessible || !toolkit_tree_states ||
        g_object_get_data(G_OBJECT(accessible), HELD_STATES)) {
        refill();
        return;
    }
    g_object_set_data_full(G_OBJECT(accessible), HELD_STATES, toolkit_tree_states(accessible),
                           g_object_unref);
    try {
        refill();
    } catch (...) {
        g_object_set_data(G_OBJECT(accessible), HELD_STATES, nullptr);
        throw;
    }
    g_object_set_data(G_OBJECT(accessible), HELD_STATES, nullptr);
}

void rows_changed_in_place(wxWindow* list) {
    GtkTreeView* tree = tree_view_of(list);
    if (!tree) return;
    // The accessible object answers a change of model by dropping the cells it made
    // and telling the screen reader the table changed; the model stays the same.
    g_object_notify(G_OBJECT(tree), "model");
    gtk_widget_queue_draw(GTK_WIDGET(tree));
}

void announce_focused_row(wxWindow* list) {
    GtkTreeView* tree = tree_view_of(list);
    if (!tree) return;
    GtkTreePath* path = nullptr;
    gtk_tree_view_get_cursor(tree, &path, nullptr);
    if (!path) return;
    const int row = gtk_tree_path_get_indices(path)[0];
    gtk_tree_path_free(path);
    AtkObject* view = gtk_widget_get_accessible(GTK_WIDGET(tree));
    if (!view || !ATK_IS_TABLE(view)) return;
    if (AtkObject* cell = atk_table_ref_at(ATK_TABLE(view), row, 0)) {
        g_signal_emit_by_name(view, "active-descendant-changed", cell);
        g_object_unref(cell);
    }
}

void notify_value_changed(wxWindow* control) {
    if (!control) return;
    for (GtkWidget* widget : targets_of(control)) {
        AtkObject* object = gtk_widget_get_accessible(widget);
        if (!object) continue;
        if (ATK_IS_SELECTION(object)) g_signal_emit_by_name(object, "selection-changed");
        g_signal_emit_by_name(object, "visible-data-changed");
        g_object_notify(G_OBJECT(object), "accessible-name");
    }
}

void select_choice_untold(wxWindow* choice, int selection) {
    auto* box = dynamic_cast<wxChoice*>(choice);
    if (!box) return;
    // The choice taken as already told: combo_changed passes it by.
    if (GtkWidget* combo = box->GetHandle(); combo && GTK_IS_COMBO_BOX(combo))
        g_object_set_data(G_OBJECT(combo), COMBO_CHOSEN, GINT_TO_POINTER(selection + 1));
    box->SetSelection(selection);
}

void set_accessible_name(wxWindow* control, const wxString& name) {
    if (!control) return;
    install_accessibility_hooks();
    if (auto* box = dynamic_cast<wxRadioBox*>(control); box && box->GetHandle()) {
        std::vector<GtkWidget*> buttons;
        collect_focusable(box->GetHandle(), buttons);
        for (GtkWidget* button : buttons) seed_group_relation(button);
        if (GTK_IS_FRAME(box->GetHandle()))
            if (GtkWidget* title = gtk_frame_get_label_widget(GTK_FRAME(box->GetHandle()));
                GTK_IS_LABEL(title) &&
                !g_signal_handler_find(title, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                       reinterpret_cast<gpointer>(keep_title_to_group), nullptr))
                g_signal_connect(title, "notify::mnemonic-widget", G_CALLBACK(keep_title_to_group),
                                 box->GetHandle());
    }
    wxScopedCharBuffer text = name.utf8_str();
    const std::vector<GtkWidget*> targets = targets_of(control);
    one_tab_stop(control, targets);
    for (GtkWidget* widget : targets) {
        seed_group_relation(widget);
        if (AtkObject* object = gtk_widget_get_accessible(widget)) {
            atk_object_set_name(object, text.data());
        }
    }
}

void set_accessible_description(wxWindow* control, const wxString& description) {
    if (!control) return;
    wxScopedCharBuffer text = description.utf8_str();
    // A window's own object, not its client area's: that is what is read as it opens.
    const auto targets = control->IsTopLevel() && control->GetHandle()
                             ? std::vector<GtkWidget*>{control->GetHandle()}
                             : targets_of(control);
    for (GtkWidget* widget : targets) {
        if (AtkObject* object = gtk_widget_get_accessible(widget)) {
            atk_object_set_description(object, text.data());
        }
    }
}

void make_accessible_alert(wxWindow* window, const wxString& name, const wxString& text) {
    if (!window || !window->GetHandle()) return;
    AtkObject* object = gtk_widget_get_accessible(window->GetHandle());
    if (!object) return;
    atk_object_set_role(object, ATK_ROLE_ALERT);
    atk_object_set_name(object, name.utf8_str().data());
    atk_object_set_description(object, text.utf8_str().data());
}

bool holds_focus(wxWindow* control) {
    if (!control) return false;
    if (auto* box = dynamic_cast<wxRadioBox*>(control); box && box->GetHandle()) {
        std::vector<GtkWidget*> buttons;
        collect_focusable(box->GetHandle(), buttons);
        return std::any_of(buttons.begin(), buttons.end(), gtk_widget_is_focus);
    }
    for (GtkWidget* widget : targets_of(control))
        if (gtk_widget_is_focus(widget)) return true;
    return false;
}

void route_radio_box_keys(wxWindow* radio_box) {
    auto* box = dynamic_cast<wxRadioBox*>(radio_box);
    if (!box || !box->GetHandle()) return;
    std::vector<GtkWidget*> widgets;
    collect_focusable(box->GetHandle(), widgets);
    // wx's own key handler on each button carries the box.
    for (GtkWidget* widget : widgets)
        if (GTK_IS_RADIO_BUTTON(widget))
            g_signal_handlers_block_matched(widget, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                            box);
}

void focus_chosen_button(wxWindow* radio_box) {
    auto* box = dynamic_cast<wxRadioBox*>(radio_box);
    if (!box || !box->GetHandle()) return;
    std::vector<GtkWidget*> widgets;
    collect_focusable(box->GetHandle(), widgets);
    for (GtkWidget* widget : widgets)
        if (GTK_IS_RADIO_BUTTON(widget) &&
            gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget))) {
            gtk_widget_grab_focus(widget);
            return;
        }
}

void keep_focusable_when_empty(wxWindow* choice) {
    if (!choice || !choice->GetHandle() || !GTK_IS_COMBO_BOX(choice->GetHandle())) return;
    gtk_combo_box_set_button_sensitivity(GTK_COMBO_BOX(choice->GetHandle()), GTK_SENSITIVITY_ON);
}

wxString accessible_name(wxWindow* control) {
    if (!control) return {};
    auto targets = targets_of(control);
    if (targets.empty()) return {};
    AtkObject* object = gtk_widget_get_accessible(targets.back());
    const char* name = object ? atk_object_get_name(object) : nullptr;
    return name ? wxString::FromUTF8(name) : wxString();
}

std::vector<std::string> accessible_labels(wxWindow* control) {
    std::vector<std::string> labels;
    if (!control) return labels;
    const auto targets = targets_of(control);
    if (targets.empty()) return labels;
    AtkObject* object = gtk_widget_get_accessible(targets.front());
    AtkRelationSet* relations = object ? atk_object_ref_relation_set(object) : nullptr;
    if (!relations) return labels;
    if (AtkRelation* relation =
            atk_relation_set_get_relation_by_type(relations, ATK_RELATION_LABELLED_BY)) {
        GPtrArray* sources = atk_relation_get_target(relation);
        for (guint i = 0; sources && i < sources->len; ++i) {
            const char* name = atk_object_get_name(ATK_OBJECT(g_ptr_array_index(sources, i)));
            labels.emplace_back(name ? name : "");
        }
    }
    g_object_unref(relations);
    return labels;
}

void set_label_target(wxWindow* label, wxWindow* control) {
    if (!label || !control || !label->GetHandle()) return;
    GtkWidget* widget = label->GetHandle();
    if (!GTK_IS_LABEL(widget)) return;
    const auto targets = targets_of(control);
    if (targets.empty()) return;
    // A combo box moves the focus to its own button or entry when its key is pressed.
    gtk_label_set_mnemonic_widget(GTK_LABEL(widget), targets.front());
}

void label_by_own_text(wxWindow* control) {
    if (!control) return;
    // GTK looks for a label only while the control has no labelled-by relation.
    for (GtkWidget* widget : targets_of(control))
        if (AtkObject* object = gtk_widget_get_accessible(widget))
            atk_object_add_relationship(object, ATK_RELATION_LABELLED_BY, object);
}

}  // namespace quilmo::platform
