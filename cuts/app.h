// QuilmoCuts' part of the start: its command line, the hand-off of a second start
// to the running copy, and the main window over the data folder in force.
#pragma once

#include <chrono>
#include <filesystem>

#include "cuts/startup_options.h"
#include "shell/program.h"

class wxWindow;

namespace quilmo::cuts {

shell::ProgramHooks start_hooks();
wxWindow* open_main_window(shell::ProgramStart& start);

/// How long a second start waits for the desktop to bring the running copy forward.
inline constexpr std::chrono::milliseconds FOCUS_EXISTING_WAIT{1000};
/// The running copy's window (another process's "QuilmoCuts") brought forward;
/// false when there is none or the desktop did not make it the foreground window.
bool focus_existing_instance(std::chrono::milliseconds wait);
/// A second start's end: the hand-off written into `data_folder`, the running copy
/// woken and brought forward, else the information box "QuilmoCuts is already
/// running."; the exit code 1.
int hand_over_to_running_copy(const StartupOptions& options,
                              const std::filesystem::path& data_folder,
                              std::chrono::milliseconds wait);

}  // namespace quilmo::cuts
