#include "database_manager/app.h"

#include <wx/app.h>

#include "database_manager/database_store.h"
#include "database_manager/main_frame.h"
#include "database_manager/variant.h"
#include "shell/data_files.h"
#include "shell/foreground.h"
#include "shell/program.h"
#include "shell/speech.h"
#include "shell/wx_scheduler.h"

namespace quilmo::database {

wxWindow* open_main_window(shell::ProgramStart& start) {
    std::unique_ptr<DatabaseStore> store;
    // A folder that cannot take the sample file is told once the window is up;
    // the program runs on what it can read.
    const shell::SaveResult samples = ensure_data_file(start.data_folder());
    try {
        store = std::make_unique<DatabaseStore>(start.data_folder());
    } catch (const std::exception& error) {
        // A file that could not even be set aside is never written over.
        start.show_error(error.what());
        return nullptr;
    }
    auto* frame = new MainFrame(start.speaker(), std::move(store), shell::ui_scheduler());
    frame->Show();
    wxTheApp->SetTopWindow(frame);
    shell::schedule_foreground_activation(frame, frame->primary_focus_control(),
                                          database_manager_variant().foreground);
    frame->CallAfter([frame, samples] { static_cast<void>(shell::report_save(frame, samples)); });
    return frame;
}

}  // namespace quilmo::database
