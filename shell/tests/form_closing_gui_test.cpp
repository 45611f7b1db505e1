// A form dialog closing, as the accessibility bus tells a screen reader of it: the
// dialog tells of its own end, and nothing of the controls and rows that go with
// it. Each such event is an object a screen reader looks up and finds gone (Orca
// spends tens of milliseconds on each), and the window that comes to the front
// next is heard only after them: seconds late, or not at all.
#include <algorithm>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>
#include <quilmo/platform/accessibility.h>
#include <quilmo/platform/processes.h>
#include <wx/dialog.h>
#include <wx/listbox.h>

#include "base/tests/test_paths.h"
#include "shell/foreground.h"
#include "shell/form_builder.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"

using namespace quilmo::shell;
using namespace quilmo::shell::testing;
using namespace std::chrono_literals;
namespace platform = quilmo::platform;

namespace {

// A command list and a few choices, as the programs' larger dialogs have them.
class CommandsDialog : public wxDialog {
  public:
    explicit CommandsDialog(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Closing Commands") {
        Form form(this);
        std::vector<std::string> rows;
        for (int i = 1; i <= 100; ++i) rows.push_back("Command " + std::to_string(i));
        list = form.list("&Commands", rows, 200);
        form.choice("&Speed", {"Slow", "Normal", "Fast"}, 1);
        form.choice("&Voice", {"Anna", "Bert", "Carl", "Dora"}, 0);
        form.combo("&Place", {"Home", "Work", "Away", "Elsewhere"}, "Home", wxCB_READONLY);
        form.buttons({{wxID_OK, "OK", ""}, {wxID_CANCEL, "Cancel", ""}});
        form.finish("Choose a command.", ContextHelpVariant{});
        Fit();
        list->SetSelection(40);
        list->SetFocus();
    }
    wxListBox* list = nullptr;
};

// The bus listener (shell/tests/atspi_closing_events.py) and the lines it prints.
class ClosingEvents {
  public:
    ClosingEvents()
        : child_({"/usr/bin/python3",
                  (quilmo::testing::source_dir() / "shell/tests/atspi_closing_events.py").string(),
                  std::to_string(::getpid()),
                  std::to_string(platform::testing::scaled(30s).count() / 1000)},
                 piped()) {}
    /// Waits, events pumped, until the listener has printed `line`.
    bool wait(const std::string& line, std::chrono::milliseconds timeout = 10s) {
        return wait_until([&] { return read(), has(line); }, timeout);
    }
    bool has(const std::string& line) const {
        return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
    }
    /// The lines between `from` and `to`, each split at its tabs.
    std::vector<std::vector<std::string>> between(const std::string& from,
                                                  const std::string& to) const {
        std::vector<std::vector<std::string>> out;
        auto at = std::find(lines_.begin(), lines_.end(), from);
        const auto end = std::find(at, lines_.end(), to);
        if (at != lines_.end()) ++at;
        for (; at < end; ++at) {
            std::vector<std::string> fields;
            for (size_t start = 0;;) {
                const size_t tab = at->find('\t', start);
                fields.push_back(at->substr(start, tab - start));
                if (tab == std::string::npos) break;
                start = tab + 1;
            }
            fields.resize(7);
            out.push_back(std::move(fields));
        }
        return out;
    }

  private:
    static platform::SpawnOptions piped() {
        platform::SpawnOptions options;
        options.stdout_mode = platform::StdioMode::Pipe;
        return options;
    }
    void read() {
        while (auto got = child_.read_some(platform::ChildStream::Stdout, 0ms)) {
            if (got->empty()) break;
            partial_ += *got;
        }
        for (size_t end; (end = partial_.find('\n')) != std::string::npos;) {
            lines_.push_back(partial_.substr(0, end));
            partial_.erase(0, end + 1);
        }
    }
    platform::ChildProcess child_;
    std::string partial_;
    std::vector<std::string> lines_;
};

// Escape closes the dialog from its list, which is on its 41st of 100 rows.
TEST(FormClosingGui, AClosingDialogTellsOfItsEndAndNothingOfWhatGoesInsideIt) {
    TestFrame frame("Closing Test");
    platform::set_accessible_name(frame.name_field, "Name");
    force_foreground_window(frame.frame, frame.name_field, ForegroundVariant{});
    ASSERT_TRUE(wait_focus(frame.name_field));
    // Marks for the listener, told on the other field: its start, and where the
    // closing begins and ends.
    const auto mark = [&](const std::string& text) {
        platform::set_accessible_description(frame.other_field, wx(text));
    };
    ClosingEvents bus;
    ASSERT_TRUE(bus.wait("listening")) << "the bus listener did not start";
    int tries = 0;
    ASSERT_TRUE(wait_until([&] {
        if (tries++ % 10 == 0) mark("Ready " + std::to_string(tries));
        return bus.wait("ready", 0ms);
    })) << "the process never told the bus listener of anything";

    HeardLog log;
    {
        CommandsDialog dialog(frame.frame);
        Poller drive(
            [&] {
                if (!dialog.IsActive() || !log.heard("", "Command 41")) return false;
                mark("Closing");
                send_keys("Escape");
                return true;
            },
            [&] { dialog.EndModal(wxID_OK); }, 20s);
        ASSERT_EQ(dialog.ShowModal(), wxID_CANCEL)
            << "the dialog was not heard, or Escape did not close it; heard: "
            << HeardLog::joined(log.texts());
    }
    mark("Closed");
    ASSERT_TRUE(bus.wait("end")) << "the bus listener never heard the dialog's end";

    bool ended = false;
    std::string moves, removals;
    int move_count = 0, removal_count = 0;
    for (const auto& e : bus.between("closing", "end")) {
        const std::string& kind = e[0];
        const std::string told = "\n  " + kind + " by " + e[2] + " \"" + e[3] + "\"" +
                                 (e[5].empty()     ? ""
                                  : e[5] == "gone" ? ", an object already gone"
                                                   : ", " + e[5] + " \"" + e[6] + "\"");
        if (kind == "object:children-changed:remove") {
            if (e[4] == "application") {
                ended = true;  // the one window that goes
            } else if (++removal_count <= 8) {
                removals += told;
            }
        } else if (!(kind == "object:state-changed:focused" && e[3] == "Name")) {
            // The frame's field taking the focus back is the next window's news.
            if (++move_count <= 8) moves += told;
        }
    }
    EXPECT_TRUE(ended) << "the dialog did not tell the screen reader of its end";
    EXPECT_EQ(move_count, 0) << "the closing dialog told " << move_count
                             << " moves of a focus or selection, such as:" << moves;
    EXPECT_EQ(removal_count, 0) << "the closing dialog told " << removal_count
                                << " objects removed from inside it, such as:" << removals;
}

}  // namespace
