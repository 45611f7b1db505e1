// Radio groups in the forms the builder makes, as the screen reader hears them:
// the arrows move in both directions, Enter presses the default button, and each
// change is one reading that names the group as the focus enters it.
#include <algorithm>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/radiobox.h>
#include <wx/radiobut.h>

#include "shell/foreground.h"
#include "shell/form_builder.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"

using namespace quilmo::shell;
using namespace quilmo::shell::testing;
using namespace std::chrono_literals;
namespace platform = quilmo::platform;

namespace {

class RadioDialog : public wxDialog {
  public:
    explicit RadioDialog(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Radio Options") {
        Form form(this);
        player = form.radio_box("Player", {"Quilmo Media Player", "Other Player", "System Player"});
        convert = form.radio_line("Convert to", {"&HTML web page", "Microsoft &Word document"});
        const auto buttons = form.buttons({{wxID_OK, "OK", ""}, {wxID_CANCEL, "Cancel", ""}});
        buttons[0]->SetDefault();
        form.finish("Choose the options.", ContextHelpVariant{});
        GetSizer()->SetSizeHints(this);
        player->SetFocus();
    }
    wxRadioBox* player = nullptr;
    std::vector<wxRadioButton*> convert;
};

// Each step: the keys, then what must be heard (all of it, in order) before the next.
struct Step {
    const char* keys;
    std::vector<std::string> heard;
};

TEST(FormRadioGui, ArrowsMoveBothWaysEnterPressesOkAndEachChangeIsReadOnce) {
    TestFrame frame("Radio Test");
    force_foreground_window(frame.frame, nullptr, ForegroundVariant{});
    HeardLog log;
    RadioDialog dialog(frame.frame);
    const std::vector<Step> steps = {
        {"", {"Player, Quilmo Media Player, radio button, checked, 1 of 3"}},
        {"Down", {"Other Player, radio button, checked, 2 of 3"}},
        {"Down", {"System Player, radio button, checked, 3 of 3"}},
        {"Up", {"Other Player, radio button, checked, 2 of 3"}},
        {"Tab", {"Convert to, HTML web page, radio button, checked, 1 of 2"}},
        {"Down", {"Microsoft Word document, radio button, checked, 2 of 2"}},
        {"Up", {"HTML web page, radio button, checked, 1 of 2"}},
        {"Right", {"Microsoft Word document, radio button, checked, 2 of 2"}},
    };
    size_t at = 0;
    bool opened = false;
    std::string failure;
    Poller drive(
        [&] {
            if (!opened) {
                if (platform::foreground_window() != window_titled("Radio Options")) return false;
                opened = true;
            }
            // Readings of this step so far: wait for them, then check them whole.
            auto heard = log.texts();
            const auto& want = steps[at].heard;
            if (std::find(heard.begin(), heard.end(), want.back()) == heard.end()) return false;
            log.settle(300ms, 2s);
            heard = log.texts();
            if (at == 0) {
                // The window's own reading comes first.
                const auto window = std::find(heard.begin(), heard.end(), "Radio Options, dialog");
                if (window != heard.end()) heard.erase(heard.begin(), window + 1);
            }
            if (heard != want && failure.empty())
                failure = std::string("after ") + steps[at].keys + ": " + HeardLog::joined(heard);
            log.mark();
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
    EXPECT_EQ(dialog.player->GetSelection(), 1);
    EXPECT_TRUE(dialog.convert[1]->GetValue());
}

}  // namespace
