/*
 * Drives the audio converter dialog through its handlers, and in places through real key presses,
 * and checks what is spoken, shown, saved and written to disk. A shared fixture supplies a
 * temporary folder, a frame that records speech and scripted answers to the file, folder and
 * choice prompts. A test sets the answers, opens the dialog, calls a handler and compares the
 * recordings. Real audio is converted on a worker thread, so results are read after converting()
 * has turned false. Messages are compared from a mark in the speech list, which keeps earlier
 * announcements out of the check.
 */
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <nlohmann/json.hpp>

#include <quilmo/platform/paths.h>
#include "mediacentre/dialogs/conversion_dialog.h"
#include "mediacentre/dialogs/tests/conversion_test_support.h"
#include "mediacentre/dialogs/tests/dialog_test_support.h"
#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/media_variant.h"
#include "mediacentre/engine/user_data.h"
#include "shell/diagnostics.h"
#include "shell/tests/dialog_script.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/shell_test_env.h"
#include "shell/variant.h"

using quilmo::shell::testing::last_said;

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::media;
using namespace quilmo::media::testing;
using shell::testing::read_bytes;
using shell::testing::show_modal;
using shell::testing::TempDir;
using shell::testing::wait_focus;

namespace {

// Holds everything one test needs, and GoogleTest builds a new instance for each test. The prompt
// callbacks capture `this` and read the answer members when a prompt appears, so a test may change
// an answer between two handler calls. The dialog is a raw pointer that is released with
// Destroy(), never deleted directly.
class ConverterGui : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("QUILMO_APPS_DIR", (dir / "apps").c_str(), 1);
        // Diagnostics are reached through a global accessor, so they are pointed at this test's
        // folder and the log holds entries from this test.
        shell::configure_diagnostics(quilmo::media::media_centre_variant().diagnostics,
                                     dir / "data");
        // The answer is read at call time. An empty optional acts as Cancel, which is how the
        // tests leave a prompt unanswered.
        errors.open_files = [this](const shell::FileRequest&) { return files_answer; };
        errors.folder = [this](const std::string& message, const std::string& start) {
            // The question is stored before the answer is returned, so a cancelled prompt is
            // recorded too.
            folder_questions.push_back({message, start});
            return folder_answer;
        };
        errors.one = [this](const std::string& message, const std::vector<std::string>& choices) {
            choice_questions.push_back({message, "Transcribe Converted File", choices});
            return choice_answer;
        };
        errors.on_message = [this](shell::MessageKind kind, const std::string& message,
                                   const std::string& title) {
            // Warnings are kept apart from the errors in `errors.shown`, so a test can require
            // that exactly one warning appeared.
            if (kind == shell::MessageKind::Warning) warnings.push_back({message, title});
        };
    }
    // The null check covers a test that destroyed its dialog itself and cleared the pointer.
    // Diagnostics and the environment variable outlast the fixture, so both are reset before the
    // temporary folder goes.
    void TearDown() override {
        if (dialog) dialog->Destroy();
        shell::configure_diagnostics({}, {});
        ::unsetenv("QUILMO_APPS_DIR");
    }

    // Replaces the stored pointer without destroying the previous dialog, so a test that opens a
    // second one must call Destroy() on the first. The dialog writes its settings back into
    // `data`, so later reads of `data` see its changes.
    AudioConversionDialog* open(const std::vector<std::string>& files = {},
                                const std::string& folder = "") {
        dialog = new AudioConversionDialog(&frame, frame.speaker.get(), data, files, folder);
        return dialog;
    }
    // Returns false if the run is still going after 90 seconds; callers assert on it because the
    // outputs and closing messages are not there before then.
    bool wait_for_finish() {
        return wait_until([&] { return !dialog->converting(); }, 90s);
    }
    // Reads the settings file from disk, not the copy in `data`. With exceptions turned off, text
    // that is not valid JSON gives a discarded value and no exception from the parser.
    nlohmann::json saved_settings() {
        return nlohmann::json::parse(read_bytes(data_paths().user_data_file), nullptr, false);
    }
    // `start` must be a size taken earlier from the same list, with no clear() in between; a
    // larger value would put the iterator past the end.
    std::vector<std::string> said_since(size_t start) const {
        return {frame.said.begin() + static_cast<long>(start), frame.said.end()};
    }

    // Members are destroyed in reverse order, so the folder declared first is still there while
    // the frame, the prompts and the settings are taken down.
    TempDir dir;
    TestMainFrame frame;
    RecordingPrompts errors;
    UserData data = default_user_data();
    AudioConversionDialog* dialog = nullptr;

    // These three stay empty unless a test fills them, and empty means the user cancelled.
    std::optional<std::vector<std::string>> files_answer;
    std::optional<std::string> folder_answer;
    std::optional<int> choice_answer;
    std::vector<std::pair<std::string, std::string>> folder_questions;
    struct Choice {
        std::string message, title;
        std::vector<std::string> choices;
    };
    std::vector<Choice> choice_questions;
    std::vector<std::pair<std::string, std::string>> warnings;
};

// Copies the rows in display order, so comparisons check the order as well as the content.
std::vector<std::string> listed(wxListBox* list) {
    std::vector<std::string> out;
    for (unsigned i = 0; i < list->GetCount(); ++i) out.push_back(list->GetString(i).utf8_string());
    return out;
}

TEST_F(ConverterGui, OpensWithItsSettingsAndTheInitialFilesOrFolder) {
    // Settings go in before open(), because the dialog fills its fields from them as it is built.
    data["audio_converter_output_folder"] = "/srv/out";
    data["audio_converter_format"] = "M4A AAC 192K";
    ASSERT_TRUE(make_tone(dir / "Talks/a.wav"));
    ASSERT_TRUE(make_tone(dir / "Talks/sub/b.mp3"));
    write_text(dir / "Talks/notes.txt", "x");

    open({}, (dir / "Talks").string());
    EXPECT_EQ(dialog->GetTitle(), "Audio Converter");
    EXPECT_EQ(dialog->output_text->GetValue().utf8_string(), "/srv/out");
    // An assertion, since the index 6 used below is valid only with at least seven entries.
    ASSERT_EQ(dialog->format_choice->GetCount(), 7u);
    EXPECT_EQ(dialog->format_choice->GetString(0), "WAV");
    EXPECT_EQ(dialog->format_choice->GetString(6), "OGG Vorbis 192K");
    EXPECT_EQ(dialog->format_choice->GetStringSelection(), "M4A AAC 192K");
    EXPECT_FALSE(dialog->subfolders_check->GetValue());
    // The folder's top level only, since the subfolder box starts cleared.
    EXPECT_EQ(listed(dialog->file_list), std::vector<std::string>{(dir / "Talks/a.wav").string()});
    EXPECT_EQ(dialog->file_list->GetSelection(), 0);
    EXPECT_EQ(frame.said, std::vector<std::string>{"1 files loaded."});
    EXPECT_EQ(dialog->status_text(), "1 files loaded.");
    EXPECT_EQ(dialog->source_folder(), dir / "Talks");
    // Shown modally just to see where the focus starts; the checks above need no visible window.
    show_modal(*dialog, [&] { EXPECT_TRUE(wait_focus(dialog->load_files_button, 10s)); });
    // The first dialog has to go here because open() is about to overwrite the pointer.
    dialog->Destroy();

    // Initial files win over the folder; the same file spelled twice is listed once.
    data.erase("audio_converter_output_folder");
    // A format name that is not in the list selects WAV, the first entry.
    data["audio_converter_format"] = "Nonsense";
    frame.said.clear();
    // Four paths give two rows: the text file is dropped, and `sub/../sub/b.mp3` is the file
    // already listed first. The order given is kept, so b.mp3 stays ahead of a.wav.
    open({(dir / "Talks/sub/b.mp3").string(), (dir / "Talks/notes.txt").string(),
          (dir / "Talks/sub/../sub/b.mp3").string(), (dir / "Talks/a.wav").string()},
         (dir / "Talks").string());
    EXPECT_EQ(listed(dialog->file_list),
              (std::vector<std::string>{(dir / "Talks/sub/b.mp3").string(),
                                        (dir / "Talks/a.wav").string()}));
    EXPECT_EQ(frame.said, std::vector<std::string>{"2 files loaded."});
    // The folder text is still filled in, but the list came from single files, so there is no
    // source folder to name or mirror in the output.
    EXPECT_FALSE(dialog->source_folder().has_value());
    EXPECT_EQ(dialog->folder_text->GetValue().utf8_string(), (dir / "Talks").string());
    // With no saved output folder, the user's Music folder is the default.
    EXPECT_EQ(dialog->output_text->GetValue().utf8_string(),
              platform::known_folder(platform::KnownFolder::Music).string());
    EXPECT_EQ(dialog->format_choice->GetStringSelection(), "WAV");

    // Browsing for the output folder saves it at once; Cancel changes nothing.
    dialog->output_text->SetValue(wxString::FromUTF8((dir / "missing").string()));
    // The output field names a folder that does not exist, so the picker is expected to start in
    // the home directory.
    folder_answer = (dir / "Out").string();
    dialog->on_browse_output();
    ASSERT_EQ(folder_questions.size(), 1u);
    EXPECT_EQ(folder_questions[0].first, "Choose output folder");
    EXPECT_EQ(folder_questions[0].second,
              wxGetHomeDir().utf8_string());  // the field named no folder
    EXPECT_EQ(dialog->output_text->GetValue().utf8_string(), (dir / "Out").string());
    EXPECT_EQ(saved_settings()["audio_converter_output_folder"], (dir / "Out").string());
    // From here the folder prompt answers as if cancelled, and the field must keep the earlier
    // choice.
    folder_answer.reset();
    dialog->on_browse_output();
    EXPECT_EQ(dialog->output_text->GetValue().utf8_string(), (dir / "Out").string());

    // One file chosen with Load files.
    files_answer = std::vector<std::string>{(dir / "Talks/a.wav").string()};
    dialog->on_load_files();
    EXPECT_EQ(last_said(frame.said), "1 files loaded.");
    // Choosing single files empties the folder field, so an old folder no longer appears to be
    // their source.
    EXPECT_TRUE(dialog->folder_text->GetValue().empty());
}

TEST_F(ConverterGui, ConvertSaysWhyItCannotStart) {
    write_text(dir / "Nothing/notes.txt", "x");
    ASSERT_TRUE(make_tone(dir / "one.wav"));
    open();
    dialog->output_text->Clear();

    size_t mark = frame.said.size();
    dialog->on_convert();
    // With an empty list Convert first tries the typed folder, which is empty too, and then
    // reports that there are no files. That gives two messages in this order.
    EXPECT_EQ(said_since(mark),
              (std::vector<std::string>{"Folder not found.", "No files loaded."}));

    // A folder with nothing convertible: Browse loads it, Convert loads it once more.
    folder_answer = (dir / "Nothing").string();
    mark = frame.said.size();
    dialog->on_browse_folder();
    EXPECT_EQ(folder_questions.back().first, "Choose folder containing audio files to convert");
    // The output field was empty, so Browse filled it with the parent of the chosen folder.
    EXPECT_EQ(dialog->output_text->GetValue().utf8_string(), dir.path().string());
    dialog->on_convert();
    EXPECT_EQ(said_since(mark),
              (std::vector<std::string>{"0 files loaded.", "0 files loaded.",
                                        "No convertible audio files were found."}));

    // Files but no output folder: nothing starts, nothing is disabled, nothing is saved.
    files_answer = std::vector<std::string>{(dir / "one.wav").string()};
    dialog->on_load_files();
    // Spaces around an empty pair of quotes clean down to nothing, which counts as no folder
    // although the field is not blank.
    dialog->output_text->SetValue("  \"\"  ");
    // The raw bytes are kept so that the later comparison notices any rewrite that changes the
    // settings file, not just a changed output folder.
    const std::string settings_before = read_bytes(data_paths().user_data_file);
    mark = frame.said.size();
    dialog->on_convert();
    EXPECT_EQ(said_since(mark), std::vector<std::string>{"No output folder selected."});
    EXPECT_FALSE(dialog->converting());
    EXPECT_TRUE(dialog->convert_button->IsEnabled());
    EXPECT_EQ(read_bytes(data_paths().user_data_file), settings_before);
    EXPECT_TRUE(errors.shown.empty());
}

// The whole road: a typed folder, subfolders ticked after loading, a quoted output
// folder with a variable, a refused close during the run, and the mirrored tree.
TEST_F(ConverterGui, ConvertsATypedFolderTreeIntoTheCleanedOutputFolder) {
    const fs::path talks = dir / "Talks";
    for (const char* name : {"intro.wav", "day1/first.mp3", "day1/evening/late.ogg"})
        ASSERT_TRUE(make_tone(talks / name)) << name;
    ::setenv("CONVERT_TEST_OUT", dir.path().c_str(), 1);
    // Occupies the name that intro.wav would be converted to, so the run has to choose `intro
    // 2.flac` and leave this file as it is.
    write_text(dir / "Out/Talks/intro.flac", "already here");

    open();
    // The body runs inside the modal loop. A failed ASSERT in it returns from the lambda alone;
    // the lines after show_modal still run.
    const int code = show_modal(*dialog, [&] {
        ASSERT_TRUE(wait_focus(dialog->load_files_button, 10s));
        dialog->folder_text->SetValue(wxString::FromUTF8(talks.string()));
        dialog->load_folder(true);
        EXPECT_EQ(last_said(frame.said), "1 files loaded.");
        // SetValue on a check box sends no event, so the list still holds one file at this point.
        // Convert has to load the folder again to find all three.
        dialog->subfolders_check->SetValue(true);
        dialog->output_text->SetValue(" \"$CONVERT_TEST_OUT/Out\" ");
        dialog->format_choice->SetStringSelection("FLAC");
        // Called by hand because SetStringSelection does not send the selection event either. The
        // format is saved at once, before any conversion.
        dialog->on_format_change();
        EXPECT_EQ(saved_settings()["audio_converter_format"], "FLAC");

        size_t mark = frame.said.size();
        dialog->on_convert();
        // Three files now, against one before the box was ticked: the proof that Convert reloaded
        // the tree before it started.
        EXPECT_EQ(said_since(mark),
                  (std::vector<std::string>{"3 files loaded.", "Conversion started."}));
        EXPECT_TRUE(dialog->mirror());
        ASSERT_TRUE(dialog->converting());
        // The casts give the braced list one element type; the controls are of different classes
        // and the loop could not deduce a common one.
        for (wxWindow* control : {static_cast<wxWindow*>(dialog->load_files_button),
                                  static_cast<wxWindow*>(dialog->folder_text),
                                  static_cast<wxWindow*>(dialog->browse_folder_button),
                                  static_cast<wxWindow*>(dialog->subfolders_check),
                                  static_cast<wxWindow*>(dialog->output_text),
                                  static_cast<wxWindow*>(dialog->browse_output_button),
                                  static_cast<wxWindow*>(dialog->format_choice),
                                  static_cast<wxWindow*>(dialog->convert_button),
                                  static_cast<wxWindow*>(dialog->transcribe_button),
                                  static_cast<wxWindow*>(dialog->close_button)})
            EXPECT_FALSE(control->IsEnabled());
        EXPECT_TRUE(dialog->file_list->IsEnabled());
        // What is stored is the cleaned path: spaces and quotes removed and the variable expanded,
        // both on disk and in the settings in memory.
        EXPECT_EQ(saved_settings()["audio_converter_output_folder"], (dir / "Out").string());
        EXPECT_EQ(data["audio_converter_output_folder"], (dir / "Out").string());

        // Closing is refused while the run lasts, however it is asked for.
        mark = frame.said.size();
        // Three ways to close are tried, a window close, the close handler and Escape, and each
        // must add exactly one refusal.
        dialog->Close();
        dialog->on_close();
        wxKeyEvent escape(wxEVT_CHAR_HOOK);
        escape.m_keyCode = WXK_ESCAPE;
        dialog->GetEventHandler()->ProcessEvent(escape);
        EXPECT_EQ(said_since(mark), std::vector<std::string>(3, "Conversion is still running."));
        EXPECT_TRUE(dialog->IsShown());

        ASSERT_TRUE(wait_for_finish());
        EXPECT_EQ(last_said(frame.said), "Conversion complete, 3 files converted.");
        EXPECT_EQ(dialog->status_text(), "Conversion complete, 3 files converted.");
        EXPECT_TRUE(dialog->convert_button->IsEnabled());
        EXPECT_TRUE(dialog->close_button->IsEnabled());
        // The controls were disabled during the run, so when it ends the focus is placed on the
        // file list.
        EXPECT_TRUE(wait_focus(dialog->file_list, 10s));
        const fs::path root = dir / "Out/Talks";
        for (const fs::path& file :
             {root / "intro 2.flac", root / "day1/first.flac", root / "day1/evening/late.flac"})
            EXPECT_EQ(probed_codec(file), "flac") << file;
        // The file that was there first keeps its content, which shows that a taken name is never
        // overwritten.
        EXPECT_EQ(read_bytes(root / "intro.flac"), "already here");
        EXPECT_EQ(dialog->converted_files().size(), 3u);

        // The same handler that was refused above now ends the modal loop with wxID_OK.
        dialog->on_close();
    });
    EXPECT_EQ(code, wxID_OK);
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
}

TEST_F(ConverterGui, BrowsingTheSourceWithNoOutputConvertsBesideIt) {
    ASSERT_TRUE(make_tone(dir / "Talks/a.mp3"));
    open();
    dialog->output_text->Clear();
    folder_answer = (dir / "Talks").string();
    dialog->on_browse_folder();
    // The parent of Talks becomes the output folder, so the usual destination, output folder plus
    // source name, would be Talks itself.
    EXPECT_EQ(dialog->output_text->GetValue().utf8_string(), dir.path().string());
    dialog->on_convert();
    ASSERT_TRUE(wait_for_finish());
    EXPECT_EQ(last_said(frame.said), "Conversion complete, 1 files converted.");
    // The added word keeps the results out of the source folder. No format was chosen, so this is
    // the default WAV with 16-bit samples.
    EXPECT_EQ(probed_codec(dir / "Talks converted/a.wav"), "pcm_s16le");
    EXPECT_FALSE(fs::exists(dir / "Talks/Talks"));
}

TEST_F(ConverterGui, AFailedFileShowsTheWarningWithTheLogPath) {
    ASSERT_TRUE(make_tone(dir / "in/one.wav"));
    // The extension lets this file into the list, but its content is one repeated byte and cannot
    // be decoded, so it fails during the run and not at loading.
    write_text(dir / "in/broken.mp3", std::string(4096, '\x5a'));
    ASSERT_TRUE(make_tone(dir / "in/two.ogg"));
    open();
    dialog->output_text->Clear();
    files_answer =
        std::vector<std::string>{(dir / "in/one.wav").string(), (dir / "in/broken.mp3").string(),
                                 (dir / "in/two.ogg").string()};
    dialog->on_load_files();
    // For single files the empty output field is filled with the folder they are in; browsing for
    // a folder fills in the parent instead.
    EXPECT_EQ(dialog->output_text->GetValue().utf8_string(), (dir / "in").string());
    dialog->format_choice->SetStringSelection("MP3 192K");
    dialog->on_convert();
    ASSERT_TRUE(wait_for_finish());
    const fs::path log = shell::diagnostics().log_path();
    // One warning covers the whole run, however the files fared. The assertion also guards the
    // index below.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].first,
              "2 files converted. 1 failed.\n\nDetails have been written to:\n" + log.string());
    EXPECT_EQ(warnings[0].second, "Audio Converter");
    // The spoken text is the summary alone; the log path appears just in the message box.
    EXPECT_EQ(last_said(frame.said), "2 files converted. 1 failed.");
    EXPECT_NE(
        read_bytes(log).find("Audio conversion failed: file=" + (dir / "in/broken.mp3").string()),
        std::string::npos);
    // Files before and after the broken one are both converted, so one failure does not stop the
    // run.
    EXPECT_EQ(probed_codec(dir / "in/one.mp3"), "mp3");
    EXPECT_EQ(probed_codec(dir / "in/two.mp3"), "mp3");
}

TEST_F(ConverterGui, TranscribeHandsOverOneConvertedFile) {
    ASSERT_TRUE(make_tone(dir / "in/a.wav"));
    ASSERT_TRUE(make_tone(dir / "in/b.wav"));
    open();
    // Asked before any run, so there is nothing to hand over and no choice box appears.
    dialog->on_transcribe();
    EXPECT_EQ(last_said(frame.said), "No converted file is available to transcribe.");

    files_answer =
        std::vector<std::string>{(dir / "in/a.wav").string(), (dir / "in/b.wav").string()};
    dialog->on_load_files();
    dialog->output_text->SetValue(wxString::FromUTF8((dir / "out").string()));
    dialog->format_choice->SetStringSelection("FLAC");
    dialog->on_convert();
    ASSERT_TRUE(wait_for_finish());
    // Written in the order the files were loaded, which is also the order the choice box must
    // offer.
    const std::vector<std::string> outputs = {(dir / "out/a.flac").string(),
                                              (dir / "out/b.flac").string()};

    // Several: the choice box; Cancel gives no file.
    dialog->on_transcribe();
    // `choice_answer` is still empty, so this box is cancelled and ends with the same message as
    // having no converted file.
    ASSERT_EQ(choice_questions.size(), 1u);
    EXPECT_EQ(choice_questions[0].message, "Choose the converted file to transcribe.");
    EXPECT_EQ(choice_questions[0].title, "Transcribe Converted File");
    EXPECT_EQ(choice_questions[0].choices, outputs);
    EXPECT_EQ(last_said(frame.said), "No converted file is available to transcribe.");

    // The program is not installed.
    choice_answer = 1;
    // Answer 1 is a zero-based index and picks b.flac, the path expected in the log entry below.
    // The apps folder holds no program yet, so the launch fails.
    dialog->on_transcribe();
    ASSERT_EQ(errors.shown.size(), 1u);
    EXPECT_EQ(errors.shown[0].first,
              "Could not launch Audio Transcription.\n\nAudio Transcription was not found.");
    EXPECT_EQ(errors.shown[0].second, "Audio Converter");
    EXPECT_EQ(last_said(frame.said), "Could not launch Audio Transcription.");
    EXPECT_NE(read_bytes(shell::diagnostics().log_path())
                  .find("Could not launch Audio Transcription: file=" + outputs[1] +
                        "; error=runtime_error: Audio Transcription was not found."),
              std::string::npos);

    // Installed, and only one converted file left: no choice box.
    const fs::path program = dir / "apps/Transcribe/Transcribe.exe";
    const fs::path handed = dir / "handed.txt";
    // A shell script stands in for the program, whatever its extension says. It writes its first
    // argument without a newline, so the file can be compared exactly with the path handed over.
    write_text(program, "#!/bin/sh\nprintf '%s' \"$1\" > '" + handed.string() + "'\n");
    fs::permissions(program, fs::perms::owner_all);
    // Outputs that no longer exist are left out of the choice, so deleting b.flac leaves a.flac as
    // the single candidate.
    fs::remove(outputs[1]);
    dialog->on_transcribe();
    // Still two, from the cancelled box and the failed launch: this call asked nothing.
    EXPECT_EQ(choice_questions.size(), 2u);
    EXPECT_EQ(last_said(frame.said), "Audio Transcription opened.");
    EXPECT_EQ(dialog->status_text(), "Audio Transcription opened for a.flac.");
    // The script runs as a separate process and may finish after on_transcribe() returns, so its
    // file is polled for.
    EXPECT_TRUE(wait_until([&] { return read_bytes(handed) == outputs[0]; }, 10s))
        << read_bytes(handed);

    // A new list forgets the run.
    dialog->on_load_files();
    // Loading the list again clears the converted files, even though the same two paths were
    // chosen and a.flac is still on disk.
    dialog->on_transcribe();
    EXPECT_EQ(last_said(frame.said), "No converted file is available to transcribe.");
}

TEST_F(ConverterGui, ResultsArrivingAfterTheDialogIsGoneAreDropped) {
    std::vector<std::string> inputs;
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
        ASSERT_TRUE(make_tone(dir / "in" / name));
        inputs.push_back((dir / "in" / name).string());
    }
    open(inputs);
    dialog->output_text->SetValue(wxString::FromUTF8((dir / "out").string()));
    // Taken before the worker starts, so that a return to this count shows the worker has ended.
    const size_t threads_before = platform::testing::thread_count();
    dialog->on_convert();
    ASSERT_TRUE(dialog->converting());
    // The mark comes after the start message, so anything spoken later must have come from a late
    // result.
    const size_t mark = frame.said.size();
    dialog->Destroy();
    // Cleared so that TearDown does not destroy the dialog a second time.
    dialog = nullptr;
    // c.wav is last in the list, so finding it complete shows that the run carried on without its
    // dialog.
    EXPECT_TRUE(wait_until([&] { return probed_codec(dir / "out/c.wav") == "pcm_s16le"; }, 60s));
    // Once the worker thread has ended, all it posted is in the queue: run that.
    EXPECT_TRUE(
        wait_until([&] { return platform::testing::thread_count() <= threads_before; }, 30s));
    platform::testing::pump(20ms);
    // No new speech after the queue has been run: the late results reached neither the dialog nor
    // the frame's speaker.
    EXPECT_EQ(frame.said.size(), mark);
}

// Escape ends the dialog with wxID_OK, the same code as the close handler, since closing the
// converter cancels nothing.
TEST_F(ConverterGui, ShownModallyEscapeEndsItWithOk) {
    open();
    EXPECT_EQ(show_modal(*dialog,
                         [&] {
                             // The key goes to whatever has the focus, so it is sent only once the
                             // dialog has placed its own.
                             ASSERT_TRUE(wait_focus(dialog->load_files_button, 10s));
                             send_keys("Escape");
                             EXPECT_TRUE(wait_until([&] { return !dialog->IsModal(); }, 10s));
                         }),
              wxID_OK);
}

TEST_F(ConverterGui, EveryControlIsNamedAndHasHelp) {
    open();
    show_modal(*dialog, [&] {
        EXPECT_EQ(atspi_names_check("Audio Converter"), 0);
        int helped = 0;
        for (wxWindow* control : {static_cast<wxWindow*>(dialog->load_files_button),
                                  static_cast<wxWindow*>(dialog->folder_text),
                                  static_cast<wxWindow*>(dialog->subfolders_check),
                                  static_cast<wxWindow*>(dialog->file_list),
                                  static_cast<wxWindow*>(dialog->format_choice),
                                  static_cast<wxWindow*>(dialog->close_button)}) {
            const std::string help = help_shown_for(dialog, control);
            // Position 0 turns rfind into a prefix test, so the general description has to come
            // first, whichever control asked for help.
            EXPECT_EQ(
                help.rfind("This is the Audio Converter dialog. Use this dialog to convert local "
                           "audio files.\n\n"
                           "Load files chooses individual files.\n",
                           0),
                0u)
                << help;
            EXPECT_NE(
                help.find("Transcribe file to Text opens the separate Audio Transcription app "
                          "for a converted "
                          "output file."),
                std::string::npos);
            EXPECT_NE(help.find("Focus is"), std::string::npos) << help;
            ++helped;
        }
        // Confirms that the loop went through all six controls.
        EXPECT_EQ(helped, 6);
        // The part about the focus names both the label and the kind of control, checked here for
        // a list and an edit field.
        EXPECT_NE(help_shown_for(dialog, dialog->file_list)
                      .find("Focus is in the Files to convert list."),
                  std::string::npos);
        EXPECT_NE(help_shown_for(dialog, dialog->output_text)
                      .find("Focus is in the Output folder edit field."),
                  std::string::npos);
    });
}

}  // namespace
