// The file manager's window for a test: over a folder of its own, with the manual
// scheduler, the speech it makes and the Braille status recorded, and every box
// recorded instead of shown.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <quilmo/platform/clipboard.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dataview.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "base/tests/test_paths.h"
#include "filemanager/constants.h"
#include "filemanager/dialogs.h"
#include "filemanager/file_manager_frame.h"
#include "filemanager/variant.h"
#include "platform/tests/desk_support.h"
#include "shell/command_palette.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/tests/conformance.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/recording_prompts.h"
#include "shell/tests/shell_test_env.h"

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::filemanager;
using namespace std::chrono_literals;
using shell::testing::pump;
using shell::testing::read_bytes;
using shell::testing::send_keys;
using shell::testing::TempDir;
using shell::testing::wait_until;
using shell::testing::write_bytes;

namespace {

class FileManagerWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        shell::testing::print_wx_asserts();
        platform::use_wx_clipboard();
        // The clipboard keeper lives beside the programs.
        ::setenv("QUILMO_BIN_DIR", quilmo::testing::bin_dir().c_str(), 0);
        ::setenv("QUILMO_BRAILLE_STATUS_FILE", braille_file.c_str(), 1);
        // A data folder of the test's own: what one test leaves in the zip
        // clipboard or the settings must not count in the next.
        if (const char* root = std::getenv("QUILMO_DATA_ROOT")) data_root_before = root;
        ::setenv("QUILMO_DATA_ROOT", (dir / "QuilmoData").c_str(), 1);
        speaker = std::make_unique<shell::Speaker>(
            quilmo_file_manager_variant().speech, &scheduler, nullptr,
            std::make_unique<shell::testing::RecordingOutput>(&said));
        speaker->set_script_runner([this](std::string_view name) {
            scripts.push_back(std::string(name) + ":" + read_bytes(braille_file));
        });
    }
    void TearDown() override {
        if (frame) frame->Destroy();
        pump(30ms);
        ::unsetenv("QUILMO_BRAILLE_STATUS_FILE");
        if (data_root_before.empty())
            ::unsetenv("QUILMO_DATA_ROOT");
        else
            ::setenv("QUILMO_DATA_ROOT", data_root_before.c_str(), 1);
        ::unsetenv("QUILMO_FAKE_PORTABLE_DEVICES");
        ::unsetenv("QUILMO_FAKE_MOUNTINFO");
        ::unsetenv("QUILMO_FAKE_SYS_BLOCK");
    }
    void open(const fs::path& folder) {
        frame = new QuilmoFileManagerFrame({folder, false}, speaker.get(), scheduler,
                                           [this] { return clock; });
        frame->Show();
        frame->file_list()->SetFocus();
        pump(50ms);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& i : frame->items()) out.push_back(i.display_name());
        return out;
    }
    void focus_row(const std::string& name) {
        for (std::size_t i = 0; i < frame->items().size(); ++i)
            if (frame->items()[i].display_name() == name) return frame->set_focused_index(i);
        ADD_FAILURE() << "no row " << name;
    }
    // Sends keys to the file list once the window is active with the list focused: on
    // a loaded desktop the window manager hands the focus over a moment later.
    void keys_to_list(const std::string& keys) {
        EXPECT_TRUE(focus_list()) << "the file list never had the focus for " << keys;
        send_keys(keys);
    }
    bool focus_list() {
        frame->file_list()->SetFocus();
        return wait_until(
            [&] {
                if (!frame->IsActive()) platform::raise_and_activate(platform::handle_of(frame));
                return frame->IsActive() && frame->file_list_has_focus();
            },
            10s);
    }
    bool heard(const std::string& text) const {
        return std::find(said.begin(), said.end(), text) != said.end();
    }

    TempDir dir;
    std::string data_root_before;
    fs::path braille_file = dir / "BrailleStatus.txt";
    shell::ManualScheduler scheduler;
    std::vector<std::string> said;
    std::vector<std::string> scripts;
    std::unique_ptr<shell::Speaker> speaker;
    shell::testing::RecordingPrompts prompts;
    double clock = 100;
    wxWeakRef<QuilmoFileManagerFrame> frame;
};

using Names = std::vector<std::string>;

// Runs `act` on the next dialog that comes up over the window, from inside its
// modal loop; the dialog is ended after 10 s at the latest.
class NextDialog {
  public:
    explicit NextDialog(std::function<void(wxDialog&)> act)
        : poller_(
              [this, act] {
                  for (wxWindow* w : wxTopLevelWindows)
                      if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsShown() && d->IsModal()) {
                          act(*d);
                          return true;
                      }
                  return false;
              },
              [] {
                  for (wxWindow* w : wxTopLevelWindows)
                      if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal())
                          d->EndModal(wxID_CANCEL);
              }) {}

  private:
    shell::testing::Poller poller_;
};

}  // namespace
