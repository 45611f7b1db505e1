// The help window and the Command Centre with QuilmoTexts' record: what they
// show and say, and that the screen reader finds every control named.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "shell/command_palette.h"
#include "shell/context_help.h"
#include "shell/foreground.h"
#include "shell/tests/gui_support.h"
#include "texts/services.h"
#include "texts/tests/texts_test_support.h"
#include "texts/texts_dialogs.h"
#include "texts/variant.h"

namespace {

using namespace quilmo;
using namespace quilmo::texts;
using namespace std::chrono_literals;
using shell::testing::Poller;
using shell::testing::send_keys;

// Calls private_home() while the globals are set up, before main runs the tests. The reference
// itself is not read again.
const auto& dialogs_gui_home = texts::testing::private_home();

// The first top-level window of this type that is on the screen, or null. Hidden windows are
// passed over because a dialog ended by EndModal can exist for a while longer. The pollers call
// this until the dialog has come up.
template <typename T>
T* shown_window() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<T*>(w); d && d->IsShown()) return d;
    return nullptr;
}

TEST(TextsHelpWindow, AnEmptyHelpTextSaysThereIsNoneAndEveryControlIsNamed) {
    // Text of blanks and line breaks alone counts as empty.
    EXPECT_EQ(help_text_with_close_instruction("  \n "),
              "No help is available for this control.\n\nPress Escape to close this window.");
    EXPECT_EQ(help_text_with_close_instruction(" Some help. "),
              "Some help.\n\nPress Escape to close this window.");
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Texts help owner");
    frame->Show();
    std::string shown;
    // Stays -1 if the check never runs, which the test can tell from the expected 0.
    int atspi = -1;
    // Made before the help is shown, because that call blocks in a modal loop and the poller has
    // to work inside it. Returning false means try again.
    Poller poller(
        [&] {
            auto* help = shown_window<shell::ContextHelpDialog>();
            if (!help) return false;
            shown = help->help_text_control()->GetValue().utf8_string();
            // Must run while the dialog is still up, so it comes before EndModal.
            atspi = shell::testing::atspi_names_check("Quilmo Help");
            help->EndModal(wxID_CANCEL);
            return true;
        },
        [] {
            // After 20 seconds the dialog is closed from here, so the test fails instead of
            // hanging.
            if (auto* help = shown_window<shell::ContextHelpDialog>()) help->EndModal(wxID_CANCEL);
        },
        20s);
    show_context_help(frame, std::function<std::string()>([] { return std::string(); }));
    EXPECT_FALSE(poller.timed_out());
    EXPECT_EQ(shown,
              "No help is available for this control.\n\nPress Escape to close this window.");
    EXPECT_EQ(atspi, 0);
    frame->Destroy();
}

TEST(TextsCommandCentre, EveryTypedWordMustOccurAndNothingToRunIsSaid) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Texts palette owner");
    frame->Show();
    // Declared before the speaker and the commands that write to them, so they are destroyed after
    // those.
    std::vector<std::string> said, ran;
    StatusSpeaker speaker(std::make_unique<shell::testing::RecordingOutput>(&said));
    speaker.speaker().set_script_runner([](std::string_view) {});
    std::vector<shell::CommandDefinition> table = {
        shell::command(
            "New QuilmoText", "Ctrl+N", [&] { ran.push_back("new"); }, "add create text snippet"),
        shell::command(
            "Suspend abbreviations", "Ctrl+U", [&] { ran.push_back("suspend"); },
            "pause expansion"),
    };
    int step = 0, tries = 0, atspi = -1;
    std::vector<std::string> lines;
    Poller poller(
        [&] {
            auto* d = shown_window<shell::CommandCentreDialog>();
            if (!d) return false;
            // Typed keys go to whatever has the focus, so no step runs until the field has it.
            if (!d->IsActive() || !d->field()->HasFocus()) {
                // Asks for the foreground on tries 0, 20, 40 and so on, which gives the window
                // manager time to act in between.
                if (tries++ % 20 == 0)
                    shell::force_foreground_window(d, d->field(), quilmo_texts_variant().foreground,
                                                   nullptr);
                return false;
            }
            // One step per poll: the keys sent in one step are handled by the event loop before a
            // later poll looks at the result.
            switch (step) {
                case 0:
                    EXPECT_EQ(d->list()->GetCount(), 2u) << "a blank field lists every command";
                    atspi = shell::testing::atspi_names_check("Quilmo Command Centre");
                    send_keys("n e w space t e x t");
                    ++step;
                    return false;
                case 1:
                    // The keys may arrive over several polls; the rows are read only once the
                    // whole text is there.
                    if (d->field()->GetValue() != "new text") return false;
                    for (unsigned i = 0; i < d->list()->GetCount(); ++i)
                        lines.push_back(d->list()->GetString(i).utf8_string());
                    // Makes the field "new text zz", which matches nothing, so Return must
                    // announce that and leave the dialog open.
                    send_keys("space z z Return");
                    ++step;
                    return false;
                case 2:
                    for (const auto& s : said)
                        if (s == "No matching commands") {
                            // Clears the field, so both commands are listed again and Return takes
                            // the first.
                            send_keys("ctrl+a BackSpace Return");
                            ++step;
                        }
                    return false;
                default:
                    return true;
            }
        },
        [] {
            if (auto* d = shown_window<shell::CommandCentreDialog>()) d->EndModal(wxID_CANCEL);
        },
        30s);
    run_command_centre(frame, table, &speaker);
    EXPECT_FALSE(poller.timed_out()) << "stopped at step " << step;
    EXPECT_EQ(atspi, 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"New QuilmoText, Ctrl+N"}));
    // A single entry also shows that the Return on the empty list ran nothing.
    EXPECT_EQ(ran, (std::vector<std::string>{"new"})) << "Enter runs the first listed command";
    frame->Destroy();
}

}  // namespace
