// A window's command keys pressed on the desktop: they reach the window from a
// list and a button, and a text field keeps the keys it edits with.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include "shell/command_keys.h"
#include "shell/foreground.h"
#include "shell/help_catalogue.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/shell_test_env.h"

using namespace quilmo::shell;
using namespace quilmo::shell::testing;
using namespace std::chrono_literals;

namespace {

const auto* const command_keys_gui_test_home_env =
    ::testing::AddGlobalTestEnvironment(new quilmo::shell::testing::PrivateHome);

TEST(CommandKeys, ShortcutTextsGiveTheirKeys) {
    const struct {
        const char* text;
        std::optional<Key> key;
    } cases[] = {
        {"Control+N", Key{wxMOD_CONTROL, 'N'}},
        {"Ctrl+Comma", Key{wxMOD_CONTROL, ','}},
        {"Control+Shift+I", Key{wxMOD_CONTROL | wxMOD_SHIFT, 'I'}},
        {"Alt+F4", Key{wxMOD_ALT, WXK_F4}},
        {"Delete", Key{0, WXK_DELETE}},
        {"Control+Page Down", Key{wxMOD_CONTROL, WXK_PAGEDOWN}},
        {"Ctrl++", Key{wxMOD_CONTROL, '+'}},
        {"c", Key{0, 'C'}},
        {"F12", Key{0, WXK_F12}},
        {"Ctrl+Alt+Win+P", std::nullopt},
        {"Alt+1 to Alt+4", std::nullopt},
        {"", std::nullopt},
        {"F25", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_shortcut(c.text), c.key) << c.text;
}

TEST(CommandKeys, KeysReachTheWindowFromAnyControlButTheEditingKeysOfAField) {
    print_wx_asserts();
    auto* frame =
        new wxFrame(nullptr, wxID_ANY, "Command Keys", wxDefaultPosition, wxSize(400, 300));
    auto* list = new wxListBox(frame, wxID_ANY, wxPoint(10, 10), wxSize(200, 80));
    list->Append("One");
    list->Append("Two");
    list->SetSelection(0);
    auto* field = new wxTextCtrl(frame, wxID_ANY, "abc", wxPoint(10, 100), wxSize(200, 30));
    auto* button = new wxButton(frame, wxID_ANY, "Go", wxPoint(10, 140));
    // Shared with the handlers: a key that comes late must find them alive.
    auto ran_ptr = std::make_shared<std::vector<std::string>>();
    auto said_ptr = std::make_shared<std::vector<std::string>>();
    std::vector<std::string>& ran = *ran_ptr;
    std::vector<std::string>& said = *said_ptr;
    struct Closing {
        wxFrame* frame;
        ~Closing() {
            frame->Destroy();
            pump(20ms);
        }
    } closing{frame};
    auto run = [ran_ptr](const char* name) {
        return [ran_ptr, name] { ran_ptr->push_back(name); };
    };
    std::vector<CommandDefinition> table = {
        command("New", "Control+N", run("new"), ""),
        command("Options", "Control+Comma", run("options"), ""),
        command("Delete", "Delete", run("delete"), ""),
        command("Select all", "Ctrl+A", run("all"), ""),
        command("Global", "Ctrl+Alt+Win+P", run("global"), ""),
        command("Rename", "F2", run("rename"), ""),
        command("Marker", "F9", run("marker"), ""),
    };
    table[5].enabled = [] { return false; };
    table[5].disabled_text = "Nothing to rename.";
    bind_command_table_keys(frame, table,
                            [said_ptr](const std::string& text) { said_ptr->push_back(text); });
    frame->Show();

    const struct {
        wxWindow* focus;
        const char* keys;
        std::vector<std::string> ran;
    } cases[] = {
        {list, "ctrl+n", {"new"}},    {list, "ctrl+comma", {"options"}},
        {list, "Delete", {"delete"}}, {list, "ctrl+a", {"all"}},
        {list, "Down", {}},           {button, "ctrl+n", {"new"}},
        {field, "ctrl+n", {"new"}},   {field, "ctrl+a", {}},
        {field, "Delete", {}},        {field, "F2", {}},
    };
    int tries = 0;
    for (const auto& c : cases) {
        ran.clear();
        c.focus->SetFocus();
        ASSERT_TRUE(wait_until(
            [&] {
                if (!frame->IsActive() && tries++ % 50 == 0)
                    force_foreground_window(frame, c.focus, ForegroundVariant{});
                return frame->IsActive() && focus_within(wxWindow::FindFocus(), c.focus);
            },
            10s));
        // Keys arrive in order: once F9's command has run, the key before it has been handled.
        send_keys(std::string(c.keys) + " F9");
        const auto marked = [&] { return !ran.empty() && ran.back() == "marker"; };
        // Nothing at all arrived: the loaded desktop lost the keys before the window
        // saw them, so they are pressed once more.
        if (!wait_until(marked) && ran.empty()) send_keys(std::string(c.keys) + " F9");
        const bool arrived = wait_until(marked);
        EXPECT_TRUE(arrived) << c.keys;
        if (!arrived) continue;
        ran.pop_back();
        EXPECT_EQ(ran, c.ran) << c.keys;
    }
    EXPECT_EQ(said, (std::vector<std::string>{"Nothing to rename."}));
    EXPECT_EQ(list->GetSelection(), 1);
    EXPECT_EQ(field->GetValue(), "");  // Ctrl+A selected all, Delete removed it
}

}  // namespace

namespace {

// A row routed only through a handler for every id has none of its own: such a
// handler can answer "not available" for any row, so it proves nothing.
TEST(CommandKeys, MenuRowsWithoutAHandlerOfTheirOwnAreNamed) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Menus");
    auto* file = new wxMenu;
    file->Append(wxID_HIGHEST + 1, "&Bound on the frame");
    file->Append(wxID_HIGHEST + 2, "Bound on its &menu");
    file->Append(wxID_HIGHEST + 3, "In a bound &range");
    auto* more = new wxMenu;
    more->Append(wxID_HIGHEST + 10, "&Routed only");
    file->AppendSubMenu(more, "M&ore");
    file->AppendSeparator();
    file->Append(wxID_HIGHEST + 11, "&Nothing at all");
    auto* bar = new wxMenuBar;
    bar->Append(file, "&File");
    frame->SetMenuBar(bar);
    frame->Bind(
        wxEVT_MENU, [](wxCommandEvent&) {}, wxID_HIGHEST + 1);
    file->Bind(
        wxEVT_MENU, [](wxCommandEvent&) {}, wxID_HIGHEST + 2);
    frame->Bind(
        wxEVT_MENU, [](wxCommandEvent&) {}, wxID_HIGHEST + 3, wxID_HIGHEST + 5);
    frame->Bind(wxEVT_MENU, [](wxCommandEvent&) {});
    EXPECT_EQ(menu_rows_without_handler(frame),
              (std::vector<std::string>{"Routed only", "Nothing at all"}));
    frame->Destroy();
    pump(30ms);
}

}  // namespace
