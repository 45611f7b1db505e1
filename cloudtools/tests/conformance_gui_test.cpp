// Transcribe's and SpeechToEnglish's lines of the conformance suite.
#include <fstream>

#include <quilmo/platform/paths.h>

#include "cloudtools/quilmo_context_help.h"
#include "cloudtools/speech_to_english_desktop.h"
#include "cloudtools/transcribe_desktop.h"
#include "cloudtools/variants.h"
#include "shell/context_help.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/speech_ui.h"
#include "shell/tests/conformance.h"

namespace {

using namespace quilmo;
using shell::testing::ConformanceRun;

template <typename Frame>
wxTopLevelWindow* open_tool(ConformanceRun& run, const shell::ShellVariant& variant) {
    std::shared_ptr<shell::Speaker> speaker = shell::make_speaker(variant.speech);
    run.keep.push_back(speaker);
    auto* frame = new Frame(*speaker, run.make<shell::ManualScheduler>());
    frame->Show();
    return frame;
}

void write_fixture(const std::filesystem::path& folder, const char* file) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder / file) << R"({"last_file": "/tmp/talk.mp3", "speaker_mode": false})";
}

const shell::testing::ConformanceLine& transcribe_line() {
    static const shell::testing::ConformanceLine line{
        .program = "Transcribe",
        .record = &cloudtools::transcribe_variant(),
        .data_folder =
            [] { return platform::map_windows_path(R"(C:\QuilmoData\QuilmoApps\Transcribe)"); },
        .fixture =
            [](const std::filesystem::path& data) {
                write_fixture(data, "transcribe_settings.json");
            },
        .open_main =
            [](ConformanceRun& run) {
                return open_tool<cloudtools::TranscribeFrame>(run,
                                                              cloudtools::transcribe_variant());
            },
        .windows =
            {
                {"Help",
                 [](ConformanceRun& run) {
                     auto* frame = run.main_as<cloudtools::TranscribeFrame>();
                     shell::show_context_help(frame, frame->get_context_help_text(),
                                              cloudtools::cloud_help_variant());
                 }},
            },
        .data_files = {"transcribe_settings.json"},
        .pending =
            {
                {"AccessKeys/main window",
                 "\"Audio file &path\" and \"&Plain transcript\" both mark P, and \"Transcript "
                 "with &speaker "
                 "separation\" and \"&Save transcript...\" both mark S, as the window's layout "
                 "gives them"},
            },
    };
    return line;
}

const shell::testing::ConformanceLine& speech_to_english_line() {
    static const shell::testing::ConformanceLine line{
        .program = "SpeechToEnglish",
        .record = &cloudtools::speech_to_english_variant(),
        .data_folder =
            [] {
                return platform::map_windows_path(R"(C:\QuilmoData\QuilmoApps\SpeechToEnglish)");
            },
        .fixture =
            [](const std::filesystem::path& data) {
                write_fixture(data, "speech_to_english_settings.json");
            },
        .open_main =
            [](ConformanceRun& run) {
                return open_tool<cloudtools::SpeechToEnglishFrame>(
                    run, cloudtools::speech_to_english_variant());
            },
        .windows =
            {
                {"Help",
                 [](ConformanceRun& run) {
                     auto* frame = run.main_as<cloudtools::SpeechToEnglishFrame>();
                     shell::show_context_help(frame, frame->get_context_help_text(),
                                              cloudtools::cloud_help_variant());
                 }},
            },
        .data_files = {"speech_to_english_settings.json"},
    };
    return line;
}

}  // namespace

QUILMO_CONFORMANCE_LINE(Transcribe, transcribe_line());
QUILMO_CONFORMANCE_LINE(SpeechToEnglish, speech_to_english_line());
