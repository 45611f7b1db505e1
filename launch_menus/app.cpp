/*
 * Each opener makes its frame with the start's speaker, shows it, and only then schedules bringing
 * it to the front, with the focus window and the variant's foreground settings passed along.
 */
#include "launch_menus/app.h"

#include <wx/listbox.h>

#include "launch_menus/main_menu_file.h"
#include "launch_menus/main_menu_frame.h"
#include "launch_menus/menu_shell.h"
#include "launch_menus/start_menu_frame.h"
#include "shell/foreground.h"

namespace quilmo::launch_menus {

wxWindow* open_start_menu(shell::ProgramStart& start) {
    auto* frame = new QuilmoStartMenuFrame(&start.speaker());
    frame->Show();
    shell::schedule_foreground_activation(frame, frame->FindFocus(),
                                          start_menu_variant().foreground);
    // CallAfter leaves the refresh to the event loop, so this function returns the shown window
    // without waiting for the refresh to begin.
    frame->CallAfter([frame] { frame->start_background_refresh(); });
    return frame;
}

wxWindow* open_main_menu(shell::ProgramStart& start) {
    auto* frame = new QuilmoMainMenuFrame(&start.speaker());
    frame->Show();
    shell::schedule_foreground_activation(frame, frame->list(), main_menu_variant().foreground);
    return frame;
}

shell::ProgramHooks main_menu_hooks() {
    shell::ProgramHooks hooks;
    // Also before a refused start: the older list is never left behind.
    hooks.before_guard = [] {
        main_menu::migrate_main_menu_data(get_main_menu_file(), main_menu_migration_sources());
    };
    return hooks;
}

}  // namespace quilmo::launch_menus
