/*
 * Gives the diary's windows one way to speak and to open boxes, by adding the diary's own settings
 * to calls into the shell. Speech goes through speak(), which asks resolve_speaker() for a speaker
 * on each message. The boxes take their title from APP_TITLE, and the help and foreground calls
 * take their settings from quilmo_diary_variant().
 */
#include "diary/diary_shell.h"

#include <memory>

#include <wx/window.h>

#include "diary/variant.h"
#include "shell/context_help.h"
#include "shell/foreground.h"
#include "shell/prompts.h"
#include "shell/speaker_host.h"
#include "shell/speech_ui.h"
#include "shell/where_am_i.h"

namespace quilmo::diary {

shell::Speaker& resolve_speaker(wxWindow* window) {
    // The walk starts at the window itself. A host whose host_speaker() is null is passed over and
    // the search goes on upwards; a null window goes straight to the shared speaker.
    for (wxWindow* w = window; w; w = w->GetParent())
        if (auto* host = dynamic_cast<shell::SpeakerHost*>(w))
            if (shell::Speaker* speaker = host->host_speaker()) return *speaker;
    // Built by the first call that finds no host speaker, then reused, so the speech settings are
    // read once.
    static std::unique_ptr<shell::Speaker> shared =
        shell::make_speaker(quilmo_diary_variant().speech);
    return *shared;
}

void speak(wxWindow* window, const std::string& message, bool interrupt) {
    if (message.empty()) return;
    resolve_speaker(window).say(message, interrupt);
}

void show_diary_error(wxWindow* parent, const std::string& message) {
    shell::show_error_box(parent, message, APP_TITLE);
}

void show_diary_information(wxWindow* parent, const std::string& message) {
    shell::show_information_box(parent, message, APP_TITLE);
}

void show_read_only_message(wxWindow* parent, const std::string& message,
                            const std::string& title) {
    shell::show_context_help(parent, message, read_only_message_variant(title));
}

void show_diary_help(wxWindow* parent, const std::string& text) {
    shell::show_context_help(parent, text, quilmo_diary_variant().context_help);
}

void schedule_diary_foreground(wxWindow* window, wxWindow* focus) {
    shell::schedule_foreground_activation(window, focus, quilmo_diary_variant().foreground);
}

void bind_diary_where_am_i(wxWindow* window, shell::FocusTextTable table) {
    shell::bind_where_am_i(window, std::move(table),
                           [window](const std::string& text) { speak(window, text); });
}

}  // namespace quilmo::diary
