// Ctrl+Alt+Z walked over every control of every screen: each gives its own help,
// headed as the control's text says, and the entry form's fields give the help of
// their type and settings.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <set>

#include "database_manager/tests/help_window_fixture.h"
#include "shell/context_help.h"
#include "shell/foreground.h"

using namespace quilmo;
using database::Json;
using database::testing::HelpWindow;

namespace {

// The controls the focus can visit on the visible screen, in window order.
void focusable(wxWindow* root, std::vector<wxWindow*>& out) {
    // Adds to out without clearing it, which lets the call for a nested panel continue the same
    // list. A hidden child is skipped together with everything inside it.
    for (wxWindow* child : root->GetChildren()) {
        if (!child->IsShown() || dynamic_cast<wxStaticText*>(child)) continue;
        // Containers: the search's box of check boxes, the entry form's scrolled area.
        if (dynamic_cast<wxPanel*>(child)) {
            // A panel is never listed itself; its children take its place in the order.
            focusable(child, out);
            continue;
        }
        // Either answer is enough, so a control that takes the focus but is passed over by Tab
        // still has to have help.
        if (child->AcceptsFocusFromKeyboard() || child->AcceptsFocus()) out.push_back(child);
    }
}

// Presses the button labelled `label` on the visible screen.
void click(database::MainFrame* frame, const std::string& label) {
    std::vector<wxWindow*> controls;
    focusable(frame->visible_panel(), controls);
    for (wxWindow* c : controls)
        if (auto* b = dynamic_cast<wxButton*>(c); b && b->GetLabelText().utf8_string() == label) {
            // The event is built by hand and handled before ProcessWindowEvent returns, so the new
            // screen is there for the next step without waiting. It names the button as its
            // source, as a real press would.
            wxCommandEvent event(wxEVT_BUTTON, b->GetId());
            event.SetEventObject(b);
            b->ProcessWindowEvent(event);
            // Stops at the first match. The handler may have changed the screen, and the list
            // gathered above would then no longer describe it.
            return;
        }
    // Records a failure but does not end the test.
    ADD_FAILURE() << "no button " << label;
}

// Types into the first text box of the visible screen.
void type_first(database::MainFrame* frame, const char* text) {
    // Uses the window order, so the box filled is the first one on the screen. ChangeValue sends
    // no text event, and a screen without a text box is left as it is.
    std::vector<wxWindow*> controls;
    focusable(frame->visible_panel(), controls);
    for (wxWindow* c : controls)
        if (auto* t = dynamic_cast<wxTextCtrl*>(c)) return t->ChangeValue(text);
}

// Help text is a heading, a blank line and a body. Without a blank line find() gives npos and the
// whole text comes back, which then fails the length check in walk.
std::string heading_of(const std::string& text) { return text.substr(0, text.find("\n\n")); }

// The headings of the visible screen's controls, each control's help checked to
// be its own (not the screen's) and to have a body.
std::multiset<std::string> walk(database::MainFrame* frame) {
    std::vector<wxWindow*> controls;
    focusable(frame->visible_panel(), controls);
    // The text for the screen as a whole, which is also what a control without help of its own
    // would fall back to.
    const std::string screen_text = frame->context_help_text(frame->visible_panel());
    // A multiset, because several controls may share a heading and each must be counted. It sorts
    // them, so the comparison shows which controls there are but not their order.
    std::multiset<std::string> headings;
    for (wxWindow* control : controls) {
        const std::string text = frame->context_help_text(control);
        EXPECT_NE(text, screen_text) << "no help of its own: " << heading_of(text);
        // The blank line takes two of the ten characters, so at least nine of body must follow.
        // "Close button." has 13 characters, so its help needs 24 or more.
        EXPECT_GT(text.size(), heading_of(text).size() + 10) << heading_of(text);
        // Button help must name the button by its present label, read without the mnemonic mark,
        // so relabelling a button without its help fails here.
        if (auto* b = dynamic_cast<wxButton*>(control)) {
            const std::string label = b->GetLabelText().utf8_string();
            EXPECT_NE(text.find("Tab to " + label + " and press Enter or Space to "),
                      std::string::npos)
                << text;
        }
        headings.insert(heading_of(text));
    }
    return headings;
}

using Headings = std::multiset<std::string>;

}  // namespace

TEST(ContextHelp, EveryControlOfEveryScreenHasItsOwnHelp) {
    // One entry is stored so that the record screen has something to show.
    HelpWindow w(Json::array({{{"id", "e1"}, {"values", {{"title", "Emma"}}}}}));
    auto* f = w.frame;
    // The cases run in turn on the same window, so open has to reach its screen from wherever the
    // case before it stopped. Several therefore begin with update_mode().
    struct Screen {
        const char* name;
        std::function<void()> open;
        Headings headings;
        const char* screen_heading;
    };
    const std::vector<Screen> screens = {
        {"results",
         [f] { f->update_mode(); },
         {"Books, Results list.", "Add Entry button.", "Edit Entry button.", "Delete Entry button.",
          "Close button."},
         "Books, main results screen."},
        {"record",
         [f] {
             f->update_mode();
             // on_view_entry takes no argument, so the results are refreshed at row 0 first to
             // settle which entry is shown.
             f->refresh_results(0);
             f->on_view_entry();
         },
         {"Books, read-only record.", "Edit Record button.", "Close button."},
         "Books, read-only record screen."},
        {"search",
         [f] {
             // Ten check boxes share one heading on this screen, and the multiset requires exactly
             // ten.
             f->update_mode();
             f->on_show_search();
         },
         {"Search edit field.", "Search field check box.", "Search field check box.",
          "Search field check box.", "Search field check box.", "Search field check box.",
          "Search field check box.", "Search field check box.", "Search field check box.",
          "Search field check box.", "Search field check box.", "Date field list.",
          "Date from edit field.", "Date to edit field.", "Search button.", "Cancel button."},
         "Search screen."},
        {"choose",
         [f] { f->on_choose_database(); },
         {"Choose Database, Databases list.", "Open button.", "Cancel button."},
         "Choose Database screen."},
        {"manage",
         [f] { f->on_manage_databases(false); },
         {"Manage Databases, Databases list.", "Add Database button.", "Change Fields button.",
          "Delete button.", "Set Default button.", "OK button."},
         "Manage Databases screen."},
        {"change fields",
         [f] {
             // Change Fields is reached from the Manage Databases screen, so that screen is opened
             // first.
             f->on_manage_databases(false);
             f->on_manage_change_fields();
         },
         {"Change Fields, Items of information list.", "Add button.", "Edit button.",
          "Delete button.", "Move Up button.", "Move Down button.", "Save button.",
          "Cancel button."},
         "Change Fields screen."},
        {"create",
         [f] { f->on_manage_add_database(); },
         {"Create Database, Database name edit field.", "Add Field button.",
          "Create Database button.", "Cancel button."},
         "Create Database screen."},
        {"create with a field",
         [f] {
             // The items list and Remove Field appear only once the new database has a field, so
             // this case adds one through Field Details and returns with OK. The case above covers
             // the same screen without any.
             f->on_manage_add_database();
             f->on_create_add_field();
             // The first text box of Field Details is the field name.
             type_first(f, "Title");
             click(f, "OK");
         },
         {"Create Database, Database name edit field.",
          "Create Database, Items of information list.", "Add Field button.",
          "Remove Field button.", "Create Database button.", "Cancel button."},
         "Create Database screen."},
        {"field details",
         [f] {
             // A field is added from within Create Database, so that screen has to be open before
             // Field Details.
             f->on_manage_add_database();
             f->on_create_add_field();
         },
         {"Field Details, Field name edit field.", "Field Details, Field type list.",
          "This field must contain information check box.", "Show this field in results check box.",
          "Help Text for the screen reader to say edit field.", "OK button.", "Cancel button."},
         "Field Details screen."},
        {"sort",
         [f] {
             f->update_mode();
             f->on_sort_entries();
         },
         {"Sort Entries, Sort by list.", "Sort direction radio buttons.",
          "Sort direction radio buttons.", "Sort button.", "Cancel button."},
         "Sort Entries screen."},
        {"advanced filter",
         [f] {
             f->update_mode();
             f->on_advanced_filter();
         },
         {"Advanced Filter, Field list.", "Advanced Filter, Condition list.",
          "Advanced Filter, Value edit field.", "Advanced Filter, Conditions list.",
          "Add Condition button.", "Remove Condition button.", "Apply Filter button.",
          "Cancel button."},
         "Advanced Filter screen."},
        {"options",
         [f] { f->on_options(); },
         {"Options, Data location edit field.", "Browse button.",
          "Restore to Location Default button.", "OK button.", "Cancel button."},
         "Options screen."},
    };
    for (const Screen& s : screens) {
        SCOPED_TRACE(s.name);
        s.open();
        // Both checks are EXPECTs, so a mismatch on one screen does not hide those on the screens
        // after it.
        EXPECT_EQ(walk(f), s.headings);
        EXPECT_EQ(heading_of(f->context_help_text(f->visible_panel())), s.screen_heading);
    }
}

TEST(ContextHelp, EntryFormFieldsGiveTheHelpOfTheirTypeAndSettings) {
    // No entries are needed, since a new entry's form shows the fields of the database.
    HelpWindow w;
    auto* f = w.frame;
    f->on_add_entry();
    // The heading must match in full, while in_body need only occur somewhere in the text.
    struct Case {
        const char* field_id;
        const char* heading;
        const char* in_body;
    };
    const std::vector<Case> cases = {
        {"title", "Book Title, edit field.", "Type short text here."},
        {"finished", "Finished, date edit field.",
         "Type a date such as 31/12/2026, 12/31/2026, or 2026-12-31, depending on this "
         "computer's date order."},
        {"format", "Format, choice list.", "Press Enter or Control+S to save the entry."},
        {"status", "Status, radio buttons.", "Press Enter or Control+S to save the entry."},
        {"owned", "Owned, check box.", "checked and not checked"},
        {"synopsis", "Synopsis, multi-line edit field.", "Enter creates a new line in this field."},
        {"pages", "Print Pages, whole number edit field.", "Type a whole number."},
        {"rating", "Rating, decimal number edit field.", "Type a decimal number."},
        {"site", "Web page, link edit field.",
         "Type or paste a web address, email address, file, or folder."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field_id);
        const std::string text = f->context_help_text(f->entry_control(c.field_id));
        EXPECT_EQ(heading_of(text), c.heading);
        EXPECT_NE(text.find(c.in_body), std::string::npos) << text;
        // Holds for every field type, so each of them tells the user the way out of the form.
        EXPECT_NE(text.find("Press Escape to cancel and return to results."), std::string::npos);
    }
    // A required field with help text: the required sentence, then the guidance and the text.
    const std::string finished = f->context_help_text(f->entry_control("finished"));
    // Compared with the very end of the text, so the order of the three parts is fixed and nothing
    // may follow the field's own help text.
    const std::string tail =
        "Press Escape to cancel and return to results. This field must contain information "
        "before the entry can be saved. The screen reader may speak this guidance when the field "
        "receives focus: Day you finished it";
    EXPECT_EQ(finished.substr(finished.size() - tail.size()), tail);
    // Print Pages is not required, so the sentence about it must be absent and not just worded
    // differently.
    EXPECT_EQ(f->context_help_text(f->entry_control("pages")).find("must contain"),
              std::string::npos);

    // The form's buttons and the form itself, for a new entry.
    std::vector<wxWindow*> controls;
    focusable(f->visible_panel(), controls);
    Headings headings;
    // The fields were checked above by id; only the buttons are gathered here, and their headings
    // carry the form's name, unlike those of the results screen.
    for (wxWindow* c : controls)
        if (dynamic_cast<wxButton*>(c)) headings.insert(heading_of(f->context_help_text(c)));
    EXPECT_EQ(headings, (Headings{"Add Entry, Save Entry button.", "Add Entry, Cancel button."}));
    EXPECT_EQ(heading_of(f->context_help_text(f->visible_panel())), "Add Entry screen for Books.");

    // A field no longer in the form's database falls back to the form's own text.
    wxWindow* title = f->entry_control("title");
    // Replaces all the fields of the database while the form stays open with its old controls. An
    // ASSERT, since the check below means nothing if the update failed.
    ASSERT_TRUE(
        f->store().update_fields("books", {database::starter_field("other", "Other")}).ok());
    EXPECT_EQ(heading_of(f->context_help_text(title)), "Add Entry screen for Books.");
}

TEST(ContextHelp, CtrlAltZShowsTheFocusedControlsHelpInTheHelpWindow) {
    HelpWindow w;
    auto* f = w.frame;
    f->on_add_entry();
    wxWindow* pages = f->entry_control("pages");
    // The keys are sent as real input, which goes to the active window, so the frame must be in
    // front with this field focused. The wait after it is needed because activation may come later
    // than the call.
    shell::force_foreground_window(f, pages, shell::ForegroundVariant{});
    ASSERT_TRUE(shell::testing::wait_until(
        [&] { return f->IsActive() && wxWindow::FindFocus() == pages; }));
    std::string shown;
    // Set up before the keys are sent: the help window is modal, and the code that opens it does
    // not go on until something closes it. The poller finds the window, reads it and closes it.
    shell::testing::Poller poller(
        [&] {
            for (wxWindow* top : wxTopLevelWindows)
                if (auto* d = dynamic_cast<shell::ContextHelpDialog*>(top); d && d->IsShown()) {
                    // Read before EndModal, after which the dialog may be gone.
                    shown = d->help_text_control()->GetValue().utf8_string();
                    d->EndModal(wxID_CLOSE);
                    return true;
                }
            // Not shown yet, so the poller tries again.
            return false;
        },
        [] {});
    shell::testing::send_keys("ctrl+alt+z");
    // Only a finished poller has filled shown, so the checks below wait for it.
    ASSERT_TRUE(shell::testing::wait_until([&] { return poller.done(); }));
    EXPECT_EQ(heading_of(shown), "Print Pages, whole number edit field.");
    // This sentence speaks of closing the help window, so it shows that the text was read from the
    // dialog and is not just the field's own help, which speaks of returning to the results.
    EXPECT_NE(shown.find("Press Escape to close this window."), std::string::npos);
}
