// Dialog test support: a stand-in for the main window (speaker and status bar),
// the help window's text for a control, and the AT-SPI name check.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/frame.h>

#include "mediacentre/dialogs/dialog_common.h"
#include "shell/context_help.h"
#include "shell/foreground.h"
#include "shell/speech.h"
#include "shell/tests/gui_support.h"
#include "shell/variant.h"

namespace quilmo::media::testing {

using namespace std::chrono_literals;
using shell::testing::Poller;
using shell::testing::send_keys;
using shell::testing::wait_until;

class RecordingOutput : public shell::SpeechOutput {
  public:
    explicit RecordingOutput(std::vector<std::string>* said) : said_(said) {}
    bool speak(std::string_view text, bool) override {
        said_->emplace_back(text);
        return true;
    }

  private:
    std::vector<std::string>* said_;
};

/// What the dialogs find on their parent until the main window exists.
class TestMainFrame : public wxFrame, public SpeakerHost {
  public:
    TestMainFrame()
        : wxFrame(nullptr, wxID_ANY, "Media Dialogs Test", wxDefaultPosition, wxSize(300, 200)) {
        shell::testing::print_wx_asserts();
        CreateStatusBar();
        auto variant = shell::media_centre_variant().speech;
        variant.braille = false;
        speaker = std::make_unique<shell::Speaker>(variant, nullptr, nullptr,
                                                   std::make_unique<RecordingOutput>(&said));
        Show();
    }
    shell::Speaker* host_speaker() override { return speaker.get(); }
    std::vector<std::string> said;
    std::unique_ptr<shell::Speaker> speaker;
};

/// Error boxes recorded instead of shown.
struct ErrorBoxes {
    ErrorBoxes() {
        set_error_box_for_testing([this](wxWindow*, const std::string& m, const std::string& t) {
            shown.push_back({m, t});
        });
    }
    ~ErrorBoxes() { set_error_box_for_testing({}); }
    std::vector<std::pair<std::string, std::string>> shown;
};

inline shell::ContextHelpDialog* open_help_dialog() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<shell::ContextHelpDialog*>(w); d && d->IsShown()) return d;
    return nullptr;
}

/// Puts the focus on `control` of the dialog (shown modelessly), presses Ctrl+Alt+Z
/// and returns what the help window shows; Escape closes it.
inline std::string help_shown_for(wxDialog* dialog, wxWindow* control) {
    // A dialog just shown may not be mapped yet: ask again until the desktop agrees.
    int tries = 0;
    EXPECT_TRUE(wait_until(
        [&] {
            if (!dialog->IsActive() && tries++ % 20 == 0)
                shell::force_foreground_window(dialog, control);
            if (dialog->IsActive() && !control->HasFocus()) control->SetFocus();
            return dialog->IsActive() && control->HasFocus();
        },
        10s));
    std::string seen;
    bool escape_sent = false;
    Poller poller(
        [&] {
            shell::ContextHelpDialog* help = open_help_dialog();
            if (!help || !help->IsActive()) return false;
            if (!escape_sent) {
                seen = help->help_text_control()->GetValue().utf8_string();
                send_keys("Escape");
                escape_sent = true;
            }
            return true;
        },
        [] {
            if (auto* help = open_help_dialog()) help->EndModal(wxID_CLOSE);
        });
    send_keys("ctrl+alt+z");
    EXPECT_TRUE(wait_until([&] { return poller.done() && !open_help_dialog(); }, 15s));
    EXPECT_FALSE(poller.timed_out());
    return seen;
}

/// Runs the AT-SPI checker on the window titled `title` of this process; returns
/// its exit code (0: every focusable object has a name) and prints its report.
inline int atspi_names_check(const std::string& title) {
    const std::string checker = std::string(QUILMO_SOURCE_DIR) + "/tests/e2e/atspi_check.py";
    const auto result = platform::testing::run(
        "/usr/bin/python3 " + platform::testing::quoted(checker) + " --pid " +
        std::to_string(::getpid()) + " --title " + platform::testing::quoted(title) + " 2>&1");
    if (result.exit_code != 0) fprintf(stderr, "%s\n", result.output.c_str());
    return result.exit_code;
}

}  // namespace quilmo::media::testing
