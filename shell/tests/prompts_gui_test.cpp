#include <algorithm>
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
#include "shell/tests/heard_log.h"
#include "shell/tests/shell_test_env.h"

using namespace quilmo::shell;
using namespace quilmo::shell::testing;
using namespace std::chrono_literals;
namespace platform = quilmo::platform;

namespace {

const auto* const prompts_gui_test_home_env =
    ::testing::AddGlobalTestEnvironment(new quilmo::shell::testing::PrivateHome);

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
            [] { end_every_modal_dialog(); }, 30s);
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
            [] { end_every_modal_dialog(); }, 30s);
        EXPECT_EQ(prompts().ask(frame.frame, q), c.expected) << c.keys;
        EXPECT_EQ(focused, c.default_answer == Answer::Yes ? "0:Save" : "0:Discard");
        EXPECT_FALSE(answer.timed_out());
    }
}

// Whether `texts` were heard one right after the other.
bool heard_in_turn(const std::vector<std::string>& heard, const std::vector<std::string>& texts) {
    return std::search(heard.begin(), heard.end(), texts.begin(), texts.end()) != heard.end();
}

// A text prompt is a dialog whose field is named by its prompt, read as it opens;
// where-am-I says where the user is and what the field holds, Ctrl+Alt+Z helps,
// and Enter gives the text typed.
TEST(PromptsGui, ATextPromptReadsItsPromptWithItsFieldAndAnswersTheKeys) {
    TestFrame frame("Prompts Test");
    force_foreground_window(frame.frame, nullptr, ForegroundVariant{});
    HeardLog log;
    const std::string title = "Set Bookmark", prompt = "Type a bookmark name.";
    int step = 0;
    std::string role, help_seen;
    Poller answer(
        [&] {
            switch (step) {
                case 0:
                    if (!log.wait_heard(prompt + ", text, blank", 0ms) ||
                        platform::foreground_window() != window_titled(title))
                        return false;
                    role =
                        checker("--title " + platform::testing::quoted(title) + " --role dialog");
                    send_keys("I n t r o ctrl+shift+i");
                    ++step;
                    return false;
                case 1:
                    if (!log.wait_heard(title + ", " + prompt + ", Intro", 0ms)) return false;
                    send_keys("ctrl+alt+z");
                    ++step;
                    return false;
                case 2:
                    if (window_titled("Quilmo Help") == 0) return false;
                    help_seen = "yes";
                    send_keys("Escape");
                    ++step;
                    return false;
                default:
                    if (window_titled("Quilmo Help") != 0 ||
                        platform::foreground_window() != window_titled(title))
                        return false;
                    send_keys("Return");
                    return true;
            }
        },
        [] { end_every_modal_dialog(); }, 30s);
    const auto typed = prompts().ask_text(frame.frame, prompt, title, "");
    EXPECT_FALSE(answer.timed_out()) << "step " << step << ": " << HeardLog::joined(log.texts());
    EXPECT_EQ(typed, std::optional<std::string>("Intro"));
    EXPECT_EQ(role.substr(0, 2), "0:") << role;
    EXPECT_EQ(help_seen, "yes");
    EXPECT_TRUE(heard_in_turn(log.texts(), {title + ", dialog", prompt + ", text, blank"}))
        << HeardLog::joined(log.texts());
}

// A chooser is a dialog whose list is named by its message and read with its
// first item as it opens; Down and Enter choose the next item. Its layout makes
// the toolkit no complaint.
TEST(PromptsGui, AChooserReadsItsListByItsMessage) {
    TestFrame frame("Prompts Test");
    force_foreground_window(frame.frame, nullptr, ForegroundVariant{});
    HeardLog log;
    const std::string title = "Copy email", message = "Choose the email address to copy.";
    bool opened = false;
    Poller answer(
        [&] {
            if (!opened) {
                if (!log.wait_heard(message + ", table, ann@example.org, 1 of 2", 0ms) ||
                    platform::foreground_window() != window_titled(title))
                    return false;
                opened = true;
                send_keys("Down");
                return false;
            }
            if (!log.wait_heard("bo@example.org, 2 of 2", 0ms)) return false;
            send_keys("Return");
            return true;
        },
        [] { end_every_modal_dialog(); }, 30s);
    StderrCapture printed;
    const auto chosen =
        prompts().choose_one(frame.frame, message, title, {"ann@example.org", "bo@example.org"});
    const std::string complaints = printed.text();
    EXPECT_FALSE(answer.timed_out()) << HeardLog::joined(log.texts());
    EXPECT_EQ(chosen, std::optional<int>(1));
    EXPECT_EQ(complaints.find("-CRITICAL **"), std::string::npos) << complaints;
    EXPECT_TRUE(heard_in_turn(log.texts(),
                              {title + ", dialog", message + ", table, ann@example.org, 1 of 2"}))
        << HeardLog::joined(log.texts());
}

// A folder chooser without a folder to start at opens on the home folder, where a
// typed path and Enter choose that folder (on the toolkit's Recent list they did
// nothing, and Ctrl+L there made the toolkit complain).
TEST(PromptsGui, AFolderChooserWithoutAStartTakesATypedPath) {
    TestFrame frame("Prompts Test");
    force_foreground_window(frame.frame, nullptr, ForegroundVariant{});
    TempDir dir;
    const std::string wanted = (dir / "Recordings").string();
    std::filesystem::create_directories(wanted);
    const std::string title = "Choose recording folder";
    bool typed = false;
    Poller answer(
        [&] {
            const auto box = window_titled(title);
            if (box == 0 || platform::foreground_window() != box) return false;
            if (!typed) {
                typed = true;
                send_keys("ctrl+l");
                pump(300ms);
                platform::ChildProcess({"xdotool", "type", "--delay", "20", wanted + "/"}).wait();
                pump(300ms);
                send_keys("Return");
                return false;
            }
            return false;
        },
        [&] { send_keys("Escape Escape Escape"); }, 15s);
    StderrCapture printed;
    const auto chosen = prompts().choose_folder(frame.frame, title, "");
    const std::string complaints = printed.text();
    EXPECT_EQ(chosen, std::optional<std::string>(wanted));
    EXPECT_EQ(complaints.find("-CRITICAL **"), std::string::npos) << complaints;
}

}  // namespace
