// The launch menus' kit on the desktop: the Command Centre finds commands by
// words in any order, and the Braille bridge writes once per burst and asks the
// screen reader (the desktop's stand-in) to show it once.
#include <chrono>
#include <fstream>

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <nlohmann/json.hpp>

#include <quilmo/platform/screen_reader.h>

#include "base/text.h"
#include "launch_menus/kit.h"
#include "launch_menus/menu_shell.h"
#include "shell/command_palette.h"
#include "shell/foreground.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/recording_prompts.h"
#include "shell/tests/shell_test_env.h"

namespace fs = std::filesystem;
using namespace quilmo::launch_menus;
using namespace quilmo::shell::testing;
using namespace std::chrono_literals;
namespace shell = quilmo::shell;

namespace {

// Registered while the program's statics are set up, so it is in place before the first test runs.
// Googletest owns the object and deletes it.
const auto* const kit_home_env =
    ::testing::AddGlobalTestEnvironment(new quilmo::shell::testing::PrivateHome);

// The first visible top-level window whose real type is T, or null when there is none. Pollers
// call it again and again, so null just means "not yet".
template <typename T>
T* shown_dialog() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<T*>(w); d && d->IsShown()) return d;
    return nullptr;
}

// The command centre runs modally, so the test cannot type after opening it. A poller made
// beforehand works the dialog from inside its event loop, and the results are judged once the
// dialog has closed.
TEST(LaunchMenuCommandCentre, TypingDownMoveSelectsMoveDown) {
    print_wx_asserts();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Launch Menu Test");
    frame->CreateStatusBar();
    frame->Show();
    std::vector<std::string> ran;
    auto commands = start_menu_commands([&](const std::string& name) { ran.push_back(name); });
    const auto spec = command_centre_spec(Program::StartMenu);
    std::string selected_line;
    size_t listed = 0;
    // Step 0 waits for the focus and types, step 1 waits for the text and presses Return. atspi
    // starts at -1, so a check that never ran fails the test as well.
    int step = 0, tries = 0, atspi = -1;
    Poller poller(
        [&] {
            auto* d = shown_dialog<shell::CommandCentreDialog>();
            if (!d) return false;
            if (step == 0) {
                // The typed keys go to whichever window has the focus, so nothing is typed until
                // the dialog is active and its field is focused.
                if (!d->IsActive() || !d->field()->HasFocus()) {
                    // Asks for the foreground on the first poll and then on each twentieth (tries
                    // 0, 20, 40), which leaves the desktop time to act on a request.
                    if (tries++ % 20 == 0)
                        shell::force_foreground_window(d, d->field(),
                                                       start_menu_variant().foreground);
                    return false;
                }
                atspi = atspi_names_check("Quilmo Command Centre");
                // Detached, because the keys have to be handled while the typing is still going
                // on. Step 1 sees from the field's text that they have all arrived.
                quilmo::platform::ChildProcess({"xdotool", "type", "--delay", "20", "down move"})
                    .detach();
                step = 1;
                return false;
            }
            if (step == 1) {
                // A partly typed text such as "down" could match more commands, so the list is
                // read only when the whole text is there.
                if (d->field()->GetValue() != "down move") return false;
                // Read before Return is sent, since that closes the dialog and its list with it.
                listed = d->filtered_commands().size();
                selected_line = d->list()->GetStringSelection().utf8_string();
                send_keys("Return");
                step = 2;
            }
            return true;
        },
        [] {
            // On a timeout this ends the modal loop, so that the test fails below instead of
            // hanging.
            if (auto* d = shown_dialog<shell::CommandCentreDialog>()) d->EndModal(wxID_CANCEL);
        },
        20s);
    open_command_centre(frame, Program::StartMenu, commands, nullptr);
    pump(100ms);
    EXPECT_FALSE(poller.timed_out());
    EXPECT_EQ(atspi, 0);
    EXPECT_EQ(listed, 1u);
    EXPECT_EQ(selected_line, "Move Down, Alt+D");
    EXPECT_EQ(ran, (std::vector<std::string>{"Move Down"}));
    // A frame is deleted from the event loop, not inside Destroy, hence the pump after it.
    frame->Destroy();
    pump(20ms);
}

TEST(LaunchMenuCommandCentre, AliasesAndBothTables) {
    // matching_commands gives indexes into the table. They are turned into names in the same
    // order, so the comparisons below check the order of the matches too.
    auto names = [](const std::vector<shell::CommandDefinition>& table, const char* typed) {
        std::vector<std::string> out;
        for (size_t i : shell::matching_commands(table, typed, shell::MatchRule::AllWords, true))
            out.push_back(table[i].name);
        return out;
    };
    const auto start = start_menu_commands([](const std::string&) {});
    const auto main = main_menu_commands([](const std::string&) {});
    EXPECT_EQ(start.size(), 18u);
    EXPECT_EQ(main.size(), 14u);
    EXPECT_EQ(names(start, "QUIT"), (std::vector<std::string>{"Close"}));
    EXPECT_EQ(names(main, "z"), (std::vector<std::string>{"Sort Alphabetically"}));
    // Blanks alone hold no word to look for, so the full table comes back.
    EXPECT_EQ(names(start, "   ").size(), start.size());
    // This desktop's word for what starts at sign-in, and the words users bring from elsewhere.
    const std::vector<std::string> startup{"Add to Startup Group", "Startup Programs"};
    for (const char* typed : {"autostart", "start with windows", "login"})
        EXPECT_EQ(names(start, typed), startup) << typed;
    EXPECT_EQ(shell::command_line_text(main[5]),
              "Reinstate All Main Menu shortcuts provided by Quilmo");
}

// The stand-in's log lines of one kind and text, as they stand now.
size_t log_count(const std::string& kind, const std::string& text) {
    // A log that cannot be opened gives no lines and so a count of 0.
    std::ifstream in(quilmo::base::env("QUILMO_SCREEN_READER_LOG"));
    size_t n = 0;
    for (std::string line; std::getline(in, line);) {
        // Parsing without exceptions: a line that is not JSON, such as one still being written,
        // gives a discarded value, which is no object and is passed over.
        auto json = nlohmann::json::parse(line, nullptr, false);
        if (json.is_object() && json.value("kind", "") == kind && json.value("text", "") == text)
            ++n;
    }
    return n;
}

// The delay runs from the first send and later sends do not restart it. The sends come at 0, 60
// and 120 ms and the write at 150 ms; a restarted delay would end at 270 ms and fail the check.
TEST(LaunchMenuBraille, ThreeSendsWithin150MsGiveOneWriteAndOneScript) {
    ASSERT_FALSE(quilmo::base::env("QUILMO_SCREEN_READER_LOG").empty());
    TempDir dir;
    // The test does not create the BrailleSupport folder, so the write has to.
    const fs::path status = dir / "BrailleSupport/BrailleStatus.txt";
    ::setenv("QUILMO_BRAILLE_STATUS_FILE", status.c_str(), 1);
    shell::ManualScheduler clock;
    std::vector<std::string> said;
    shell::Speaker speaker(start_menu_variant().speech, &clock, nullptr,
                           std::make_unique<RecordingOutput>(&said));
    // The log may already hold requests from earlier tests, so the burst is measured as a
    // difference.
    const size_t scripts_before = log_count("script", "BrailleQuilmoStatus");

    speaker.send_to_braille("Filter");
    clock.advance(60ms);
    speaker.send_to_braille("  ");  // blank: ignored
    speaker.send_to_braille("Notepad, 2 Matches");
    clock.advance(60ms);
    speaker.send_to_braille("Notepad++, 1 Match");
    EXPECT_FALSE(fs::exists(status));  // nothing is written before the pause ends
    clock.advance(30ms);               // 150 ms after the first send
    EXPECT_EQ(quilmo::shell::testing::read_bytes(status),
              quilmo::base::utf16le_with_bom(u"Notepad++, 1 Match"));
    // Gives a second write or script request, if one were still waiting, the time to come out
    // before the count.
    clock.advance(1000ms);

    // A marker spoken after the burst: once it is logged, every script request is.
    ASSERT_TRUE(quilmo::platform::jaws_say("end of burst", false));
    EXPECT_TRUE(wait_until([] { return log_count("speak", "end of burst") > 0; }, 10s));
    EXPECT_EQ(log_count("script", "BrailleQuilmoStatus") - scripts_before, 1u);
    ::unsetenv("QUILMO_BRAILLE_STATUS_FILE");
}

}  // namespace
