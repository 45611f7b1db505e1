// Transcribe's and SpeechToEnglish's lines of the conformance suite.
#include <fstream>

#include <quilmo/platform/paths.h>

#include "cloudtools/file_questions_desktop.h"
#include "cloudtools/picture_maker_desktop.h"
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

// The frame takes the speaker by reference, so something must own it for as long as the window
// lives, and the run does that. The window itself is made with a bare new because wxWidgets owns
// top-level windows and frees them through Destroy().
template <typename Frame>
wxTopLevelWindow* open_tool(ConformanceRun& run, const shell::ShellVariant& variant) {
    std::shared_ptr<shell::Speaker> speaker = shell::make_speaker(variant.speech);
    // Without this copy the local shared_ptr would be the last owner, and the frame would hold a
    // dangling reference once the function returns.
    run.keep.push_back(speaker);
    auto* frame = new Frame(*speaker, run.make<shell::ManualScheduler>());
    frame->Show();
    return frame;
}

// The temporary stream closes at the end of its statement, so the file is complete on return, and
// an earlier file of the same name is overwritten. The JSON is fixed, which is why PictureMaker,
// whose settings have other keys, writes its own fixture.
void write_fixture(const std::filesystem::path& folder, const char* file) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder / file) << R"({"last_file": "/tmp/talk.mp3", "speaker_mode": false})";
}

// The line is a local static: built at the first call, then handed out by reference to the same
// object. Its record is a pointer to the variant, so the variant has to outlive it.
const shell::testing::ConformanceLine& transcribe_line() {
    static const shell::testing::ConformanceLine line{
        .program = "Transcribe",
        .record = &cloudtools::transcribe_variant(),
        .data_folder =
            [] { return platform::map_windows_path(R"(C:\QuilmoData\QuilmoApps\Transcribe)"); },
        .fixture =
            [](const std::filesystem::path& data) {
                // The same file name stands under data_files below; change the two together.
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
                     // open_main gives the run a plain wxTopLevelWindow, so the window is asked
                     // for here as its own class, which is where get_context_help_text() is found.
                     auto* frame = run.main_as<cloudtools::TranscribeFrame>();
                     shell::show_context_help(frame, frame->get_context_help_text(),
                                              cloudtools::cloud_help_variant());
                 }},
            },
        .data_files = {"transcribe_settings.json"},
        .shared_keys = {{"main window", {"Alt+P"}}},
        .help_in_own_words = true,
    };
    return line;
}

// Built in the same way as the Transcribe line, but with no shared_keys entry, so no shortcut of
// its main window is declared as shared.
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
        .help_in_own_words = true,
    };
    return line;
}

// Makes the Help entry for a frame class that has get_context_help_text(). The lambda captures
// nothing: Frame is fixed at compile time, and the window is looked up in the run when the entry
// is opened, not when the line is built.
template <typename Frame>
shell::testing::ConformanceWindow help_window() {
    return {"Help", [](ConformanceRun& run) {
                auto* frame = run.main_as<Frame>();
                shell::show_context_help(frame, frame->get_context_help_text(),
                                         cloudtools::cloud_help_variant());
            }};
}

const shell::testing::ConformanceLine& file_questions_line() {
    static const shell::testing::ConformanceLine line{
        .program = "FileQuestions",
        .record = &cloudtools::file_questions_variant(),
        .data_folder =
            [] { return platform::map_windows_path(R"(C:\QuilmoData\QuilmoApps\FileQuestions)"); },
        .fixture =
            [](const std::filesystem::path& data) {
                write_fixture(data, "file_questions_settings.json");
            },
        .open_main =
            [](ConformanceRun& run) {
                return open_tool<cloudtools::FileQuestionsFrame>(
                    run, cloudtools::file_questions_variant());
            },
        .windows = {help_window<cloudtools::FileQuestionsFrame>()},
        .data_files = {"file_questions_settings.json"},
        .help_in_own_words = true,
    };
    return line;
}

const shell::testing::ConformanceLine& picture_maker_line() {
    static const shell::testing::ConformanceLine line{
        .program = "PictureMaker",
        .record = &cloudtools::picture_maker_variant(),
        .data_folder =
            [] { return platform::map_windows_path(R"(C:\QuilmoData\QuilmoApps\PictureMaker)"); },
        .fixture =
            [](const std::filesystem::path& data) {
                // An ofstream does not create missing folders; without this the write would fail
                // with no error shown.
                std::filesystem::create_directories(data);
                std::ofstream(data / "picture_maker_settings.json")
                    << R"({"last_file_name": "sunset", "last_size": "1024x1536"})";
            },
        .open_main =
            [](ConformanceRun& run) {
                return open_tool<cloudtools::PictureMakerFrame>(
                    run, cloudtools::picture_maker_variant());
            },
        .windows = {help_window<cloudtools::PictureMakerFrame>()},
        .data_files = {"picture_maker_settings.json"},
        .help_in_own_words = true,
    };
    return line;
}

}  // namespace

// The line functions sit in the unnamed namespace above, so these registrations have to stay in
// this source file to see them.
QUILMO_CONFORMANCE_LINE(FileQuestions, file_questions_line());
QUILMO_CONFORMANCE_LINE(PictureMaker, picture_maker_line());
QUILMO_CONFORMANCE_LINE(Transcribe, transcribe_line());
QUILMO_CONFORMANCE_LINE(SpeechToEnglish, speech_to_english_line());
