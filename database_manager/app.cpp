#include "database_manager/app.h"

#include <wx/app.h>

#include "database_manager/database_store.h"
#include "database_manager/main_frame.h"
#include "database_manager/variant.h"
#include "shell/foreground.h"
#include "shell/program.h"
#include "shell/speech.h"
#include "shell/wx_scheduler.h"

namespace quilmo::database {

wxWindow* open_main_window(shell::ProgramStart& start) {
    std::unique_ptr<DatabaseStore> store;
    try {
        ensure_data_file(start.data_folder());
        store = std::make_unique<DatabaseStore>(start.data_folder());
    } catch (const std::exception& error) {
        // Never written over: the user's data may still be in it.
        start.show_error(error.what());
        return nullptr;
    }
    auto* frame = new MainFrame(start.speaker(), std::move(store), shell::ui_scheduler());
    frame->Show();
    wxTheApp->SetTopWindow(frame);
    shell::schedule_foreground_activation(frame, frame->primary_focus_control(),
                                          database_manager_variant().foreground);
    return frame;
}

}  // namespace quilmo::database
