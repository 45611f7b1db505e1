// QuilmoFileManager's line of the conformance suite: the window over a folder of
// a few files.
#include <fstream>

#include <wx/checkbox.h>
#include <wx/dialog.h>

#include "filemanager/constants.h"
#include "filemanager/dialogs.h"
#include "filemanager/file_manager_frame.h"
#include "filemanager/variant.h"
#include "shell/context_help.h"
#include "shell/prompts.h"
#include "shell/scheduler.h"
#include "shell/speech_ui.h"
#include "shell/tests/conformance.h"

namespace {

using namespace quilmo;
using shell::testing::ConformanceRun;

filemanager::QuilmoFileManagerFrame* frame(ConformanceRun& run) {
    return run.main_as<filemanager::QuilmoFileManagerFrame>();
}

const shell::testing::ConformanceLine& file_manager_line() {
    static const shell::testing::ConformanceLine line{
        .program = "QuilmoFileManager",
        .record = &filemanager::quilmo_file_manager_variant(),
        .data_folder = [] { return filemanager::data_dir(); },
        .fixture =
            [](const std::filesystem::path& data) {
                std::filesystem::create_directories(data / "Shown");
                for (const char* name : {"Alpha.txt", "Beta.txt", "Gamma.txt"})
                    std::ofstream(data / "Shown" / name) << name;
            },
        .open_main =
            [](ConformanceRun& run) {
                std::shared_ptr<shell::Speaker> speaker =
                    shell::make_speaker(filemanager::quilmo_file_manager_variant().speech);
                run.keep.push_back(speaker);
                auto* main = new filemanager::QuilmoFileManagerFrame(
                    {run.data_folder / "Shown", false}, speaker.get(),
                    run.make<shell::ManualScheduler>(), [] { return 0.0; });
                main->Show();
                return main;
            },
        .windows =
            {
                {"Find", [](ConformanceRun& run) { frame(run)->on_find(); }},
                {"Properties",
                 [](ConformanceRun& run) {
                     frame(run)->set_focused_index(0);
                     frame(run)->on_properties();
                 }},
                {"Command Centre", [](ConformanceRun& run) { frame(run)->on_command_centre(); }},
                {"Options", [](ConformanceRun& run) { frame(run)->on_options(); }},
                // The name prompts are the toolkit's text prompt, shown for real here.
                {"Rename prompt",
                 [](ConformanceRun& run) {
                     shell::Prompts* recording = shell::set_prompts_for_testing(nullptr);
                     frame(run)->set_focused_index(0);
                     frame(run)->on_rename();
                     shell::set_prompts_for_testing(recording);
                 }},
                {"Help",
                 [](ConformanceRun& run) {
                     shell::show_context_help(frame(run), frame(run)->context_help_text(),
                                              filemanager::file_manager_help_variant());
                 }},
            },
        .saves =
            {
                {"Show file name only",
                 [](ConformanceRun& run) { frame(run)->on_show_name_only(); },
                 {"Showing names only."}},
                {"Options",
                 [](ConformanceRun& run) {
                     run.in_next_dialog([](wxDialog& dialog) {
                         auto& options = dynamic_cast<filemanager::OptionsDialog&>(dialog);
                         options.app_name_box()->SetValue(true);
                         shell::testing::press(options.save_button());
                     });
                     frame(run)->on_options();
                 },
                 {"Options saved."}},
            },
        .failed_saves_told_once = true,
        .data_files = {"settings.json"},
        // The palette's "&Command" label and its "&Cancel" button.
        .shared_keys = {{"Command Centre", {"Alt+C"}}},
        .pending =
            {
                {"AccessKeys/main window",
                 "Alt+D goes to the Location field and selects its text, and takes the key "
                 "before the label \"&Drive\", which marks it too, so no press reaches the "
                 "drive box"},
            },
    };
    return line;
}

}  // namespace

QUILMO_CONFORMANCE_LINE(QuilmoFileManager, file_manager_line());
