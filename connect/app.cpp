#include "connect/app.h"

#include "connect/main_frame.h"
#include "connect/variant.h"
#include "shell/foreground.h"
#include "shell/program.h"

namespace quilmo::connect {

wxWindow* open_main_window(shell::ProgramStart& start) {
    // The data folder is made by the first save, not at start.
    auto* frame =
        new MainFrame(std::make_unique<ContactStore>(resolve_data_path()), start.speaker());
    frame->Show();
    shell::schedule_foreground_activation(frame, frame->filter_ctrl(),
                                          quilmo_connect_variant().foreground);
    return frame;
}

}  // namespace quilmo::connect
