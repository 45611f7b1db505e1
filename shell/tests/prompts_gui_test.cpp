#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>
#include <quilmo/platform/windows.h>
#include <wx/dialog.h>
#include <wx/toplevel.h>

#include "base/tests/test_paths.h"
#include "shell/foreground.h"
#include "shell/prompts.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/shell_test_env.h"

using namespace quilmo::shell;
using namespace quilmo::shell::testing;
using namespace std::chrono_literals;
namespace platform = quilmo::platform;

namespace {

const auto* const prompts_gui_test_home_env =
    ::testing::AddGlobalTestEnvironment(new quilmo::shell::testing::PrivateHome);

// What this process writes to its standard error while the object lives.
class StderrCapture {
  public:
    StderrCapture() : file_(std::tmpfile()), saved_(::dup(2)) {
        std::fflush(stderr);
        ::dup2(::fileno(file_), 2);
    }
    ~StderrCapture() { restore(); }
    std::string text() {
        restore();
        std::fflush(file_);
        std::rewind(file_);
        std::string out;
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file_)) > 0;)
            out.append(buffer, got);
        return out;
    }

  private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }
    std::FILE* file_;
    int saved_;
};

std::string checker(const std::string& args) {
    const std::string script =
        (quilmo::testing::source_dir() / "tests/e2e/atspi_check.py").string();
    const auto result =
        platform::testing::run("/usr/bin/python3 " + platform::testing::quoted(script) + " --pid " +
                               std::to_string(::getpid()) + " " + args + " 2>&1");
    std::string out = result.output;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return std::to_string(result.exit_code) + ":" + out;
}

// The screen reader meets each box as an alert with the box's title for its name
// (GTK's own box is named after its icon), with the OK button focused; Enter closes
// it, and the toolkit prints no complaint on the way.
TEST(PromptsGui, MessageBoxesAreAlertsNamedByTheirTitle) {
    TestFrame frame("Prompts Test");
    const struct {
        MessageKind kind;
        const char* title;
    } cases[] = {{MessageKind::Error, "Stream"},
                 {MessageKind::Information, "Batch Tags"},
                 {MessageKind::Warning, "Audio Converter"}};
    for (const auto& c : cases) {
        const std::string title = c.title;
        force_foreground_window(frame.frame, nullptr, ForegroundVariant{});
        std::string named, focused;
        Poller answer(
            [&] {
                const auto box = window_titled(title);
                if (box == 0 || platform::foreground_window() != box) return false;
                named = checker("--title " + platform::testing::quoted(title) + " --role alert");
                focused =
                    checker("--title " + platform::testing::quoted(title) + " --focused-name");
                send_keys("Return");
                return true;
            },
            [&] { send_keys("Escape"); }, 30s);
        StderrCapture errors;
        prompts().message(frame.frame, c.kind, "The stream URL must begin with http or https.",
                          title, {});
        const std::string printed = errors.text();
        EXPECT_TRUE(answer.done() && !answer.timed_out()) << title;
        EXPECT_EQ(named.substr(0, 2), "0:") << named;
        EXPECT_EQ(focused, "0:OK") << title;
        EXPECT_EQ(printed.find("Gtk-CRITICAL"), std::string::npos) << printed;
        EXPECT_EQ(printed.find("gtk_widget_grab_focus"), std::string::npos) << printed;
    }
}

// A box asked to reach the user comes in front of another program's window with OK
// focused, and a later attempt wins it back when that program takes the front again.
TEST(PromptsGui, ForegroundBoxesWinTheFrontBackWithOkFocused) {
    OtherProgram other;
    ASSERT_TRUE(other.take_foreground());
    const std::string title = "Spell Check Complete";
    MessageOptions options;
    options.foreground = ForegroundVariant{{500, 2000}, 75, true};
    bool seen_in_front = false, stolen = false;
    std::string focused;
    Poller answer(
        [&] {
            const auto box = window_titled(title);
            const auto front = platform::foreground_window();
            if (box == 0) return false;
            if (!stolen) {
                // The box's first attempt may still be on its way and take the front
                // back at once: steal again until the theft is seen to hold.
                if (front == box) {
                    seen_in_front = true;
                    platform::raise_and_activate(other.window());
                } else if (seen_in_front && front == other.window()) {
                    stolen = true;
                }
                return false;
            }
            if (front != box) return false;
            focused = checker("--title " + platform::testing::quoted(title) + " --focused-name");
            send_keys("Return");
            return true;
        },
        [&] {
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* box = dynamic_cast<wxDialog*>(w); box && box->IsModal())
                    box->EndModal(wxID_OK);
        },
        30s);
    prompts().message(nullptr, MessageKind::Information, "No spelling errors were found.", title,
                      options);
    EXPECT_TRUE(stolen);
    EXPECT_FALSE(answer.timed_out());
    EXPECT_EQ(focused, "0:OK");
}

// A question with its own labels: the default button answers Enter, Escape is Cancel.
TEST(PromptsGui, QuestionsAnswerByTheirButtons) {
    TestFrame frame("Prompts Test");
    Question q;
    q.message = "Save changes to this file?";
    q.title = "Unsaved Tags";
    q.with_cancel = true;
    q.yes_label = "Save";
    q.no_label = "Discard";
    q.cancel_label = "Cancel";
    const struct {
        Answer default_answer;
        const char* keys;
        Answer expected;
    } cases[] = {{Answer::Yes, "Return", Answer::Yes},
                 {Answer::No, "Return", Answer::No},
                 {Answer::Yes, "Escape", Answer::Cancel}};
    for (const auto& c : cases) {
        force_foreground_window(frame.frame, nullptr, ForegroundVariant{});
        q.default_answer = c.default_answer;
        std::string focused;
        Poller answer(
            [&] {
                const auto box = window_titled(q.title);
                if (box == 0 || platform::foreground_window() != box) return false;
                focused = checker("--title " + platform::testing::quoted(q.title) +
                                  " --role alert --focused-name");
                send_keys(c.keys);
                return true;
            },
            [&] { send_keys("Escape"); }, 30s);
        EXPECT_EQ(prompts().ask(frame.frame, q), c.expected) << c.keys;
        EXPECT_EQ(focused, c.default_answer == Answer::Yes ? "0:Save" : "0:Discard");
        EXPECT_FALSE(answer.timed_out());
    }
}

}  // namespace
