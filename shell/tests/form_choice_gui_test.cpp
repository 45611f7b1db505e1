// Choices and combo boxes in the forms the builder makes, as the screen reader
// hears them: the arrows change the value on the focused control, and each new
// value is read once.
#include <algorithm>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dialog.h>

#include "shell/foreground.h"
#include "shell/form_builder.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"

using namespace quilmo::shell;
using namespace quilmo::shell::testing;
using namespace std::chrono_literals;
namespace platform = quilmo::platform;

namespace {

// Both controls start on known values, Normal (index 1) and Anna, which the steps of the test
// count from. OK is the default button, so Return closes the dialog with wxID_OK from either
// control.
class ChoiceDialog : public wxDialog {
  public:
    explicit ChoiceDialog(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Choice Options") {
        Form form(this);
        speed = form.choice("Speed", {"Slow", "Normal", "Fast"}, 1);
        voice = form.combo("Voice", {"Anna", "Bert", "Carl"}, "Anna", wxCB_READONLY);
        const auto buttons = form.buttons({{wxID_OK, "OK", ""}, {wxID_CANCEL, "Cancel", ""}});
        buttons[0]->SetDefault();
        form.finish("Choose the options.", ContextHelpVariant{});
        GetSizer()->SetSizeHints(this);
        // The first step sends no key and expects Speed to be read, so the focus has to start
        // here.
        speed->SetFocus();
    }
    wxChoice* speed = nullptr;
    wxComboBox* voice = nullptr;
};

struct ChoiceStep {
    // Sent once the step before has been heard; empty for the opening step, which only listens.
    const char* keys;
    std::vector<std::string> heard;  // all of it, in order, before the next step
};

TEST(FormChoiceGui, ArrowsChangeTheValueAndEachNewValueIsReadOnce) {
    TestFrame frame("Choice Test");
    force_foreground_window(frame.frame, nullptr, ForegroundVariant{});
    HeardLog log;
    ChoiceDialog dialog(frame.frame);
    const std::vector<ChoiceStep> steps = {
        {"", {"Speed, combo box, Normal"}},
        {"Down", {"Fast"}},
        {"Up", {"Normal"}},
        {"Up", {"Slow"}},
        {"Tab", {"Voice, combo box, Anna"}},
        {"Down", {"Bert"}},
        {"Down", {"Carl"}},
        {"Up", {"Bert"}},
    };
    // The step whose speech is awaited; its keys have already been sent.
    size_t at = 0;
    bool opened = false;
    std::string failure;
    // Set up before ShowModal, which blocks until the dialog ends; the steps run from inside its
    // modal loop.
    Poller drive(
        [&] {
            if (!opened) {
                if (platform::foreground_window() != window_titled("Choice Options")) return false;
                opened = true;
            }
            auto heard = log.texts();
            const auto& want = steps[at].heard;
            // The last expected text only shows that the reading has arrived. The log then settles
            // and is read again, so that a value read twice, such as Fast, Fast, fails the
            // whole-list comparison below.
            if (std::find(heard.begin(), heard.end(), want.back()) == heard.end()) return false;
            log.settle(300ms, 2s);
            heard = log.texts();
            if (at == 0) {  // the window's own reading comes first
                const auto window = std::find_if(heard.begin(), heard.end(), [](const auto& t) {
                    return t.rfind("Choice Options, dialog", 0) == 0;
                });
                if (window != heard.end()) heard.erase(heard.begin(), window + 1);
            }
            // Only the first mismatch is kept, since later steps may go wrong because of it; the
            // run still goes on to the end.
            if (heard != want && failure.empty())
                failure = std::string("after ") + steps[at].keys + ": " + HeardLog::joined(heard);
            // Marked before the next keys go out, so that their speech is not mixed with this
            // step's.
            log.mark();
            // After the last step there is no entry left to index, so the poller must finish here.
            if (++at == steps.size()) {
                send_keys("Return");
                return true;
            }
            send_keys(steps[at].keys);
            return false;
        },
        [&] { end_dialog(&dialog, wxID_CANCEL); }, 40s);
    const int code = dialog.ShowModal();
    EXPECT_FALSE(drive.timed_out()) << "at step " << at << ": " << HeardLog::joined(log.texts());
    EXPECT_EQ(failure, "");
    EXPECT_EQ(code, wxID_OK);
    // Speed goes 1, 2, 1, 0, ending on Slow; Voice goes Anna, Bert, Carl, Bert.
    EXPECT_EQ(dialog.speed->GetSelection(), 0);
    EXPECT_EQ(dialog.voice->GetValue(), "Bert");
}

}  // namespace
