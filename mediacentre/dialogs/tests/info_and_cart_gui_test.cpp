/*
 * Tests the cart dialog and the two read-only information dialogs against real windows. The cart
 * test types a file and a hotkey, clicks OK, and then calls apply() itself, which keeps validation
 * apart from writing the settings. The copy test follows text from a dialog to the clipboard and
 * the confirmation to the frame's list of spoken messages. The last test runs the shared name and
 * help check over all three dialogs.
 */
#include <string>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/textctrl.h>
#include <nlohmann/json.hpp>

#include <quilmo/platform/clipboard.h>
#include "mediacentre/dialogs/cart_dialog.h"
#include "mediacentre/dialogs/info_dialogs.h"
#include "mediacentre/dialogs/tests/dialog_test_support.h"
#include "mediacentre/engine/shortcut_actions.h"
#include "mediacentre/engine/user_data.h"

#include "shell/clipboard.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/shell_test_env.h"

using quilmo::shell::testing::last_said;

using namespace quilmo;
using namespace quilmo::media;
using namespace quilmo::media::testing;

namespace {

const auto* const info_and_cart_gui_test_home_env =
    ::testing::AddGlobalTestEnvironment(new quilmo::shell::testing::PrivateHome);

// Surrounding spaces and quotes are stripped from the file, and spaces from the hotkey. An empty
// hotkey is accepted and stored as empty. "P" fails for want of a modifier; "Ctrl+Nonsense" has
// one but names no known key.
TEST(CartDialogGui, HotkeyNeedsAModifierAndApplyWritesTheMap) {
    TestMainFrame frame;
    struct Case {
        std::string file, hotkey;
        bool accepted;
        std::string stored_file, stored_hotkey;
    } cases[] = {
        {"  \"/music/cart.mp3\" ", " Ctrl+Alt+P ", true, "/music/cart.mp3", "Ctrl+Alt+P"},
        {"/music/cart.mp3", "", true, "/music/cart.mp3", ""},
        {"/music/cart.mp3", "P", false, "", ""},
        {"/music/cart.mp3", "Ctrl+Nonsense", false, "", ""},
    };
    for (const auto& c : cases) {
        // Made anew for each case, so `shown` holds the messages of that case alone. It has to
        // exist before OK is clicked.
        RecordingPrompts boxes;
        UserData data = default_user_data();
        // A starting shortcut that differs from every typed one, so a rejected entry can be seen
        // to have left the settings alone.
        set_shortcut_entry(data, "global_cart", "Ctrl+Shift+C", true);
        auto* dialog = new CartDialog(&frame, data);
        EXPECT_EQ(dialog->hotkey_text->GetValue(), "Ctrl+Shift+C");
        dialog->file_text->SetValue(wxString::FromUTF8(c.file));
        dialog->hotkey_text->SetValue(wxString::FromUTF8(c.hotkey));
        // Cleared first so that wxID_OK afterwards can only come from the click, and a refused
        // entry is seen as 0.
        dialog->SetReturnCode(0);
        click(dialog->FindWindow(wxID_OK));
        if (!c.accepted) {
            ASSERT_EQ(boxes.shown.size(), 1u) << c.hotkey;
            EXPECT_EQ(boxes.shown[0], std::make_pair(std::string("The cart hotkey is not valid."),
                                                     std::string("Cart")));
            EXPECT_EQ(dialog->GetReturnCode(), 0);
            // Nothing is written until apply.
            EXPECT_EQ(shortcut_entry(data, "global_cart").shortcut, "Ctrl+Shift+C");
        } else {
            EXPECT_TRUE(boxes.shown.empty()) << c.hotkey;
            EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
            dialog->apply();
            EXPECT_EQ(data["cart_file_path"], c.stored_file);
            // The hotkey is kept in two places, the shortcut entry and `global_hotkeys`, and
            // apply() must write the same value to both. The entry stays global even when its
            // hotkey is emptied.
            const ShortcutEntry entry = shortcut_entry(data, "global_cart");
            EXPECT_EQ(entry.shortcut, c.stored_hotkey);
            EXPECT_TRUE(entry.global);
            EXPECT_EQ(data["global_hotkeys"]["cart"], c.stored_hotkey);
        }
        dialog->Destroy();
    }
}

TEST(InfoDialogsGui, CopyPutsTheWholeTextOnTheClipboardAndSpeaks) {
    platform::use_wx_clipboard();
    TestMainFrame frame;
    auto* source = new CurrentSourceDialog(&frame, "https://example.com/live\nsecond line",
                                           frame.speaker.get());
    show_modal(*source, [&] {
        // Selects just the first five characters, to prove that Copy takes the whole text and not
        // the selection.
        source->text_field->SetSelection(0, 5);
        // The label is matched with its ampersand, because GetLabel() keeps the mnemonic marker.
        click(button_labelled(source, "&Copy"));
        EXPECT_EQ(shell::read_clipboard_text(), "https://example.com/live\nsecond line");
        ASSERT_EQ(frame.said.size(), 1u);
        EXPECT_EQ(last_said(frame.said), "Source copied.");
        EXPECT_TRUE(source->IsShown());
        EXPECT_TRUE(source->text_field->IsEditable() == false);
    });
    source->Destroy();

    // This dialog is never shown; the click is delivered straight to the button's event handler.
    auto* status = new PlayerStatusDialog(&frame, "Title: Song", frame.speaker.get());
    click(button_labelled(status, "&Copy"));
    EXPECT_EQ(last_said(frame.said), "Status copied.");
    EXPECT_EQ(status->GetTitle(), "Player Status");
    status->Destroy();

    // Without a speaker the copy is silent.
    auto* silent = new CurrentSourceDialog(&frame, "x");
    click(button_labelled(silent, "&Copy"));
    // Still two messages, one from the source dialog and one from the status dialog. A third would
    // mean the dialog had found a speaker that it was not given.
    EXPECT_EQ(frame.said.size(), 2u);
    silent->Destroy();
}

// The purpose texts are compared as prefixes, so later sentences may change freely. The helper's
// default also requires at least three focusable controls in each dialog, which catches a dialog
// whose controls were not found at all.
TEST(InfoAndCartDialogsGui, EveryControlIsNamedAndHasHelp) {
    TestMainFrame frame;
    UserData data = default_user_data();
    auto* cart = new CartDialog(&frame, data);
    expect_names_and_help(cart, "Use this dialog to choose a cart audio file");
    cart->Destroy();
    auto* source = new CurrentSourceDialog(&frame, "https://example.com/live");
    expect_names_and_help(source, "This dialog shows the current source URL or file path.");
    source->Destroy();
    auto* status = new PlayerStatusDialog(&frame, "Title: Song");
    expect_names_and_help(status, "This dialog shows the current player status.");
    status->Destroy();
}

}  // namespace
