/*
 * Decides what a start of QuilmoTexts does: end after parsing its arguments, pass its word to a
 * running copy, or open the window and act on the word. The first hook stores the word and the
 * foreground window in a static that hand_over and open_main_window read later, so it has to run
 * before them. The window refers to the static store and speaker, which are therefore made first.
 */
#include "texts/app.h"

#include <cstdio>
#include <memory>

#include <quilmo/platform/paths.h>
#include <quilmo/platform/windows.h>

#include "shell/foreground.h"
#include "shell/instance_channel.h"
#include "shell/program_context.h"
#include "texts/data_location.h"
#include "texts/data_store.h"
#include "texts/main_frame.h"
#include "texts/services.h"
#include "texts/startup.h"
#include "texts/variant.h"

namespace quilmo::texts {

namespace {

// The store and speaker live as long as the program; the window borrows them.
std::unique_ptr<DataStore>& the_store() {
    static std::unique_ptr<DataStore> store;
    return store;
}

std::unique_ptr<StatusSpeaker>& the_speaker() {
    static std::unique_ptr<StatusSpeaker> speaker;
    return speaker;
}

struct StartFacts {
    std::string word = STARTUP_MODE_MANAGER;
    platform::WindowHandle foreground = 0;
};

StartFacts& start_facts() {
    static StartFacts facts;
    return facts;
}

}  // namespace

shell::ProgramHooks texts_program_hooks() {
    shell::ProgramHooks hooks;
    hooks.after_guard = []() -> std::optional<int> {
        const ParsedArguments parsed = parse_arguments(shell::program_arguments());
        if (parsed.exit_code) {
            std::fputs(parsed.standard_output.c_str(), stdout);
            std::fputs(parsed.standard_error.c_str(), stderr);
            return parsed.exit_code;
        }
        start_facts().word = parsed.word;
        // The paste list's target: the window in front before any of ours.
        try {
            // A failure here is ignored: the target stays 0 and the start goes on.
            start_facts().foreground = platform::foreground_window();
        } catch (...) {
        }
        if (shell::hand_off_to_running_copy(INSTANCE_SERVER_PORT, parsed.word).reached) return 0;
        return std::nullopt;
    };
    hooks.hand_over = [] {
        // A hidden start that finds another copy stays silent, with the same exit code 1.
        if (start_facts().word != STARTUP_MODE_HIDDEN)
            shell::show_startup_information(APP_TITLE, "QuilmoTexts is already running.");
        return 1;
    };
    return hooks;
}

wxWindow* open_main_window(shell::ProgramStart&) {
    the_speaker() = std::make_unique<StatusSpeaker>();
    the_store() = std::make_unique<DataStore>(resolve_data_file());
    auto* frame = new MainFrame(platform::executable_path(), *the_store(), *the_speaker());
    const std::string word = start_facts().word;
    // A hidden start goes to the tray only when the setting allows it; otherwise the window is
    // shown, since a program with neither would leave the user nothing to open.
    const bool to_tray = word == STARTUP_MODE_HIDDEN && the_store()->settings().minimize_to_tray;
    // The transient lists of the other words keep the window hidden.
    const bool show = word == STARTUP_MODE_MANAGER || (word == STARTUP_MODE_HIDDEN && !to_tray);
    if (to_tray) frame->start_hidden_in_tray();
    if (show) {
        frame->Show();
        shell::force_foreground_window(frame, frame->list, quilmo_texts_variant().foreground,
                                       nullptr);
    }
    const platform::WindowHandle target = start_facts().foreground;
    // Queued until the event loop handles it, so this function returns the frame before a list or
    // an editor opens. The word and target are captured by value because the locals are gone by
    // then.
    frame->CallAfter([frame, word, target] {
        frame->tell_load_notice();
        if (!frame->store().settings().legacy_quilmotexts_import_attempted)
            frame->import_previous_quilmotexts(true);
        // A list or editor ends the program afterwards unless it lives in the tray.
        const bool close_after = !frame->store().settings().minimize_to_tray;
        // The manager and hidden words match none of these branches and open nothing more.
        if (word == STARTUP_MODE_NEW_FROM_CLIPBOARD)
            frame->create_text_from_clipboard_command(true);
        else if (word == STARTUP_MODE_LIST)
            frame->open_paste_list(target, close_after);
        else if (word == STARTUP_MODE_VIEW)
            frame->open_review_list(close_after);
        else if (word == STARTUP_MODE_EDIT_TEXT)
            frame->open_last_reviewed_text_editor(close_after);
    });
    return frame;
}

}  // namespace quilmo::texts
