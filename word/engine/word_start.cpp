/*
 * Starts the program and decides what a second start does. The shell's run_program drives it: it
 * gets a hook for the data location, a hook for handing over to a running instance, and a factory
 * that makes, shows and activates the main window. Both the hand-over and the factory read the
 * command line afresh through word_start_request, so a request means the same in either.
 */
#include "word/engine/word_start.h"

#include <wx/toplevel.h>

#include "shell/program.h"
#include "shell/program_context.h"
#include "shell/speech.h"
#include "shell/speech_ui.h"
#include "word/engine/data_folder.h"
#include "word/engine/instance_server.h"
#include "word/engine/startup.h"
#include "word/engine/status_output.h"
#include "word/engine/variant.h"

namespace quilmo::word {

WordStartRequest word_start_request(const std::vector<std::string>& arguments) {
    WordStartRequest request;
    request.social_draft_path = command_line_social_draft_path(arguments);
    // A draft wins: the document path isn't even looked up, so at most one of the two fields is
    // set.
    if (!request.social_draft_path) request.initial_path = command_line_initial_path(arguments);
    return request;
}

std::unique_ptr<shell::Speaker> make_word_speaker() {
    std::unique_ptr<shell::Speaker> speaker = shell::make_speaker(quilmo_word_variant().speech);
    speaker->set_script_runner([](std::string_view name) { run_jaws_script(name); });
    return speaker;
}

int hand_over_to_running_instance(const WordStartRequest& request) {
    bool sent = false;
    if (request.social_draft_path)
        sent = send_activation_to_existing_instance(std::nullopt, request.social_draft_path);
    else if (request.initial_path)
        sent = send_file_to_existing_instance(*request.initial_path);
    else
        sent = send_activation_to_existing_instance();
    if (sent) return 0;
    {
        // The speaker lives only in this block, so it is gone before the message is shown on
        // screen.
        std::unique_ptr<shell::Speaker> speaker = make_word_speaker();
        speaker->say(ALREADY_RUNNING_MESSAGE);
        speaker->flush_braille_status();
    }
    shell::show_startup_information(APP_NAME, ALREADY_RUNNING_MESSAGE);
    return 0;
}

int run_quilmo_word(int argc, char** argv, WordWindowMaker make_window, WordEditorOf editor_of) {
    shell::ProgramHooks hooks;
    hooks.before_guard = [] { initialise_data_location(); };
    hooks.hand_over = [] {
        return hand_over_to_running_instance(word_start_request(shell::program_arguments()));
    };
    return shell::run_program(
        {quilmo_word_variant(), argc, argv, hooks},
        [make_window, editor_of](shell::ProgramStart& start) -> wxWindow* {
            // Set before the window is made, so that code run by make_window already finds this
            // folder.
            set_active_data_dir(start.data_folder());
            const WordStartRequest request = word_start_request(shell::program_arguments());
            wxTopLevelWindow* window = make_window(start, request);
            if (!window) return nullptr;
            window->Show();
            schedule_main_window_activation(window, editor_of ? editor_of(window) : window);
            return window;
        });
}

}  // namespace quilmo::word
