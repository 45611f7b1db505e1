// The Copying window while the user reads it, by keys: its help open as the copy
// (or a copy out of a zip file) ends, and its progress asked for while it runs.
#include <algorithm>
#include <functional>
#include <optional>

#include <wx/textctrl.h>

#include "filemanager/tests/disk_trouble.h"
#include "filemanager/tests/window_fixture.h"
#include "shell/context_help.h"

namespace {

const auto* const copying_home_env =
    ::testing::AddGlobalTestEnvironment(new shell::testing::PrivateHome);

using filemanager::testing::OpenGate;

class CopyingWindow : public FileManagerWindow {
  protected:
    static wxTopLevelWindow* shown_window_titled(const std::string& title) {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* top = dynamic_cast<wxTopLevelWindow*>(w);
                top && top->IsShown() && top->GetTitle().utf8_string() == title)
                return top;
        return nullptr;
    }
    static shell::ContextHelpDialog* shown_help() {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* help = dynamic_cast<shell::ContextHelpDialog*>(w); help && help->IsShown())
                return help;
        return nullptr;
    }
    static bool focus_in_window_titled(const std::string& title) {
        wxWindow* focus = wxWindow::FindFocus();
        auto* top = focus ? dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(focus)) : nullptr;
        return top && top->IsActive() && top->GetTitle().utf8_string() == title;
    }
    // Copies `row` of `from` and pastes it into `to`, the copy held at its open of
    // `held` until the gate lets it go; returns with the Copying window in front.
    void paste_held(const fs::path& from, const std::string& row, const fs::path& to,
                    OpenGate& gate) {
        frame->load_folder(from);
        focus_row(row);
        keys_to_list("ctrl+c");
        ASSERT_TRUE(wait_until([&] { return heard("1 item copied."); }));
        frame->load_folder(to);
        keys_to_list("ctrl+v");
        ASSERT_TRUE(wait_until([&] { return gate.holding(); }, 10s));
        ASSERT_TRUE(wait_until([&] { return focus_in_window_titled("Copying"); }, 10s));
    }
    // Ctrl+Alt+Z in the Copying window; from inside the help's own loop the held
    // work goes on and its posts run until `ended` holds.
    void end_under_open_help(OpenGate& gate, const std::function<bool()>& ended) {
        bool released = false;
        shell::testing::Poller inside_help(
            [&] {
                if (!released) {
                    if (!shown_help()) return false;
                    gate.release();
                    released = true;
                }
                scheduler.run_posted();
                return ended();
            },
            [] {
                if (auto* help = shown_help()) help->EndModal(wxID_CLOSE);
            },
            30s);
        send_keys("ctrl+alt+z");
        ASSERT_TRUE(wait_until([&] { return inside_help.done(); }, 40s));
        EXPECT_FALSE(inside_help.timed_out()) << "the help never opened or the work never ended";
        EXPECT_TRUE(released);
    }
};

// A copy of a zip file's member large enough to show the Copying window.
fs::path make_large_zip(const fs::path& zip) {
    fs::create_directories(zip.parent_path());
    const fs::path script = zip.parent_path() / "make.py";
    write_bytes(script,
                "import zipfile,sys\n"
                "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                "    z.writestr('big.bin', bytes(40 << 20))\n");
    EXPECT_EQ(
        std::system(("/usr/bin/python3 '" + script.string() + "' '" + zip.string() + "'").c_str()),
        0);
    return zip;
}

TEST_F(CopyingWindow, HelpOpenAsTheCopyEndsClosesFirstAndTheProgramGoesOn) {
    write_bytes(dir / "Src" / "big.bin", std::string(1 << 20, 'b'));
    fs::create_directories(dir / "To");
    OpenGate gate(dir / "Src" / "big.bin");
    if (!gate.ready()) GTEST_SKIP() << gate.reason();
    open(dir / "Src");
    paste_held(dir / "Src", "big.bin", dir / "To", gate);
    if (HasFatalFailure()) return;
    said.clear();
    end_under_open_help(gate, [&] { return !frame->paste_running(); });
    if (HasFatalFailure()) return;

    // Still here, the help and the Copying window gone, the end heard and done.
    ASSERT_TRUE(wait_until([&] { return !shown_help() && !shown_window_titled("Copying"); }));
    ASSERT_TRUE(frame);
    EXPECT_TRUE(heard("Paste finished. 1 item.")) << ::testing::PrintToString(said);
    EXPECT_EQ(read_bytes(dir / "To" / "big.bin"), std::string(1 << 20, 'b'));
    // The window takes keys again.
    said.clear();
    keys_to_list("ctrl+shift+s");
    EXPECT_TRUE(wait_until([&] { return !said.empty(); }));
}

TEST_F(CopyingWindow, CtrlShiftIAndTabTellTheProgressOfARunningCopy) {
    write_bytes(dir / "Src" / "big.bin", std::string(1 << 20, 'b'));
    fs::create_directories(dir / "To");
    OpenGate gate(dir / "Src" / "big.bin");
    if (!gate.ready()) GTEST_SKIP() << gate.reason();
    open(dir / "Src");
    paste_held(dir / "Src", "big.bin", dir / "To", gate);
    if (HasFatalFailure()) return;
    const auto progress_said = [](const std::string& text) {
        return text.rfind("Copying, ", 0) == 0 && text.find(" percent") != std::string::npos;
    };

    said.clear();
    send_keys("ctrl+shift+i");
    EXPECT_TRUE(wait_until([&] { return std::any_of(said.begin(), said.end(), progress_said); }))
        << ::testing::PrintToString(said);

    // Tab leaves Cancel for the line that says the progress, which is read.
    shell::testing::HeardLog reading;
    send_keys("Tab");
    EXPECT_TRUE(reading.wait_heard([](const std::string& text) {
        return text.find("Progress") != std::string::npos &&
               text.find(" percent") != std::string::npos;
    })) << shell::testing::HeardLog::joined(reading.texts());
    EXPECT_TRUE(focus_in_window_titled("Copying"));

    gate.release();
    ASSERT_TRUE(wait_until(
        [&] {
            scheduler.run_posted();
            return !frame->paste_running();
        },
        30s));
    EXPECT_TRUE(heard("Paste finished. 1 item."));
}

TEST_F(CopyingWindow, HelpOpenAsACopyOutOfAZipEndsClosesFirstAndTheProgramGoesOn) {
    const fs::path zip = make_large_zip(dir / "Z" / "large.zip");
    open(dir / "Z");
    ASSERT_TRUE(frame->load_archive(zip, ""));
    focus_row("big.bin");
    // The plan reads the archive on a worker and posts what it found; only the
    // copy's own open of it, once the window has run that post, is held.
    said.clear();
    keys_to_list("ctrl+c");
    ASSERT_TRUE(wait_until([&] { return !scheduler.pending_delays().empty(); }, 20s));
    OpenGate gate(zip);
    if (!gate.ready()) GTEST_SKIP() << gate.reason();
    scheduler.run_posted();
    ASSERT_TRUE(heard("Copying from the zip file."));
    ASSERT_TRUE(wait_until([&] { return gate.holding(); }, 10s));
    ASSERT_TRUE(wait_until([&] { return focus_in_window_titled("Copying"); }, 10s));
    end_under_open_help(gate, [&] { return heard("1 item copied.") || !prompts.shown.empty(); });
    if (HasFatalFailure()) return;

    ASSERT_TRUE(wait_until([&] { return !shown_help() && !shown_window_titled("Copying"); }));
    ASSERT_TRUE(frame);
    EXPECT_TRUE(heard("1 item copied.")) << ::testing::PrintToString(said);
    EXPECT_TRUE(prompts.shown.empty());
}

}  // namespace
