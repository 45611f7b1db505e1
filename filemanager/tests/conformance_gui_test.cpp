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

std::string title_of(const std::filesystem::path& folder) {
    return folder.string() + " - Quilmo File Manager";
}

// A folder D of 300 files of 64 KB in Src, pasted into To (over a D of its own there
// when `over`): copied with Ctrl+C, To typed as the location, pasted with Ctrl+V.
shell::testing::OperationWork paste_folder(const std::filesystem::path& root, bool over) {
    namespace fs = std::filesystem;
    const fs::path source = root / "Src" / "D", to = root / "To";
    fs::create_directories(source);
    fs::create_directories(to);
    for (int i = 0; i < 300; ++i)
        std::ofstream(source / ("part " + std::to_string(i) + ".bin"), std::ios::binary)
            << std::string(64 << 10, static_cast<char>(i));
    if (over) {
        fs::create_directories(to / "D");
        std::ofstream(to / "D" / "keep.txt") << "keep";
    }
    shell::testing::OperationWork work;
    work.arguments = {source.parent_path().string()};
    work.kept = {root / "Src", to};
    work.output = to;
    work.start = [to, over](shell::testing::StartedProgram& program) {
        program.keys("ctrl+c");
        program.heard("1 item copied.");
        program.keys("alt+l ctrl+a");
        program.type(to.string());
        program.keys_here("Return");
        program.window_in_front(title_of(to));
        program.keys("ctrl+v");
        if (over && program.window_in_front("Quilmo File Manager")) program.keys_here("alt+y");
    };
    return work;
}

shell::testing::ConformanceOperation folder_paste(std::string name, bool over) {
    return {.name = std::move(name),
            .plant = [over](const std::filesystem::path&,
                            const std::filesystem::path& root) { return paste_folder(root, over); },
            .finished = "Paste finished.",
            .told_at_start = "was stopped",
            .told_when_full = {"Paste did not finish.", "disk is full"},
            .own_names = {".qfm-replaced-"}};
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
        .operations = {folder_paste("Folder replace", true), folder_paste("Tree copy", false)},
    };
    return line;
}

}  // namespace

QUILMO_CONFORMANCE_LINE(QuilmoFileManager, file_manager_line());
