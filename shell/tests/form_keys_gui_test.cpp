// The keys of a dialog the form builder makes, pressed on the desktop: each
// label's access key reaches its control, Enter presses the default button where
// the focused control has no use for it, and the check for shared access keys.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <quilmo/platform/accessibility.h>

#include "shell/dialog_help.h"
#include "shell/foreground.h"
#include "shell/form_builder.h"
#include "shell/help_catalogue.h"
#include "shell/label_keys.h"
#include "shell/tests/dialog_script.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/shell_test_env.h"

using namespace quilmo::shell;
using namespace quilmo::shell::testing;
using namespace std::chrono_literals;

namespace {

const auto* const form_keys_gui_test_home_env =
    ::testing::AddGlobalTestEnvironment(new quilmo::shell::testing::PrivateHome);

// A dialog of each kind of labelled row, shown modally as forms are.
struct FormDialog {
    FormDialog() {
        print_wx_asserts();
        dialog = new wxDialog(nullptr, wxID_ANY, "Form Keys");
        Form form(dialog);
        title = form.text("&Title", "Walks");
        kind = form.choice("&Kind", {"Music", "Speech"}, 0);
        items = form.list("&Items", {"First", "Second", "Third"}, 80);
        folder = form.path_row("&Folder", "/tmp").text;
        notes = form.multiline("&Notes", "", 60);
        enabled = form.check("&Enabled");
        const auto row = form.buttons({{wxID_OK, "OK", ""}, {wxID_CANCEL, "Cancel", ""}});
        ok = row[0];
        ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            ++ok_presses;
            end_dialog(dialog, wxID_OK);
        });
        form.finish("Test", ContextHelpVariant{});
        dialog->Fit();
    }
    /// Runs `body` with the dialog shown modally.
    void shown(const std::function<void()>& body) { show_modal(*dialog, body); }
    ~FormDialog() {
        dialog->Destroy();
        pump(20ms);
    }
    // Whether the dialog is in front with the focus on `control`; asks the desktop
    // again now and then while it is not in front.
    bool focus_on(wxWindow* control, int& tries) {
        if (!dialog->IsActive() && tries++ % 50 == 0)
            force_foreground_window(dialog, control, ForegroundVariant{});
        return dialog->IsActive() && focus_within(focused_control_of(dialog), control);
    }
    // Presses `keys` with the focus on `from` and waits until it is on `to`.
    bool key_moves(const std::string& keys, wxWindow* from, wxWindow* to) {
        int tries = 0;
        from->SetFocus();
        if (!wait_until([&] { return focus_on(from, tries); }, 10s)) return false;
        send_keys(keys);
        return wait_until([&] { return focus_on(to, tries); }, 5s);
    }

    wxDialog* dialog = nullptr;
    wxTextCtrl* title = nullptr;
    wxChoice* kind = nullptr;
    wxListBox* items = nullptr;
    wxTextCtrl* folder = nullptr;
    wxTextCtrl* notes = nullptr;
    wxCheckBox* enabled = nullptr;
    wxButton* ok = nullptr;
    int ok_presses = 0;
};

wxStaticText* label_of(wxWindow* control) {
    for (wxWindow* w : control->GetParent()->GetChildren())
        if (labelled_control(w) == control) return dynamic_cast<wxStaticText*>(w);
    return nullptr;
}

TEST(FormKeys, EachLabelsAccessKeyMovesTheFocusToItsControl) {
    FormDialog form;
    form.shown([&] {
        const struct {
            const char* keys;
            wxWindow* to;
        } cases[] = {
            {"alt+t", form.title},  {"alt+k", form.kind},  {"alt+i", form.items},
            {"alt+f", form.folder}, {"alt+n", form.notes},
        };
        for (const auto& c : cases) {
            EXPECT_NE(label_of(c.to), nullptr) << c.keys;
            EXPECT_TRUE(form.key_moves(c.keys, form.ok, c.to)) << c.keys;
        }
        EXPECT_EQ(form.ok_presses, 0);
        EXPECT_TRUE(shared_access_keys(form.dialog).empty());
    });
}

TEST(FormKeys, EnterPressesTheDefaultButtonExceptWhereTheControlUsesIt) {
    FormDialog form;
    EXPECT_EQ(form.dialog->GetDefaultItem(), form.ok);
    int tries = 0;
    // Enter opens a list's row where the list has that action, and starts a line
    // in a multi-line field.
    int opened = 0;
    form.shown([&] {
        form.items->SetSelection(1);
        form.items->Bind(wxEVT_LISTBOX_DCLICK, [&](wxCommandEvent&) { ++opened; });
        form.items->SetFocus();
        ASSERT_TRUE(wait_until([&] { return form.focus_on(form.items, tries); }, 10s));
        send_keys("Return");
        EXPECT_TRUE(wait_until([&] { return opened == 1; }));
        // Nor a moment later: the toolkit's list pressed the default button too, on
        // the key's release or a quarter second on.
        wait_keys_sent();
        EXPECT_FALSE(wait_until([&] { return form.ok_presses > 0 || !form.dialog->IsModal(); }, 1s))
            << "Enter on a list that opens its row pressed OK as well";
        form.notes->SetFocus();
        ASSERT_TRUE(wait_until([&] { return form.focus_on(form.notes, tries); }, 10s));
        send_keys("Return");
        EXPECT_TRUE(wait_until([&] { return form.notes->GetValue() == "\n"; }));
        EXPECT_EQ(form.ok_presses, 0);
    });
    for (wxWindow* presses : std::vector<wxWindow*>{form.enabled, form.kind, form.title}) {
        const int before = form.ok_presses;
        form.shown([&] {
            presses->SetFocus();
            ASSERT_TRUE(wait_until([&] { return form.focus_on(presses, tries); }, 10s));
            send_keys("Return");
            EXPECT_TRUE(wait_until([&] { return form.ok_presses == before + 1; }));
        });
        EXPECT_EQ(form.ok_presses, before + 1);
        EXPECT_EQ(form.dialog->GetReturnCode(), wxID_OK);
    }
}

TEST(FormKeys, TheClosingRowsOkYesOrSaveIsTheDefaultUnlessOneIsSet) {
    const struct {
        std::vector<ButtonSpec> row;
        int preset;  // a button the dialog made default itself, or 0
        int expected;
    } cases[] = {
        {{{wxID_CANCEL, "Cancel", ""}, {wxID_SAVE, "&Save", ""}}, 0, wxID_SAVE},
        {{{wxID_NO, "&No", ""}, {wxID_YES, "&Yes", ""}}, 0, wxID_YES},
        {{{wxID_CLOSE, "Close", ""}}, 0, wxID_CLOSE},
        {{{wxID_OK, "OK", ""}, {wxID_CANCEL, "Cancel", ""}}, wxID_CANCEL, wxID_CANCEL},
    };
    for (const auto& c : cases) {
        auto* dialog = new wxDialog(nullptr, wxID_ANY, "Defaults");
        Form form(dialog);
        form.text("&Name");
        for (wxButton* b : form.buttons(c.row))
            if (b->GetId() == c.preset) b->SetDefault();
        form.finish();
        auto* chosen = dynamic_cast<wxWindow*>(dialog->GetDefaultItem());
        EXPECT_EQ(chosen ? chosen->GetId() : 0, c.expected);
        dialog->Destroy();
    }
}

// A key that a label and a button both mark goes round them press by press and
// presses neither; a button's key of its own presses it; a greyed button's key is
// off, so it neither shares a key nor takes a press.
TEST(FormKeys, ASharedKeyGoesRoundItsControlsAndAButtonsOwnKeyPressesIt) {
    auto* dialog = new wxDialog(nullptr, wxID_ANY, "Shared Keys");
    Form form(dialog);
    wxTextCtrl* path = form.text("Audio file &path");
    const auto row = form.buttons({{wxID_ANY, "&Plain", ""},
                                   {wxID_ANY, "&Go", ""},
                                   {wxID_ANY, "&Save", ""},
                                   {wxID_CANCEL, "Cancel", ""}},
                                  ButtonRow::Left);
    wxButton *plain = row[0], *go = row[1], *save = row[2];
    save->Disable();
    wxTextCtrl* subject = form.text("&Subject");
    int plain_presses = 0, go_presses = 0;
    plain->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { ++plain_presses; });
    go->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { ++go_presses; });
    form.finish("Test", ContextHelpVariant{});
    dialog->Fit();
    dialog->Show();
    auto holds = [&](wxWindow* control) {
        return dialog->IsActive() && focus_within(focused_control_of(dialog), control);
    };
    auto press_to = [&](const std::string& keys, wxWindow* to) {
        send_keys(keys);
        return wait_until([&] { return holds(to); }, 5s);
    };
    int tries = 0;
    subject->SetFocus();
    ASSERT_TRUE(wait_until(
        [&] {
            if (!dialog->IsActive() && tries++ % 50 == 0)
                force_foreground_window(dialog, subject, ForegroundVariant{});
            return holds(subject);
        },
        10s));
    EXPECT_TRUE(press_to("alt+p", path));
    EXPECT_TRUE(press_to("alt+p", plain));
    EXPECT_TRUE(press_to("alt+p", path));
    EXPECT_EQ(plain_presses, 0);
    // Subject's key is its own although the greyed Save marks S too.
    EXPECT_TRUE(press_to("alt+s", subject));
    send_keys("alt+g");
    EXPECT_TRUE(wait_until([&] { return go_presses == 1; }, 5s));
    EXPECT_EQ(shared_access_keys(dialog, true),
              std::vector<std::string>{"Alt+P: \"Audio file &path\" and \"&Plain\""});
    EXPECT_EQ(shared_access_keys(dialog).size(), 2u);
    dialog->Destroy();
    pump(20ms);
}

TEST(FormKeys, SharedAccessKeysAreNamedOncePerKeyAndNotebookPagesKeepTheirOwn) {
    EXPECT_EQ(access_key_of("&Browse..."), L'b');
    EXPECT_EQ(access_key_of("Save && &Close"), L'c');
    EXPECT_EQ(access_key_of("Fish && Chips"), 0);
    EXPECT_EQ(access_key_of(wxString::FromUTF8("Caf&\u00c9")), L'\u00e9');

    auto* frame = new wxFrame(nullptr, wxID_ANY, "Shared Keys");
    auto* bar = new wxMenuBar;
    bar->Append(new wxMenu, "&File");
    frame->SetMenuBar(bar);
    Form form(frame);
    form.text("&Filter");
    form.buttons({{wxID_ANY, "&Find", ""}, {wxID_ANY, "&Delete", ""}, {wxID_ANY, "&Go", ""}},
                 ButtonRow::Left);
    auto* hidden = form.button("&Go back");
    hidden->Hide();
    auto* book = new wxNotebook(form.panel(), wxID_ANY);
    form.add(book, "Pages");
    Form first = form.page(book, "First");
    first.text("&Name");
    first.finish();
    Form second = form.page(book, "Second");
    second.text("&Name");
    second.check("&Details");
    second.finish();
    form.finish();

    EXPECT_EQ(shared_access_keys(frame),
              (std::vector<std::string>{"Alt+F: \"&File\" and \"&Filter\" and \"&Find\"",
                                        "Alt+D: \"&Delete\" and \"&Details\""}));
    frame->Destroy();
}

}  // namespace

namespace {

// A dialog opened from another's loop, and the end of every modal dialog asked
// from inside the inner one: each loop returns, the inner first, and what comes
// after runs once both have.
TEST(ModalDialogs, EndingThemAllLetsEveryLoopReturnTheInnermostFirst) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Owner");
    frame->Show();
    std::vector<std::string> returned;
    bool then_ran = false;
    int inner_code = 0;
    {
        wxDialog outer(frame, wxID_ANY, "Outer");
        outer.CallAfter([&] {
            wxDialog inner(&outer, wxID_ANY, "Inner");
            inner.CallAfter([&] {
                end_modal_dialogs(wxID_CANCEL, [&] {
                    EXPECT_EQ(returned.size(), 2u);
                    then_ran = true;
                });
            });
            inner_code = inner.ShowModal();
            returned.push_back("inner");
        });
        const int outer_code = outer.ShowModal();
        returned.push_back("outer");
        EXPECT_EQ(outer_code, wxID_CANCEL);
    }
    EXPECT_EQ(inner_code, wxID_CANCEL);
    EXPECT_EQ(returned, (std::vector<std::string>{"inner", "outer"}));
    EXPECT_TRUE(wait_until([&] { return then_ran; }));
    frame->Destroy();
}

}  // namespace
