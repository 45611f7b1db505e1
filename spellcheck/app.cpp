#include "spellcheck/app.h"

#include <quilmo/platform/selection.h>

#include "shell/speech.h"
#include "shell/spell_session.h"
#include "spellcheck/paste_back.h"
#include "spellcheck/spell_check_frame.h"

namespace quilmo::spellcheck {

namespace {

// The window the text came from, noted before any window of ours exists.
WindowHandle originating_window = 0;

}  // namespace

shell::ProgramHooks start_hooks() {
    shell::ProgramHooks hooks;
    hooks.before_application = [] { originating_window = get_foreground_window(); };
    return hooks;
}

wxWindow* open_review_window(shell::ProgramStart& start) {
    // The text to paste over is still selected in the other program; selecting
    // anything here would take that selection away.
    platform::keep_focus_from_selecting_text();
    platform::leave_primary_selection_alone();

    std::string text = read_clipboard_text();
    if (shell::is_blank_text(text)) {
        start.show_error(NO_CLIPBOARD_TEXT_MESSAGE);
        return nullptr;
    }

    auto* frame = new SpellCheckFrame(text, start.data_folder(), originating_window);
    if (!frame->session_error().empty()) {
        std::string error = frame->session_error();
        frame->Destroy();
        start.speaker().say(error);
        start.show_error(error);
        return nullptr;
    }
    frame->Show();
    return frame;
}

}  // namespace quilmo::spellcheck
