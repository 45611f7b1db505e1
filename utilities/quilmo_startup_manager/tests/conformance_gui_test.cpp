// QuilmoStartupManager's line of the conformance suite: its window over a few
// start-up entries, the details and explanation texts, and its help window.
#include <cstdlib>
#include <fstream>

#include <wx/listbox.h>
#include <wx/toplevel.h>

#include <quilmo/platform/paths.h>
#include <quilmo/platform/registry.h>

#include "platform/tests/desk_support.h"
#include "shell/context_help.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/speech_ui.h"
#include "shell/tests/conformance.h"
#include "utilities/quilmo_startup_manager/main_frame.h"
#include "utilities/quilmo_startup_manager/variant.h"

namespace {

using namespace quilmo;
using shell::testing::ConformanceRun;
using startup_manager::QuilmoStartupManagerFrame;

// Gives the callbacks below the run's main window under its own type, so they can call the page
// methods directly. It relies on `open_main` having made that window.
QuilmoStartupManagerFrame* frame(ConformanceRun& run) {
    return run.main_as<QuilmoStartupManagerFrame>();
}

// The line is a function-local static, built on the first call and alive until the program ends,
// so the returned reference stays valid. Its callbacks capture nothing; what one step leaves for
// the next lives in `run` or on disk.
const shell::testing::ConformanceLine& startup_manager_line() {
    static const shell::testing::ConformanceLine line{
        .program = "QuilmoStartupManager",
        .record = &startup_manager::startup_manager_variant(),
        .fixture =
            [](const std::filesystem::path& folder) {
                // The entries' places belong to the run: its own autostart folders and
                // registry store beside the data folder.
                const auto root = folder.parent_path();
                ::unsetenv("QUILMO_STARTUP_MANAGER_DATA");
                ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
                ::setenv("XDG_CONFIG_DIRS", (root / "xdg").c_str(), 1);
                std::filesystem::create_directories(folder);
                const auto autostart = root / "config/autostart";
                // An `ofstream` doesn't make missing folders, so without this step the desktop
                // entry below would silently not be written.
                std::filesystem::create_directories(autostart);
                // The temporary stream closes at the end of the statement, so the entry is
                // complete on disk before the window lists it. The "Disable" step expects the name
                // Clock in its result.
                std::ofstream(autostart / "Clock.desktop")
                    << "[Desktop Entry]\nType=Application\nName=Clock\nExec=/usr/bin/true\n";
                // One registry entry beside the folder entry gives the list both kinds. By name it
                // sorts after Clock.
                platform::registry_set_string(platform::RegistryRoot::CurrentUser,
                                              startup_manager::RUN_KEY, "Updater",
                                              "/usr/bin/true --update");
            },
        .open_main =
            [](ConformanceRun& run) {
                std::shared_ptr<shell::Speaker> speaker =
                    shell::make_speaker(startup_manager::startup_manager_variant().speech);
                // The frame gets a bare pointer, so the run has to share ownership; otherwise the
                // speaker would die when this callback returns.
                run.keep.push_back(speaker);
                auto& scheduler = run.make<shell::ManualScheduler>();
                auto* main = new QuilmoStartupManagerFrame(speaker.get(), scheduler);
                main->Show();
                // The rows are listed on a worker; the line checks the listed window.
                platform::testing::wait_until([main] { return !main->loading(); });
                return main;
            },
        .windows = {{"Details", [](ConformanceRun& run) { frame(run)->on_details(); }},
                    {"Explanation",
                     [](ConformanceRun& run) {
                         frame(run)->show_explanation("Clock", "It keeps the time.\nLine two.");
                     }},
                    {"Help",
                     [](ConformanceRun& run) {
                         shell::show_context_help(
                             run.main, frame(run)->context_help_text(),
                             startup_manager::startup_manager_variant().context_help);
                     }}},
        .saves = {{"Disable",
                   [](ConformanceRun& run) {
                       // The answer is set before the call, because the handler may ask while it
                       // runs and nobody is there to reply.
                       run.prompts.answer_all(true);
                       frame(run)->on_disable_enable();
                   },
                   {"Clock disabled"}}},
        .data_files = {"disabled_startup_items.json"},
        .help_in_own_words = true,
    };
    return line;
}

}  // namespace

QUILMO_CONFORMANCE_LINE(QuilmoStartupManager, startup_manager_line());
