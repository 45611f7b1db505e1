// The contact dialogs: the form's trimmed record and its custom rows (added in
// place, in the tab order, refused when blank or already there), the view's text
// and the field manager's Add and Delete.
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "base/text.h"
#include "connect/connect_kit.h"
#include "connect/contact_dialogs.h"
#include "connect/options_dialog.h"
#include "shell/foreground.h"
#include "shell/tests/dialog_script.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/recording_prompts.h"

using namespace quilmo;
using namespace quilmo::connect;
using namespace std::chrono_literals;
using shell::testing::pump;

namespace {}  // namespace

// Each test gets a shown parent frame and prompts it can script. A test queues names in `typed`
// before it calls an add method, and the prompt hook takes one name from the front for each
// question. Messages and yes/no questions are recorded in `prompts`, so a test calls a dialog's
// methods directly and then reads what the user would have seen. The dialogs are locals of the
// test body, so they are gone before TearDown destroys their parent.
class ConnectDialogs : public ::testing::Test {
  protected:
    void SetUp() override {
        shell::testing::print_wx_asserts();
        parent = new wxFrame(nullptr, wxID_ANY, "Dialog parent");
        parent->Show();
        // Dialogs open over a main window that is in front.
        shell::testing::wait_until([&] { return parent->IsActive(); }, 10s);
        // The hook captures the fixture and not a copy of the list, so a test can refill `typed`
        // while a dialog is open. An empty list answers with no value, as opposed to a value that
        // is blank text.
        prompts.text = [this](const std::string&) {
            if (typed.empty()) return std::optional<std::string>();
            // Copied out before the erase, because the reference from front() does not outlive it.
            std::string next = typed.front();
            typed.erase(typed.begin());
            return std::optional<std::string>(next);
        };
    }
    void TearDown() override {
        // Destroy on a frame only queues the deletion, which wxWidgets carries out from its event
        // loop. The pump gives the loop that turn, so the frame does not linger into the next
        // test.
        parent->Destroy();
        pump(20ms);
    }
    wxFrame* parent = nullptr;
    std::vector<std::string> typed;  // answers of the name prompt, in order
    shell::testing::RecordingPrompts prompts;
};

TEST_F(ConnectDialogs, TheFormGivesATrimmedRecordAndTakesNewCustomRowsAboveNotes) {
    Contact ann;
    ann.first_name = "Ann";
    ann.last_name = "Lee";
    ann.custom_fields = {{"Team", "Blue"}};
    ContactDialog dialog(parent, {"Team"}, &ann);
    EXPECT_EQ(dialog.GetTitle(), "Edit contact: Ann Lee");
    // The checks run in a callback while the dialog is up, which the focus checks at the end need.
    // A failed ASSERT leaves only this callback, not the test body.
    shell::testing::show_modal(dialog, [&] {
        dialog.field("city")->SetValue(wxString::FromUTF8("  Straße  "));
        // Pasted with no-break and ideographic spaces around it.
        dialog.field("company_name")->SetValue(wxString::FromUTF8("\u00a0Acme\u3000"));
        // Only the two ends are trimmed: the leading break and spaces and the trailing space and
        // breaks go, while the break between the two lines must stay.
        dialog.field("notes")->SetValue("\n  first line\nsecond line \n\n");
        dialog.custom_field("Team")->SetValue(" Red ");

        // One answer for each of the three calls below: blank once trimmed, a name that differs
        // from Team only in case, and a good name with spaces around it.
        typed = {"   ", "team", " Spouse "};
        dialog.on_add_custom_field();
        // An ASSERT, since back() on an empty list is undefined. The count also shows that the
        // refusal gave exactly one message.
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(prompts.shown.back().first, "The field name cannot be blank.");
        dialog.on_add_custom_field();
        ASSERT_EQ(prompts.shown.size(), 2u);
        EXPECT_EQ(prompts.shown.back().first, "That custom field already exists.");
        EXPECT_EQ(prompts.shown.back().second, "QuilmoConnect");
        dialog.on_add_custom_field();
        // The refused answers left no row behind, and the third was trimmed and put after the
        // existing name.
        EXPECT_EQ(dialog.get_custom_field_names(), (std::vector<std::string>{"Team", "Spouse"}));
        wxTextCtrl* spouse = dialog.custom_field("Spouse");
        ASSERT_NE(spouse, nullptr);
        // In the tab order after Team and before Notes.
        std::vector<wxWindow*> order;  // the fields in creation order, which is the tab order
        // A std::function, because the lambda has to call itself. The walk goes depth first, so
        // text fields inside nested panels are listed in their place too.
        std::function<void(wxWindow*)> walk = [&](wxWindow* w) {
            if (dynamic_cast<wxTextCtrl*>(w)) order.push_back(w);
            for (wxWindow* child : w->GetChildren()) walk(child);
        };
        walk(&dialog);
        // The position in `order`; a window that is not listed gets order.size(), which is behind
        // all the listed ones.
        const auto at = [&](wxWindow* w) {
            return std::find(order.begin(), order.end(), w) - order.begin();
        };
        EXPECT_LT(at(dialog.custom_field("Team")), at(spouse));
        EXPECT_LT(at(spouse), at(dialog.field("notes")));
        // Checked after the new row went in, so laying the form out again must not make it
        // narrower than this.
        EXPECT_GE(dialog.GetSize().GetWidth(), 680);

        const Contact got = dialog.get_contact();
        EXPECT_EQ(got.city, "Straße");
        EXPECT_EQ(got.company_name, "Acme");
        EXPECT_EQ(got.notes, "first line\nsecond line");
        // A row that was added but never filled in still yields an entry, with an empty value,
        // after the existing one.
        EXPECT_EQ(got.custom_fields, (CustomFieldMap{{"Team", "Red"}, {"Spouse", ""}}));
        EXPECT_EQ(ann.custom_fields, (CustomFieldMap{{"Team", "Blue"}}));  // never changed

        dialog.field("first_name")->SetFocus();
        // The focus change may arrive only after events have been handled, so it is waited for
        // before the description, which names the focused field, is read.
        ASSERT_TRUE(
            shell::testing::wait_until([&] { return dialog.field("first_name")->HasFocus(); }));
        // The count is the length of the field's text: "Ann" gives 3.
        EXPECT_EQ(dialog.describe_where_am_i(), "Edit contact: Ann Lee, First name, 3 characters.");
    });
}

TEST_F(ConnectDialogs, TheViewShowsEveryLineAndNotesBeforeCustomFields) {
    Contact acme;
    acme.company_name = "Acme";
    acme.notes = "one\ntwo";
    // The contact has no custom fields of its own, so the last two lines can come only from the
    // list of names passed in.
    const std::string text = format_contact(acme, {"Team", "Spouse"});
    // With no first or last name the Name line falls back to the company. An empty field still has
    // its line, and the second line of the notes follows without a label or indent.
    const std::vector<std::string> lines = {"Name: Acme",
                                            "Company: Acme",
                                            "Address line 1: Not stored",
                                            "Address line 2: Not stored",
                                            "Town or city: Not stored",
                                            "State, county or province: Not stored",
                                            "Postal or ZIP code: Not stored",
                                            "Country: Not stored",
                                            "Work phone: Not stored",
                                            "Home phone: Not stored",
                                            "Mobile or cell phone: Not stored",
                                            "Work email: Not stored",
                                            "Home email: Not stored",
                                            "X username: Not stored",
                                            "Mastodon username: Not stored",
                                            "Pronouns: Not stored",
                                            "Web site URL: Not stored",
                                            "Birthday: Not stored",
                                            "Notes: one",
                                            "two",
                                            "Team: Not stored",
                                            "Spouse: Not stored"};
    EXPECT_EQ(text, base::join(lines, "\n"));
    ContactViewDialog view(parent, acme, {});
    EXPECT_EQ(view.GetTitle(), "View contact: Acme");
    EXPECT_GE(view.GetSize().GetWidth(), 560);
}

TEST_F(ConnectDialogs, TheManagerAddsAtTheEndAndDeletesOnlyWhenConfirmed) {
    CustomFieldManagerDialog manager(parent, {"Team"});
    shell::testing::show_modal(manager, [&] {
        typed = {"Spouse"};
        manager.on_add();
        // The new name goes to the end, yet the selection is on index 0, so the Delete below acts
        // on Team and not on Spouse.
        EXPECT_EQ(manager.get_custom_field_names(), (std::vector<std::string>{"Team", "Spouse"}));
        EXPECT_EQ(manager.list()->GetSelection(), 0);  // back on the first name

        // With every question answered no, Delete must still ask and must leave both names in the
        // list.
        prompts.answer_all(false);
        manager.on_delete();
        ASSERT_FALSE(prompts.asked.empty());
        EXPECT_EQ(prompts.asked.back().first, "Delete the custom field Team?");
        EXPECT_EQ(manager.get_custom_field_names().size(), 2u);
        // The first confirmed Delete removes Team. The second has to find Spouse selected without
        // the test selecting it, so a deletion must leave the selection on a remaining name.
        prompts.answer_all(true);
        manager.on_delete();
        manager.on_delete();
        EXPECT_TRUE(manager.get_custom_field_names().empty());
        // With nothing left to select, Delete gives a message in place of a question.
        manager.on_delete();
        ASSERT_FALSE(prompts.shown.empty());
        EXPECT_EQ(prompts.shown.back().first, "Select a custom field before choosing Delete.");
        manager.list()->SetFocus();
        ASSERT_TRUE(shell::testing::wait_until([&] { return manager.list()->HasFocus(); }));
        EXPECT_EQ(manager.describe_where_am_i(),
                  "Manage custom fields, Custom fields, empty list.");
    });
}

TEST_F(ConnectDialogs, RestoreSetsTheDefaultAndTypingAnotherFolderClearsTheRestore) {
    OptionsDialog options(parent, {"/srv/contacts", "/srv/contacts/QuilmoData/QuilmoConnect"});
    // The field shows the first member, the folder as requested, and not the final folder derived
    // from it.
    EXPECT_EQ(options.location_field()->GetValue(), "/srv/contacts");
    // The dialog is never shown here, so the click is built by hand and run through the button's
    // handlers at once. The event object is set so that a handler can tell which button it came
    // from.
    wxCommandEvent press(wxEVT_BUTTON, options.restore_button()->GetId());
    press.SetEventObject(options.restore_button());
    options.restore_button()->ProcessWindowEvent(press);
    EXPECT_TRUE(options.restore_requested());
    EXPECT_EQ(options.location_field()->GetValue(), R"(C:\QuilmoData\QuilmoConnect)");
    // SetValue sends a text event, unlike ChangeValue, and that event is what lets the dialog drop
    // the pending restore.
    options.location_field()->SetValue("/srv/other");  // as typing does
    EXPECT_FALSE(options.restore_requested());
    // A plain folder gets both program folders added below it.
    EXPECT_EQ(options.get_target_config().final_dir, "/srv/other/QuilmoData/QuilmoConnect");
    // Blank text is refused when the target is asked for, not when it is typed.
    options.location_field()->SetValue("   ");
    EXPECT_THROW(options.get_target_config(), DataLocationInputError);
}

TEST_F(ConnectDialogs, EachLabelsAccessKeyReachesItsField) {
    ContactDialog dialog(parent, {"Team"});
    shell::testing::show_modal(dialog, [&] {
        int tries = 0;
        // In front with the focus on `control`; the desktop is asked again now and then.
        const auto focus_on = [&](wxWindow* control) {
            // `tries` counts only the polls in which the dialog is not active, so the foreground
            // request goes out on the first of them, then on the 51st, the 101st and so on, not on
            // each poll.
            if (!dialog.IsActive() && tries++ % 50 == 0)
                shell::force_foreground_window(&dialog, control, shell::ForegroundVariant{});
            return dialog.IsActive() && control->HasFocus();
        };
        // Keys go to whatever window has the focus, so nothing is sent until the dialog is known
        // to be in front.
        ASSERT_TRUE(
            shell::testing::wait_until([&] { return focus_on(dialog.field("first_name")); }, 10s));
        // M and W stand on two labels each: a second press goes on to the other.
        const std::vector<std::pair<const char*, wxWindow*>> keys = {
            {"alt+t", dialog.field("city")},
            {"alt+k", dialog.field("work_email")},
            {"alt+y", dialog.field("country")},
            {"alt+n", dialog.field("notes")},
            {"alt+z", dialog.field("postal_code")},
            {"alt+m", dialog.field("mobile_phone")},
            {"alt+m", dialog.field("mastodon_username")},
        };
        for (const auto& [key, field] : keys) {
            SCOPED_TRACE(key);
            shell::testing::send_keys(key);
            // The key press is handled some time after it is sent, so the focus is polled for and
            // not read once.
            EXPECT_TRUE(shell::testing::wait_until([&] { return focus_on(field); }, 5s))
                << "the focus is on " << shell::testing::describe_window(wxWindow::FindFocus());
        }
    });
}
