// The kit's progress window and the windows a window owns, by keys: the progress
// asked for while work runs, and an owner whose work ends while its help or a
// prompt over it is open.
#include <atomic>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>

#include "shell/context_help.h"
#include "shell/foreground.h"
#include "shell/owned_windows.h"
#include "shell/progress_window.h"
#include "shell/prompts.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/shell_test_env.h"
#include "shell/tests/test_records.h"

using namespace quilmo::shell;
using namespace quilmo::shell::testing;
using namespace std::chrono_literals;

namespace {

const auto* const progress_window_gui_test_home_env =
    ::testing::AddGlobalTestEnvironment(new quilmo::shell::testing::PrivateHome);

wxDialog* shown_modal_dialog() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsShown() && d->IsModal()) return d;
    return nullptr;
}

bool in_front_with_focus(wxTopLevelWindow* window, wxWindow* control) {
    if (!window->IsActive() || wxWindow::FindFocus() != control) {
        force_foreground_window(window, control, ForegroundVariant{});
        return false;
    }
    return true;
}

struct ProgressFixture {
    explicit ProgressFixture(TestFrame& frame) {
        window = new ProgressWindow(frame.frame, "Copying", cancel, "The copy in progress.",
                                    model_record().context_help);
        window->Show();
        cancel_button = dynamic_cast<wxButton*>(window->FindWindow(wxID_CANCEL));
    }
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
    wxWeakRef<ProgressWindow> window;
    wxButton* cancel_button = nullptr;
};

TEST(ProgressWindowGui, WhereAmIAndTabSayTheProgressShownAndEscapeCancels) {
    TestFrame frame("Progress Owner");
    ProgressFixture progress(frame);
    ASSERT_TRUE(progress.cancel_button);
    progress.window->update({0.42, "a.txt", 3, 7});
    ASSERT_TRUE(
        wait_until([&] { return in_front_with_focus(progress.window, progress.cancel_button); }));

    HeardLog heard;
    send_keys("ctrl+shift+i");
    EXPECT_TRUE(heard.wait_heard("Copying, 42 percent, 3 of 7 items, a.txt"))
        << HeardLog::joined(heard.texts());

    // The gauge takes no focus; the line beside it does, and is read as it does.
    heard.mark();
    send_keys("Tab");
    EXPECT_TRUE(wait_focus(progress.window->progress_line()));
    EXPECT_TRUE(heard.wait_heard([](const std::string& text) {
        return text.find("Progress") != std::string::npos &&
               text.find("42 percent, 3 of 7 items, a.txt") != std::string::npos;
    })) << HeardLog::joined(heard.texts());

    // Work that counts no items and names none says its percent alone.
    progress.window->update({1.0, ""});
    heard.mark();
    send_keys("ctrl+shift+i");
    EXPECT_TRUE(heard.wait_heard("Copying, 100 percent")) << HeardLog::joined(heard.texts());

    send_keys("Escape");
    EXPECT_TRUE(wait_until([&] { return progress.cancel->load(); }));
    EXPECT_TRUE(progress.window && progress.window->IsShown());  // the work ends it
    progress.window->Destroy();
}

// The owner goes as its work ends, from inside the loop of a modal window it owns:
// the modal window is ended first, and the owner is destroyed only after its loop
// has returned. Work that failed tells it in a box of the main window at once,
// while the ended loop has not yet unwound; the user answers it with Enter.
TEST(ProgressWindowGui, AnOwnerDestroyedUnderItsHelpOrAPromptEndsThemFirst) {
    struct Case {
        const char* name;
        const char* keys;  // what opens the modal window over the owner
        bool prompt;       // a prompt of the owner's own, else its help
        bool failure_box;  // the work's end shows an error box over the main window
    };
    for (const Case& c :
         {Case{"help", "ctrl+alt+z", false, false}, Case{"prompt", "space", true, false},
          Case{"help, then a failure", "ctrl+alt+z", false, true}}) {
        SCOPED_TRACE(c.name);
        TestFrame frame("Progress Owner");
        ProgressFixture progress(frame);
        ASSERT_TRUE(progress.cancel_button);
        bool prompt_returned = false;
        if (c.prompt) {
            // Space on Cancel asks, as work that meets a question does.
            progress.cancel_button->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) {
                show_information_box(progress.window, "A question of the work.", "Copying");
                prompt_returned = true;
            });
        }
        bool modal_at_destruction = true;
        wxWindow* const owner = progress.window;
        owner->Bind(wxEVT_DESTROY, [&, owner](wxWindowDestroyEvent& event) {
            if (event.GetEventObject() == owner)
                modal_at_destruction =
                    shown_modal_dialog() != nullptr || (c.prompt && !prompt_returned);
            event.Skip();
        });
        ASSERT_TRUE(wait_until(
            [&] { return in_front_with_focus(progress.window, progress.cancel_button); }));

        bool destroyed_inside = false;
        bool failure_told = false;
        Poller answer_failure(
            [&] {
                wxDialog* box = shown_modal_dialog();
                if (!box || box->GetTitle() != "Work Failed") return false;
                if (!in_front_with_focus(box, wxWindow::FindFocus())) return false;
                send_keys("Return");
                return true;
            },
            [] { end_every_modal_dialog(); }, 20s);
        Poller inside_modal(
            [&] {
                wxDialog* modal = shown_modal_dialog();
                if (!modal || modal->GetParent() != progress.window.get()) return false;
                progress.window->Destroy();  // the work ended
                destroyed_inside = true;
                if (c.failure_box) {
                    show_error_box(frame.frame, "The work failed.", "Work Failed");
                    failure_told = true;
                }
                return true;
            },
            [] { end_every_modal_dialog(); });
        send_keys(c.keys);
        ASSERT_TRUE(wait_until([&] { return inside_modal.done() && !progress.window; }, 15s));
        EXPECT_TRUE(destroyed_inside);
        EXPECT_FALSE(shown_modal_dialog());
        EXPECT_FALSE(modal_at_destruction);
        if (c.prompt) {
            EXPECT_TRUE(prompt_returned);
        }
        EXPECT_EQ(failure_told, c.failure_box);
        if (c.failure_box) {
            EXPECT_TRUE(answer_failure.done() && !answer_failure.timed_out());
        }
        EXPECT_TRUE(frame.frame->IsShown());
    }
}

// Windows that are not the kit's own go the same road through destroy_when_unowned.
TEST(ProgressWindowGui, DestroyWhenUnownedWaitsForTheHelpOfAnyWindow) {
    TestFrame frame("Progress Owner");
    auto* owner = new wxDialog(frame.frame, wxID_ANY, "Owner");
    auto* field = new wxTextCtrl(owner, wxID_ANY, "field");
    bind_context_help(
        owner, [] { return std::string("The owner's help."); }, model_record().context_help);
    owner->Show();
    wxWeakRef<wxDialog> alive(owner);
    ASSERT_TRUE(wait_until([&] { return in_front_with_focus(owner, field); }));
    EXPECT_FALSE(owns_modal_dialog(owner));
    bool owned_while_shown = false;
    Poller inside_help(
        [&] {
            wxDialog* modal = shown_modal_dialog();
            if (!modal || modal->GetParent() != owner) return false;
            owned_while_shown = owns_modal_dialog(owner);
            destroy_when_unowned(owner);
            return true;
        },
        [] { end_every_modal_dialog(); });
    send_keys("ctrl+alt+z");
    ASSERT_TRUE(wait_until([&] { return inside_help.done() && !alive; }, 15s));
    EXPECT_TRUE(owned_while_shown);
    EXPECT_FALSE(shown_modal_dialog());
}

}  // namespace
