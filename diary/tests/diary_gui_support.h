// Shared by the diary's window tests: a parent frame with the program's
// speaker, a store in a private data folder, recorded boxes, what the stand-in
// screen reader logged as spoken by this process, and keys sent for real.
#pragma once

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>
#include <nlohmann/json.hpp>

#include <quilmo/platform/windows.h>

#include "base/text.h"
#include "diary/data_store.h"
#include "diary/diary_shell.h"
#include "diary/tests/diary_test_support.h"
#include "diary/variant.h"
#include "shell/form_builder.h"
#include "shell/scheduler.h"
#include "shell/speaker_host.h"
#include "shell/speech_ui.h"
#include "shell/tests/dialog_script.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/recording_prompts.h"

namespace quilmo::diary::testing {

using namespace std::chrono_literals;
using shell::testing::pump;
using shell::testing::send_keys;
using shell::testing::wait_focus;
using shell::testing::wait_until;

/// What the stand-in screen reader logged as spoken by this process.
inline std::vector<std::string> spoken_by_us() {
    std::vector<std::string> out;
    std::ifstream in(base::env("QUILMO_SCREEN_READER_LOG"));
    for (std::string line; std::getline(in, line);) {
        const auto json = nlohmann::json::parse(line, nullptr, false);
        if (json.is_object() && json.value("kind", "") == "speak" &&
            json.value("pid", 0LL) == ::getpid())
            out.push_back(json.value("text", ""));
    }
    return out;
}

/// Waits until the stand-in has logged `text` spoken by us after `since` earlier lines.
inline bool wait_spoken(const std::string& text, size_t since = 0,
                        std::chrono::milliseconds timeout = 5s) {
    return wait_until(
        [&] {
            const auto said = spoken_by_us();
            for (size_t i = since; i < said.size(); ++i)
                if (said[i] == text) return true;
            return false;
        },
        timeout);
}

class SpeakingFrame : public wxFrame, public shell::SpeakerHost {
  public:
    SpeakingFrame()
        : wxFrame(nullptr, wxID_ANY, "Diary test parent"),
          speaker_(shell::make_speaker(quilmo_diary_variant().speech)) {}
    shell::Speaker* host_speaker() override { return speaker_.get(); }

  private:
    std::unique_ptr<shell::Speaker> speaker_;
};

class DiaryWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        shell::testing::print_wx_asserts();
        ::setenv("QUILMO_DATA_ROOT", (dir.path() / "QuilmoData").c_str(), 1);
        ::setenv("QUILMO_JAWS_SOUNDS_DIR", (dir.path() / "SOUNDS").c_str(), 1);
        parent = new SpeakingFrame;
        parent->Show();
        store = std::make_unique<DataStore>(dir.path() / "QuilmoData" / "Calendar" / DATA_FILE_NAME,
                                            clock);
    }
    void TearDown() override {
        parent->Destroy();
        pump(20ms);
    }
    size_t spoken_count() const { return spoken_by_us().size(); }

    shell::testing::TempDir dir;
    FixedClock clock{at("2026-05-06", 10)};
    SpeakingFrame* parent = nullptr;
    std::unique_ptr<DataStore> store;
    shell::testing::RecordingPrompts prompts;
};

/// Waits while running what the window's workers hand back through `scheduler`.
inline bool settle(shell::ManualScheduler& scheduler, const std::function<bool()>& done,
                   std::chrono::milliseconds timeout = 10s) {
    return wait_until(
        [&] {
            scheduler.run_posted();
            return done();
        },
        timeout);
}

inline wxDialog* newest_modal_dialog() {
    wxDialog* found = nullptr;
    for (wxWindow* top : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(top); d && d->IsModal() && d->IsShown()) found = d;
    return found;
}

using shell::testing::DialogScript;

/// Opens the dialog as the diary does (brought forward, then shown modally) and runs
/// `body` from inside its loop once it is in front with the focus on `control` (with
/// no control, once it is in front).
inline void in_front(wxDialog& dialog, wxWindow* control, const std::function<void()>& body) {
    schedule_diary_foreground(&dialog, control);
    shell::testing::show_modal(dialog, [&] {
        ASSERT_TRUE(wait_until(
            [&] {
                return dialog.IsActive() && (!control || control->HasFocus()) &&
                       platform::foreground_window() == platform::handle_of(&dialog);
            },
            5s))
            << "\"" << dialog.GetTitle().utf8_string() << "\" did not come to the front with "
            << shell::testing::describe_window(control) << " focused; the focus is on "
            << shell::testing::describe_window(wxWindow::FindFocus());
        body();
    });
}

/// The text of a read-only message window, then the window closed.
inline DialogScript::Step read_message(std::string& into) {
    return [&into](wxDialog& dialog) {
        std::function<void(wxWindow*)> look = [&](wxWindow* w) {
            for (wxWindow* child : w->GetChildren()) {
                if (auto* text = dynamic_cast<wxTextCtrl*>(child))
                    into = text->GetValue().utf8_string();
                look(child);
            }
        };
        look(&dialog);
        shell::end_dialog(&dialog, wxID_OK);
        return true;
    };
}

}  // namespace quilmo::diary::testing
