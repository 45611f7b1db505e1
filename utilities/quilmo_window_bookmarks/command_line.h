// QuilmoWindowBookmarks' one command a run: save, go to, clear, list or diagnose,
// the focusing routine with the names of its steps, the three reports and the exit
// codes (4 when a file could not be written).
#pragma once

#include <chrono>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "utilities/quilmo_window_bookmarks/bookmarks.h"

namespace quilmo::window_bookmarks {

inline constexpr int EXIT_DONE = 0;
inline constexpr int EXIT_NOTHING = 1;
inline constexpr int EXIT_NOT_FOUND = 2;
inline constexpr int EXIT_NO_FOCUS = 3;
inline constexpr int EXIT_NOT_WRITTEN = 4;

inline constexpr const char* DIAGNOSTICS_REPORT = "WindowBookmarksDiagnostics.txt";
inline constexpr const char* FAILURE_REPORT = "WindowBookmarksLastFailure.txt";
inline constexpr const char* FOCUS_FAILURE_REPORT = "WindowBookmarksLastFocusFailure.txt";

/// What a run talks to: its speech, its printed lines and its waits.
struct RunContext {
    /// Speaks a message; false when nothing could speak it (the run prints it then).
    std::function<bool(const std::string&)> speak;
    std::ostream* out = nullptr;
    std::ostream* err = nullptr;
    std::function<void(std::chrono::milliseconds)> sleep;
    std::function<std::chrono::steady_clock::time_point()> now;
};

/// The screen reader's speech, each message with an output of its own.
bool speak_with_screen_reader(const std::string& message);
/// The context of a real run: the screen reader, standard output and error, the clock.
RunContext console_context();

/// Runs the command line (without the program name) and gives the exit code.
int run_command_line(const std::vector<std::string>& args, const RunContext& context);

/// The steps tried to bring `target` to the front, each by name.
std::vector<std::string> force_foreground(const WindowBookmark& target, const RunContext& context);

}  // namespace quilmo::window_bookmarks
