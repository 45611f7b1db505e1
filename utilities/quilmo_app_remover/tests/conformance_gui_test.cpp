// QuilmoAppRemover's line of the conformance suite: its window over a few
// installed programs, the details and explanation texts, and its help window.
#include <cstdlib>
#include <fstream>

#include <wx/toplevel.h>

#include <quilmo/platform/registry.h>

#include "platform/tests/desk_support.h"
#include "shell/context_help.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/speech_ui.h"
#include "shell/tests/conformance.h"
#include "utilities/quilmo_app_remover/main_frame.h"
#include "utilities/quilmo_app_remover/variant.h"

namespace {

using namespace quilmo;
using app_remover::QuilmoAppRemoverFrame;
using shell::testing::ConformanceRun;

// For the callbacks below that run once open_main has returned the frame, as they reach it through
// run.
QuilmoAppRemoverFrame* frame(ConformanceRun& run) { return run.main_as<QuilmoAppRemoverFrame>(); }

// Writes a per-user entry with the two values a program needs to be listed. Call it only after
// XDG_CONFIG_HOME is set, so that it lands in the run's own registry store.
void program(const std::string& sub, const std::string& name) {
    const std::string key = std::string(app_remover::UNINSTALL_KEY) + "\\" + sub;
    platform::registry_set_string(platform::RegistryRoot::CurrentUser, key, "DisplayName", name);
    platform::registry_set_string(platform::RegistryRoot::CurrentUser, key, "UninstallString",
                                  "/usr/bin/true");
}

// The static local is built on the first call and lives to the end of the process, so the returned
// reference stays valid.
const shell::testing::ConformanceLine& app_remover_line() {
    static const shell::testing::ConformanceLine line{
        .program = "QuilmoAppRemover",
        .record = &app_remover::app_remover_variant(),
        .fixture =
            [](const std::filesystem::path& folder) {
                // The run's own registry store and an empty package database.
                const auto root = folder.parent_path();
                ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
                ::setenv("QUILMO_DPKG_ADMIN_DIR", (root / "dpkg").c_str(), 1);
                // The package folders are made under the parent of the given folder, beside it and
                // not in it.
                std::filesystem::create_directories(root / "dpkg/info");
                // The temporary stream creates the empty status file and closes it at the end of
                // the statement.
                std::ofstream(root / "dpkg/status") << "";
                std::filesystem::create_directories(folder);
                program("Calc", "Calculator");
                program("Mail", "Mail");
                program("Maps", "Maps");
            },
        .open_main =
            [](ConformanceRun& run) {
                // The frame takes a raw pointer, so the run keeps a shared owner in run.keep;
                // without it the speaker would die when this lambda returns.
                std::shared_ptr<shell::Speaker> speaker =
                    shell::make_speaker(app_remover::app_remover_variant().speech);
                run.keep.push_back(speaker);
                // Made through the run because the frame gets it by reference and goes on living
                // after this lambda.
                auto& scheduler = run.make<shell::ManualScheduler>();
                auto* main = new QuilmoAppRemoverFrame(speaker.get(), scheduler);
                main->Show();
                // The rows are listed on a worker; the line checks the listed window.
                platform::testing::wait_until([main] { return !main->loading(); });
                return main;
            },
        .windows = {{"Details",
                     [](ConformanceRun& run) {
                         // Selects the first row, as Enter in the filter does, because Details
                         // describes the selected application. By name order that is Calculator.
                         frame(run)->on_filter_enter();
                         frame(run)->on_details();
                     }},
                    {"Explanation",
                     [](ConformanceRun& run) {
                         // Passes a ready text, so no explanation service is called; the line
                         // break checks a text of two lines.
                         frame(run)->show_explanation("Mail", "It reads mail.\nLine two.");
                     }},
                    {"Help",
                     [](ConformanceRun& run) {
                         // Takes the help text from the live frame and the rest from the program's
                         // variant record.
                         shell::show_context_help(run.main, frame(run)->context_help_text(),
                                                  app_remover::app_remover_variant().context_help);
                     }}},
        .help_in_own_words = true,
    };
    return line;
}

}  // namespace

// Registers the line with the suite under the program's name.
QUILMO_CONFORMANCE_LINE(QuilmoAppRemover, app_remover_line());
