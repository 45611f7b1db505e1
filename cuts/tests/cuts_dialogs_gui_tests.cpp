// QuilmoCuts' dialogs on the virtual desktop: the kind a typed target leaves, the
// keys of Options, the Presets question and the help window's button.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "cuts/cut_dialog.h"
#include "cuts/options_dialog.h"
#include "cuts/preset_dialog.h"
#include "cuts/tests/cuts_test_support.h"
#include "cuts/variant.h"
#include "shell/context_help.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/recording_prompts.h"

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::cuts;
using namespace std::chrono_literals;
using shell::testing::Poller;
using shell::testing::pump;
using shell::testing::send_keys;
using shell::testing::wait_until;

namespace {

// Types the text into the field one character at a time, each a change of its own.
void type_into(wxTextCtrl* field, const std::string& text) {
    for (const char c : text) field->AppendText(wxString(c));
}

// Shows the dialog and types `keys` once `ready` holds; the dialog's result, or
// wxID_ABORT when the keys did not end it within 5 s.
int show_and_type(wxDialog& dialog, const std::string& keys, std::function<bool()> ready) {
    bool sent = false;
    Poller type(
        [&] {
            if (sent) return !dialog.IsModal();
            if (!dialog.IsActive() || !ready()) return false;
            send_keys(keys);
            sent = true;
            return false;
        },
        [&] {
            if (dialog.IsModal()) dialog.EndModal(wxID_ABORT);
        },
        5s);
    return dialog.ShowModal();
}

}  // namespace

TEST(CutsDialogs, ATypedPathLeavesTheKindOfTheFinishedTargetAndNeverAKindTheUserChose) {
    shell::testing::print_wx_asserts();
    cuts::testing::CutsTempDir dir;
    fs::create_directories(dir / "Documents" / "Lists");
    cuts::testing::write_bytes(dir / "Documents" / "Lists" / "todo.txt", "milk");
    const std::string file = (dir / "Documents" / "Lists" / "todo.txt").string();
    const std::string folder = (dir / "Documents" / "Lists").string();
    struct Case {
        const char* what;
        std::string kind;    // the suggested kind
        std::string typed;   // typed into the empty Target field
        bool pick_web;       // the user picks Web page before typing
        const char* result;  // the kind the dialog gives
    };
    const Case cases[] = {
        {"a file path passes its folders", "", file, false, KIND_FILE},
        {"a folder path", "", folder, false, KIND_FOLDER},
        {"a web address", "", "https://example.org/a", false, KIND_WEB},
        {"a path on a suggested folder kind", KIND_FOLDER, "/no/such/place", false, KIND_FOLDER},
        {"a folder path after the user picked Web page", "", folder, true, KIND_WEB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CutDialog dialog(nullptr, "New QuilmoCut", {}, nullptr, "", c.kind, "", "", nullptr);
        if (c.pick_web) {
            dialog.web_button()->SetValue(true);
            wxCommandEvent picked(wxEVT_RADIOBUTTON, dialog.web_button()->GetId());
            picked.SetEventObject(dialog.web_button());
            dialog.web_button()->ProcessWindowEvent(picked);
        }
        type_into(dialog.target_field(), c.typed);
        EXPECT_EQ(dialog.selected_kind(), c.result);
        EXPECT_EQ(dialog.get_item_values().target, c.typed);
    }
}

TEST(CutsDialogs, EnterInOptionsPressesOk) {
    shell::testing::print_wx_asserts();
    OptionsDialog dialog(nullptr, nlohmann::ordered_json::object(), "/tmp/QuilmoCuts",
                         "/tmp/QuilmoCuts", nullptr);
    // The focus starts on the first radio button.
    EXPECT_EQ(show_and_type(dialog, "Return", [] { return wxWindow::FindFocus() != nullptr; }),
              wxID_OK);
}

TEST(CutsDialogs, DeletingAPresetAsksAboutItByNumberAndName) {
    shell::testing::print_wx_asserts();
    shell::testing::RecordingPrompts prompts;
    nlohmann::ordered_json presets = {{"3", {{"id", "c"}, {"name", "Mail"}}}};
    std::vector<std::string> names(10);
    names[2] = "Mail";
    PresetDialog dialog(nullptr, "Mail", presets, names, nullptr);
    dialog.list()->SetSelection(2);
    dialog.on_delete();
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].first, "Delete preset 3, Mail?");
}

TEST(CutsDialogs, AltCClosesTheHelpWindow) {
    shell::testing::print_wx_asserts();
    shell::ContextHelpDialog help(nullptr, "Help for the list.",
                                  quilmo_cuts_variant().context_help);
    EXPECT_EQ(show_and_type(help, "alt+c",
                            [&] { return wxWindow::FindFocus() == help.help_text_control(); }),
              wxID_CLOSE);
}
