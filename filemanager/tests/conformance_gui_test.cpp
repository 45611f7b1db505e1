// QuilmoFileManager's line of the conformance suite: the window over a folder of
// a few files.
#include <fstream>

#include "filemanager/constants.h"
#include "filemanager/file_manager_frame.h"
#include "filemanager/variant.h"
#include "shell/scheduler.h"
#include "shell/speech_ui.h"
#include "shell/tests/conformance.h"

namespace {

using namespace quilmo;
using shell::testing::ConformanceRun;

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
        .data_files = {"settings.json"},
        .pending =
            {
                {"AccessKeys/main window",
                 "the label \"&Drive\" marks Alt+D, which the window gives the Location field "
                 "(its help says so); the two texts clash"},
            },
    };
    return line;
}

}  // namespace

QUILMO_CONFORMANCE_LINE(QuilmoFileManager, file_manager_line());
