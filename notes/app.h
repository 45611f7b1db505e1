// QuilmoNotes' part of the start: the quick-note process, the hand-over of a second
// start and the main window.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "notes/notes_data.h"
#include "notes/notes_snapshot.h"
#include "shell/program.h"

namespace quilmo::notes {

shell::ProgramHooks start_hooks(int argc, char** argv);

/// A second start that could not reach the running copy: spoken, then shown.
int hand_over_to_running_copy();

wxWindow* open_main_window(shell::ProgramStart& start);

/// What the start read of the data file: its object when the mode was stored in it.
struct StartRead {
    std::optional<Json> data;
    std::optional<std::chrono::file_clock::time_point> written;
    std::shared_future<SnapshotRead> snapshot;  // the same file, taken apart on a worker
};

/// The stored mode; the first start asks for it (and may move the data folder).
std::string resolve_startup_mode(fs::path& data_dir, StartRead* read = nullptr);
/// "advanced" or "simple" as stored; "" for anything else.
std::string base_mode_of(const Json& data);
/// Makes the window of `mode` the program's one window, destroying `old_frame`.
void open_mode(const std::string& mode, wxWindow* old_frame, const fs::path& data_dir,
               StartRead read = {});
/// What takes the focus when the window comes to the front.
wxWindow* primary_focus_control(wxWindow* frame);

}  // namespace quilmo::notes
