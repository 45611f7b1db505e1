/*
 * Answers every request to play, queue, convert or edit tags with a fixed message through the
 * show_error callback. Paths and stations are ignored, so nothing is checked or opened. The
 * callbacks are called without a test for empty, so the constructor must be given two real
 * targets.
 */
#include "mediacentre/mainwindow/main_tasks.h"

#include <utility>

namespace quilmo::media {

PendingMainWindowTasks::PendingMainWindowTasks(std::function<void(const std::string&)> show_error,
                                               std::function<void()> close_program)
    : show_error_(std::move(show_error)), close_program_(std::move(close_program)) {}

// False tells the caller that nothing started; the other requests return nothing, so the message
// is their whole answer.
bool PendingMainWindowTasks::play_station(const Station&, bool) {
    show_error_(PLAYBACK_NOT_AVAILABLE);
    return false;
}

void PendingMainWindowTasks::play_file_list(const std::vector<std::string>&, bool) {
    show_error_(PLAYBACK_NOT_AVAILABLE);
}

void PendingMainWindowTasks::play_folder_from_explorer(const std::string&, bool, bool) {
    show_error_(PLAYBACK_NOT_AVAILABLE);
}

void PendingMainWindowTasks::play_audio_file(const std::string&, bool, bool, bool, bool) {
    show_error_(PLAYBACK_NOT_AVAILABLE);
}

void PendingMainWindowTasks::queue_file(const std::string&, bool, bool) {
    show_error_(PLAYBACK_NOT_AVAILABLE);
}

void PendingMainWindowTasks::open_audio_converter_for_file(const std::string&,
                                                           bool close_afterwards, bool) {
    // Reported first, because close_program_ may end the program.
    show_error_(CONVERTER_NOT_AVAILABLE);
    // A start that only converts has no window to come back to.
    if (close_afterwards) close_program_();
}

void PendingMainWindowTasks::open_audio_converter_window(bool) {
    show_error_(CONVERTER_NOT_AVAILABLE);
}

void PendingMainWindowTasks::edit_tags_for_path(const std::string&, bool) {
    show_error_(TAG_EDITING_NOT_AVAILABLE);
}

}  // namespace quilmo::media
