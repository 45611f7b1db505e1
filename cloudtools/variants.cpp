/*
 * Supplies four cloud tools with their start-up records and opens their windows. The records come
 * from one shared builder and differ only in title and data folder. Each open function makes a
 * frame with the program's speaker and the shell's UI scheduler, shows it and returns it to the
 * start code.
 */
#include "cloudtools/variants.h"

#include "cloudtools/file_questions_desktop.h"
#include "cloudtools/picture_maker_desktop.h"
#include "cloudtools/quilmo_context_help.h"
#include "cloudtools/speech_to_english_desktop.h"
#include "cloudtools/transcribe_desktop.h"
#include "shell/foreground.h"
#include "shell/program.h"
#include "shell/wx_scheduler.h"

namespace quilmo::cloudtools {

namespace {

shell::ShellVariant cloud_tool_variant(const char* title, const char* folder) {
    shell::ShellVariant v;
    v.title = title;
    v.guard.required_processes = {};
    v.foreground.activation_delays_ms = {};
    v.context_help = cloud_help_variant();
    v.data_location.app_name = folder;
    // The folder name ends the path, so "Transcribe" gives C:\QuilmoData\QuilmoApps\Transcribe;
    // two tools given the same name would share a data folder.
    v.data_location.default_data_dir_windows = std::string(R"(C:\QuilmoData\QuilmoApps\)") + folder;
    v.speech.braille = false;
    v.speech.allow_interrupt = false;
    v.speech.status_bar_fallback = false;
    return v;
}

}  // namespace

const shell::ShellVariant& transcribe_variant() {
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid.
    static const shell::ShellVariant v = cloud_tool_variant(TRANSCRIBE_TITLE, "Transcribe");
    return v;
}

const shell::ShellVariant& speech_to_english_variant() {
    static const shell::ShellVariant v =
        cloud_tool_variant(SPEECH_TO_ENGLISH_TITLE, "SpeechToEnglish");
    return v;
}

const shell::ShellVariant& file_questions_variant() {
    static const shell::ShellVariant v = cloud_tool_variant(FILE_QUESTIONS_TITLE, "FileQuestions");
    return v;
}

const shell::ShellVariant& picture_maker_variant() {
    static const shell::ShellVariant v = cloud_tool_variant(PICTURE_MAKER_TITLE, "PictureMaker");
    return v;
}

wxWindow* open_transcribe(shell::ProgramStart& start) {
    // Not deleted here: wxWidgets destroys a top-level frame itself once it is closed.
    auto* frame = new TranscribeFrame(start.speaker(), shell::ui_scheduler());
    shell::give_first_focus(frame->path_field());
    frame->Show();
    // Maximised once the event loop runs.
    frame->CallAfter([frame] { frame->Maximize(); });
    return frame;
}

wxWindow* open_speech_to_english(shell::ProgramStart& start) {
    auto* frame = new SpeechToEnglishFrame(start.speaker(), shell::ui_scheduler());
    shell::give_first_focus(frame->path_field());
    frame->Show();
    return frame;
}

// Shown without a first focus set from here, unlike the two windows above.
wxWindow* open_file_questions(shell::ProgramStart& start) {
    auto* frame = new FileQuestionsFrame(start.speaker(), shell::ui_scheduler());
    frame->Show();
    return frame;
}

wxWindow* open_picture_maker(shell::ProgramStart& start) {
    auto* frame = new PictureMakerFrame(start.speaker(), shell::ui_scheduler());
    frame->Show();
    return frame;
}

}  // namespace quilmo::cloudtools
