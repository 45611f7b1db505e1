// QuilmoDataManager's line of the conformance suite: its one window with the
// remembered location, and its help window.
#include <wx/toplevel.h>

#include "shell/context_help.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/speech_ui.h"
#include "shell/tests/conformance.h"
#include "utilities/quilmo_data_manager/main_frame.h"
#include "utilities/quilmo_data_manager/variant.h"

namespace {

using namespace quilmo;
using datamanager::MainFrame;
using shell::testing::ConformanceRun;

// Describes the program to the shared conformance run in one record: how its data folder is
// filled, how its window opens, which further window it has and which action saves. The run's data
// folder holds the settings, while the backup and chosen folders lie beside it. The callbacks
// reach the open window through frame, so they need open_main to have run first.
MainFrame* frame(ConformanceRun& run) { return run.main_as<MainFrame>(); }

const shell::testing::ConformanceLine& data_manager_line() {
    // Static, because the function hands out a reference that must outlive the call.
    static const shell::testing::ConformanceLine line{
        .program = "QuilmoDataManager",
        .record = &datamanager::data_manager_variant(),
        .fixture =
            [](const std::filesystem::path& folder) {
                std::filesystem::create_directories(folder);
                // The unnamed stream closes at the end of the statement, so the settings are on
                // file before the window opens.
                std::ofstream(folder / "settings.json")
                    << "{\n  \"backup_location\": \"" << (folder.parent_path() / "Backup").string()
                    << "\"\n}\n";
            },
        .open_main =
            [](ConformanceRun& run) {
                std::shared_ptr<shell::Speaker> speaker =
                    shell::make_speaker(datamanager::data_manager_variant().speech);
                // The window gets only a raw pointer, so the run keeps the speaker alive after
                // this callback returns.
                run.keep.push_back(speaker);
                auto& scheduler = run.make<shell::ManualScheduler>();
                auto* main = new MainFrame(speaker.get(), scheduler);
                main->Show();
                return main;
            },
        .windows = {{"Help",
                     [](ConformanceRun& run) {
                         shell::show_context_help(
                             run.main, frame(run)->context_help_text(frame(run)->path_ctrl),
                             datamanager::data_manager_variant().context_help);
                     }}},
        .saves = {{"Browse",
                   [](ConformanceRun& run) {
                       const auto chosen = run.data_folder.parent_path() / "Chosen";
                       std::filesystem::create_directories(chosen);
                       // The path is captured by value because the answer is stored in the run and
                       // outlives this callback's locals. It must be in place before on_browse
                       // asks for a folder.
                       run.prompts.folder = [chosen](const std::string&, const std::string&) {
                           return std::optional<std::string>(chosen.string());
                       };
                       frame(run)->on_browse();
                   },
                   {}}},
        .data_files = {"settings.json"},
        .help_in_own_words = true,
    };
    return line;
}

}  // namespace

QUILMO_CONFORMANCE_LINE(QuilmoDataManager, data_manager_line());
