// Accessible names as a screen reader meets them: Tab into each kind of control and
// ask AT-SPI for the focused object's name, which must be the one set through
// set_accessible_name (set before the window was shown, so before realisation).
#include <quilmo/platform/accessibility.h>
#include <quilmo/platform/windows.h>

#include "base/tests/test_paths.h"
#include "platform/tests/desk_support.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dataview.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include <gtk/gtk.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace quilmo::platform {
namespace {

using namespace std::chrono_literals;
using testing::run;
using testing::wait_until;

struct Focused {
    std::string role, name, description;
    std::string queried;  // the name a query for the focused object finds; "-": none
};

Focused tab_and_watch_focus() {
    std::string script =
        (quilmo::testing::source_dir() / "platform/tests/desk_atspi_focus.py").string();
    auto result = run("/usr/bin/python3 " + testing::quoted(script) + " " +
                      std::to_string(getpid()) + " 2>/dev/null");
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < result.output.size();) {
        std::size_t end = result.output.find('\n', at);
        if (end == std::string::npos) end = result.output.size();
        lines.push_back(result.output.substr(at, end - at));
        at = end + 1;
    }
    lines.resize(4);
    return {lines[0], lines[1], lines[2], lines[3]};
}

bool holds_focus(wxWindow* control) {
    for (wxWindow* w = wxWindow::FindFocus(); w; w = w->GetParent()) {
        if (w == control) return true;
    }
    return false;
}

TEST(DeskAccessibility, FocusedControlAfterTabHasTheNameSet) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Desk Accessibility Frame", wxPoint(50, 50),
                              wxSize(600, 700));
    auto* panel = new wxPanel(frame);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* start = new wxButton(panel, wxID_ANY, "Start");
    wxArrayString items;
    items.Add("first");
    items.Add("second");
    struct Case {
        wxWindow* control;
        const char* name;
    };
    auto* list_view = new wxDataViewListCtrl(panel, wxID_ANY, wxDefaultPosition, wxSize(300, 120));
    list_view->AppendTextColumn("Title");
    list_view->AppendTextColumn("Length");
    for (const char* row : {"one", "two"}) {
        wxVector<wxVariant> values;
        values.push_back(wxVariant(row));
        values.push_back(wxVariant("3:00"));
        list_view->AppendItem(values);
    }
    const Case cases[] = {
        {new wxTextCtrl(panel, wxID_ANY), "Search text"},
        {new wxTextCtrl(panel, wxID_ANY, "", wxDefaultPosition, wxSize(300, 80), wxTE_MULTILINE),
         "Notes"},
        {new wxListBox(panel, wxID_ANY, wxDefaultPosition, wxSize(300, 80), items), "Items"},
        {list_view, "Results"},
        {new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, items), "Colour"},
        {new wxComboBox(panel, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, items), "Place"},
        {new wxSpinCtrl(panel, wxID_ANY), "Count"},
        {new wxCheckListBox(panel, wxID_ANY, wxDefaultPosition, wxSize(300, 60), items), "Options"},
    };
    sizer->Add(start, 0, wxALL, 4);
    list_view->MoveAfterInTabOrder(cases[2].control);
    for (const auto& c : cases) {
        sizer->Add(c.control, 0, wxEXPAND | wxALL, 4);
        set_accessible_name(c.control, c.name);
    }
    set_accessible_description(cases[0].control, "Type a word to look for");
    panel->SetSizer(sizer);
    for (const auto& c : cases) EXPECT_EQ(accessible_name(c.control), c.name);

    frame->Show();
    ASSERT_TRUE(wait_until([&] { return handle_of(frame) != 0; }));
    raise_and_activate(handle_of(frame));
    ASSERT_TRUE(wait_until([&] { return frame->IsActive(); }));
    start->SetFocus();
    ASSERT_TRUE(wait_until([&] { return holds_focus(start); }));

    // One stop per control: a combo box with an entry is not stopped at again on its
    // button, and no scrolled window around a list or text stops.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Tab is typed by the checker once it listens, so it sees the focus event.
        Focused f = tab_and_watch_focus();
        EXPECT_EQ(f.name, c.name) << "focused object: " << f.role;
        // A screen reader that asks what has the focus finds the same control.
        EXPECT_EQ(f.queried, c.name);
        if (c.control == cases[0].control) {
            EXPECT_EQ(f.description, "Type a word to look for");
        }
        if (GTK_IS_SCROLLED_WINDOW(c.control->GetHandle())) {
            EXPECT_FALSE(gtk_widget_get_can_focus(c.control->GetHandle()));
        }
    }
    frame->Destroy();
    testing::pump(50ms);
}

gboolean note_showing(GtkWidget* window, GdkEvent*, gpointer showing) {
    AtkStateSet* states = atk_object_ref_state_set(gtk_widget_get_accessible(window));
    if (!*static_cast<int*>(showing))
        *static_cast<int*>(showing) =
            atk_state_set_contains_state(states, ATK_STATE_SHOWING) ? 1 : 2;
    g_object_unref(states);
    return FALSE;
}

// A screen reader reads a window's title as it becomes active only if it is showing
// then: a window given its size before its first showing (wx shows it once the window
// manager has told it its frame) is showing from its first activation on.
TEST(DeskAccessibility, AWindowIsShowingAsItFirstBecomesActive) {
    install_accessibility_hooks();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Desk Showing Frame");
    frame->SetSize(wxSize(500, 400));
    auto* list = new wxListBox(frame, wxID_ANY);
    list->Append("first");
    list->SetSelection(0);
    set_accessible_name(list, "Items");
    int showing = 0;  // at its first activation: 1 showing, 2 not
    g_signal_connect(frame->GetHandle(), "focus-in-event", G_CALLBACK(note_showing), &showing);
    frame->Show();
    list->SetFocus();
    frame->Raise();
    ASSERT_TRUE(wait_until([&] { return handle_of(frame) != 0; }));
    raise_and_activate(handle_of(frame));
    ASSERT_TRUE(wait_until([&] { return frame->IsActive() && showing != 0; }));
    EXPECT_EQ(showing, 1) << "the window was not showing as it became active";
    frame->Destroy();
    testing::pump(50ms);
}

void note_told(AtkObject*, const char* state, gboolean value, gpointer told) {
    if (value && !g_strcmp0(state, "focused")) static_cast<std::string*>(told)->append("focus ");
}

void note_selection_told(AtkObject*, gpointer told) {
    static_cast<std::string*>(told)->append("selection ");
}

void note_caret_told(AtkObject*, gint, gpointer told) {
    static_cast<std::string*>(told)->append("caret ");
}

// A field whose text is selected as the focus reaches it tells of the focus once, and
// before the selection: told twice with the selection between, Orca reads the
// selection as the focus move and drops the field's name.
TEST(DeskAccessibility, ATextSelectedOnFocusTellsOfTheFocusOnceAndFirst) {
    install_accessibility_hooks();
    auto* frame =
        new wxFrame(nullptr, wxID_ANY, "Desk Selected Frame", wxPoint(50, 50), wxSize(400, 300));
    auto* panel = new wxPanel(frame);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* first = new wxTextCtrl(panel, wxID_ANY, "one");
    auto* second = new wxTextCtrl(panel, wxID_ANY, "two");
    auto* count = new wxSpinCtrl(panel, wxID_ANY, "40");
    count->SetValue(40);
    for (wxWindow* control : {static_cast<wxWindow*>(first), static_cast<wxWindow*>(second),
                              static_cast<wxWindow*>(count)})
        sizer->Add(control, 0, wxEXPAND | wxALL, 4);
    set_accessible_name(first, "First");
    set_accessible_name(second, "Second");
    set_accessible_name(count, "Count");
    panel->SetSizer(sizer);
    frame->Show();
    ASSERT_TRUE(wait_until([&] { return handle_of(frame) != 0; }));
    raise_and_activate(handle_of(frame));
    ASSERT_TRUE(wait_until([&] { return frame->IsActive(); }));
    first->SetFocus();
    ASSERT_TRUE(wait_until([&] { return holds_focus(first); }));
    testing::pump(200ms);
    for (wxWindow* control : {static_cast<wxWindow*>(second), static_cast<wxWindow*>(count)}) {
        SCOPED_TRACE(accessible_name(control).utf8_string());
        std::string told;
        GtkWidget* widget = control->GetConnectWidget();
        AtkObject* accessible = gtk_widget_get_accessible(widget);
        const gulong ids[] = {
            g_signal_connect(accessible, "state-change", G_CALLBACK(note_told), &told),
            g_signal_connect(accessible, "text-selection-changed", G_CALLBACK(note_selection_told),
                             &told),
            g_signal_connect(accessible, "text-caret-moved", G_CALLBACK(note_caret_told), &told)};
        run("xdotool key Tab");
        ASSERT_TRUE(wait_until([&] { return holds_focus(control); }));
        testing::pump(300ms);
        for (gulong id : ids) g_signal_handler_disconnect(accessible, id);
        EXPECT_EQ(told.substr(0, 6), "focus ") << told;
        EXPECT_EQ(told.find("focus ", 1), std::string::npos) << told;
        EXPECT_NE(told.find("selection "), std::string::npos) << told;
    }
    frame->Destroy();
    testing::pump(50ms);
}

// What the accessibility bridge is told that a screen reader takes for a move to a
// row, page or choice, and whether the teller's window was showing then.
struct Told {
    std::string what;
    bool window_shown = false;  // mapped and active
};

std::vector<Told>* told_log = nullptr;

gboolean note_told_event(GSignalInvocationHint* hint, guint count, const GValue* values, gpointer) {
    if (!told_log || count < 1 || !G_VALUE_HOLDS_OBJECT(&values[0])) return TRUE;
    auto* object = g_value_get_object(&values[0]);
    if (!ATK_IS_OBJECT(object)) return TRUE;
    // A page tab or a row's cell tells through the control that holds it.
    AtkObject* holder = ATK_OBJECT(object);
    while (holder && !GTK_IS_ACCESSIBLE(holder)) holder = atk_object_get_parent(holder);
    GtkWidget* widget = holder ? gtk_accessible_get_widget(GTK_ACCESSIBLE(holder)) : nullptr;
    if (!widget) return TRUE;
    std::string what = g_signal_name(hint->signal_id);
    // A table tells of its rows by its cursor: its selection a reader takes for none.
    if (what == "selection-changed" && GTK_IS_TREE_VIEW(widget)) return TRUE;
    if (what == "state-change") {
        const char* state = count > 1 ? g_value_get_string(&values[1]) : "";
        if (g_strcmp0(state, "selected")) return TRUE;
        if (count > 2 && !g_value_get_boolean(&values[2])) return TRUE;  // one lost
        what += std::string(":") + state;
    }
    const char* name = atk_object_get_name(ATK_OBJECT(object));
    what += std::string(" ") + (name ? name : "");
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    told_log->push_back({what, GTK_IS_WINDOW(top) && gtk_widget_get_mapped(top) &&
                                   gtk_window_is_active(GTK_WINDOW(top))});
    return TRUE;
}

void listen_for_told_events() {
    static const bool added = [] {
        g_type_class_unref(g_type_class_ref(ATK_TYPE_OBJECT));
        g_type_default_interface_unref(g_type_default_interface_ref(ATK_TYPE_SELECTION));
        g_type_default_interface_unref(g_type_default_interface_ref(ATK_TYPE_TEXT));
        for (auto [type, signal] : {std::pair{ATK_TYPE_SELECTION, "selection-changed"},
                                    std::pair{ATK_TYPE_TEXT, "text-caret-moved"},
                                    std::pair{ATK_TYPE_OBJECT, "active-descendant-changed"},
                                    std::pair{ATK_TYPE_OBJECT, "state-change"}})
            if (const guint id = g_signal_lookup(signal, type))
                g_signal_add_emission_hook(id, 0, note_told_event, nullptr, nullptr);
        return true;
    }();
    (void)added;
}

// A window being built tells a screen reader nothing of its pages, choices, rows and
// fields' carets: told before it shows, a reader that hears it later takes the window
// for its focus and drops the window's activation, or works through it all before
// the activation (a dialog opening is never heard as a dialog). Once the window
// shows, each change is told.
TEST(DeskAccessibility, AWindowBeingBuiltTellsNothingOfItsSelections) {
    install_accessibility_hooks();
    listen_for_told_events();
    std::vector<Told> told;
    told_log = &told;
    auto* frame =
        new wxFrame(nullptr, wxID_ANY, "Desk Building Frame", wxPoint(50, 50), wxSize(500, 500));
    auto* panel = new wxPanel(frame);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* book = new wxNotebook(panel, wxID_ANY);
    set_accessible_name(book, "Pages");
    for (const char* title : {"General", "Sounds", "Data"}) book->AddPage(new wxPanel(book), title);
    wxArrayString items;
    for (const char* item : {"Off", "10 minutes", "20 minutes"}) items.Add(item);
    auto* choice = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, items);
    set_accessible_name(choice, "Stop after");
    auto* list = new wxListBox(panel, wxID_ANY, wxDefaultPosition, wxSize(200, 80), items);
    set_accessible_name(list, "Tracks");
    auto* view = new wxDataViewListCtrl(panel, wxID_ANY, wxDefaultPosition, wxSize(200, 80));
    view->AppendTextColumn("Name");
    for (const char* row : {"one", "two", "three"}) {
        wxVector<wxVariant> values;
        values.push_back(wxVariant(row));
        view->AppendItem(values);
    }
    set_accessible_name(view, "Results");
    auto* note = new wxTextCtrl(panel, wxID_ANY);
    set_accessible_name(note, "Note");
    for (wxWindow* control :
         {static_cast<wxWindow*>(book), static_cast<wxWindow*>(choice),
          static_cast<wxWindow*>(list), static_cast<wxWindow*>(view), static_cast<wxWindow*>(note)})
        sizer->Add(control, 1, wxEXPAND | wxALL, 4);
    panel->SetSizer(sizer);
    // As a dialog sets its controls up before it shows.
    note->SetValue("Meet at ten");
    book->SetSelection(1);
    choice->SetSelection(1);
    list->SetSelection(2);
    view->SelectRow(1);
    set_list_cursor(view, 1);
    frame->Show();
    list->SetFocus();  // as the window shows, before it is active
    ASSERT_TRUE(wait_until([&] { return handle_of(frame) != 0; }));
    raise_and_activate(handle_of(frame));
    ASSERT_TRUE(wait_until([&] { return frame->IsActive(); }));
    testing::pump(200ms);
    std::string early, shown;
    for (const Told& t : told) (t.window_shown ? shown : early) += " [" + t.what + "]";
    EXPECT_EQ(early, "") << "told while the window was being built";

    told.clear();
    book->SetSelection(2);
    choice->SetSelection(2);
    list->SetSelection(0);
    note->SetValue("Meet at eleven");
    testing::pump(200ms);
    std::string later;
    for (const Told& t : told) later += " [" + t.what + "]";
    EXPECT_NE(later.find("text-caret-moved Note]"), std::string::npos)
        << "the field's caret was not told once the window showed:" << later;
    for (const char* name : {"Pages", "Stop after"})
        EXPECT_NE(later.find(std::string(name) + "]"), std::string::npos)
            << name << " was not told once the window showed:" << later;
    EXPECT_NE(shown.find("Tracks"), std::string::npos)
        << "the list's cursor was not told once the window showed";
    told_log = nullptr;
    frame->Destroy();
    testing::pump(50ms);
}

// A window that goes with a long list in it tells a screen reader nothing of the list
// emptying: row by row, the list's cursor moved to the next row as each went, and
// Orca worked through every such move (a second or more on a loaded machine) before
// it read the window opened next.
TEST(DeskAccessibility, AWindowThatGoesTellsNothingOfItsListEmptying) {
    install_accessibility_hooks();
    listen_for_told_events();
    for (bool report : {false, true}) {
        SCOPED_TRACE(report ? "report list" : "list box");
        auto* frame =
            new wxFrame(nullptr, wxID_ANY, "Desk Going Frame", wxPoint(50, 50), wxSize(400, 300));
        wxWindow* list = nullptr;
        if (report) {
            auto* view = new wxDataViewListCtrl(frame, wxID_ANY);
            view->AppendTextColumn("Name");
            for (int i = 0; i < 60; ++i) {
                wxVector<wxVariant> values;
                values.push_back(wxVariant("Command " + std::to_string(i)));
                view->AppendItem(values);
            }
            list = view;
        } else {
            auto* box = new wxListBox(frame, wxID_ANY);
            for (int i = 0; i < 60; ++i) box->Append("Command " + std::to_string(i));
            list = box;
        }
        set_accessible_name(list, "Commands");
        frame->Show();
        ASSERT_TRUE(wait_until([&] { return handle_of(frame) != 0; }));
        raise_and_activate(handle_of(frame));
        ASSERT_TRUE(wait_until([&] { return frame->IsActive(); }));
        list->SetFocus();
        ASSERT_TRUE(wait_until([&] { return holds_focus(list); }));
        set_list_cursor(list, 0);
        testing::pump(100ms);
        // The program's handler of a change of row is not run on a window half gone.
        int handled = 0;
        if (report)
            list->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, [&](wxDataViewEvent&) { ++handled; });
        else
            list->Bind(wxEVT_LISTBOX, [&](wxCommandEvent&) { ++handled; });
        std::vector<Told> told;
        told_log = &told;
        int complaints = 0;
        const auto count = [](const gchar*, GLogLevelFlags, const gchar*, gpointer n) {
            ++*static_cast<int*>(n);
        };
        const auto levels = GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING);
        const guint gtk_log = g_log_set_handler("Gtk", levels, count, &complaints);
        const guint gobject_log = g_log_set_handler("GLib-GObject", levels, count, &complaints);
        frame->Destroy();
        testing::pump(100ms);
        g_log_remove_handler("Gtk", gtk_log);
        g_log_remove_handler("GLib-GObject", gobject_log);
        told_log = nullptr;
        EXPECT_EQ(handled, 0) << "the list's selection handler ran as its window went";
        EXPECT_EQ(complaints, 0) << "the toolkit complained as the list went";
        std::string moves;
        for (const Told& t : told)
            if (t.what.rfind("active-descendant-changed", 0) == 0) moves += " [" + t.what + "]";
        EXPECT_EQ(moves, "") << "the list's emptying was told as it went";
    }
}

void note_choice_told(AtkObject*, gpointer told) { ++*static_cast<int*>(told); }

// A combo box told of a choice made as its window is built, before it is shown, is
// read by Orca once the window is active as the user's choice, and the window is
// never announced: a choice is told only while its window is in use, and once.
TEST(DeskAccessibility, AComboBoxTellsOfItsChoiceOnlyWhileItsWindowIsInUse) {
    install_accessibility_hooks();
    auto* frame =
        new wxFrame(nullptr, wxID_ANY, "Desk Choice Frame", wxPoint(50, 50), wxSize(400, 300));
    auto* choice = new wxChoice(frame, wxID_ANY);
    for (const char* item : {"Small", "Medium", "Large"}) choice->Append(item);
    choice->SetSelection(0);
    set_accessible_name(choice, "Size");
    int told = 0;
    AtkObject* accessible = gtk_widget_get_accessible(choice->GetHandle());
    const gulong id =
        g_signal_connect(accessible, "selection-changed", G_CALLBACK(note_choice_told), &told);
    choice->SetSelection(1);
    testing::pump(50ms);
    EXPECT_EQ(told, 0) << "a choice made before the window was shown was told";
    frame->Show();
    ASSERT_TRUE(wait_until([&] { return handle_of(frame) != 0; }));
    raise_and_activate(handle_of(frame));
    ASSERT_TRUE(wait_until([&] { return frame->IsActive(); }));
    choice->SetFocus();
    testing::pump(100ms);
    choice->SetSelection(2);
    testing::pump(50ms);
    EXPECT_EQ(told, 1) << "a choice made in the active window was not told once";
    // A choice the program keeps in step untold is taken, and not told.
    select_choice_untold(choice, 0);
    testing::pump(50ms);
    EXPECT_EQ(choice->GetSelection(), 0);
    EXPECT_EQ(told, 1) << "a choice selected untold was told";
    g_signal_handler_disconnect(accessible, id);
    frame->Destroy();
    testing::pump(50ms);
}

}  // namespace
}  // namespace quilmo::platform
