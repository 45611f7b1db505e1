#include "notes/app.h"

#include "notes/instance_ipc.h"
#include "notes/quick_note_app.h"
#include "notes/variant.h"
#include "shell/program_context.h"
#include "shell/speech.h"
#include "shell/speech_ui.h"

namespace quilmo::notes {

shell::ProgramHooks start_hooks(int argc, char** argv) {
    shell::ProgramHooks hooks;
    hooks.after_guard = [argc, argv]() -> std::optional<int> {
        if (!wants_quick_note(shell::program_arguments())) return std::nullopt;
        return run_quick_note_process(argc, argv);
    };
    hooks.hand_over = [] { return hand_over_to_running_copy(); };
    return hooks;
}

int hand_over_to_running_copy() {
    if (send_activation_to_existing_instance()) return 0;
    const shell::ShellVariant& v = quilmo_notes_variant();
    {
        std::unique_ptr<shell::Speaker> speaker = shell::make_speaker(v.speech);
        speaker->say(ALREADY_RUNNING_MESSAGE);
        speaker->flush_braille_status();
    }
    shell::show_startup_information(v.title, ALREADY_RUNNING_MESSAGE);
    return 0;
}

wxWindow* open_main_window(shell::ProgramStart& start) {
    // The notes windows come with the tree; until then a plain start ends here.
    start.set_exit_code(0);
    return nullptr;
}

}  // namespace quilmo::notes
