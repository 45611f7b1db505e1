// The program's contact with other programs: the window that was in front at
// start, the clipboard text in and out, and the paste back into that window.
#pragma once

#include <string>

#include <quilmo/platform/windows.h>

namespace quilmo::spellcheck {

using platform::WindowHandle;

inline constexpr const char* APP_TITLE = "Quilmo Spell Check";
/// From the closing of the completion message to the restoring of the noted window.
inline constexpr int PASTE_AFTER_OK_DELAY_MS = 1200;
/// From the restoring of the noted window to the paste.
inline constexpr int PASTE_AFTER_RESTORE_DELAY_MS = 450;

inline constexpr const char* NO_CLIPBOARD_TEXT_MESSAGE =
    "The clipboard does not contain text to spell check.";
inline constexpr const char* NOT_PASTED_MESSAGE =
    "The corrected text was not pasted, because the window it came from is no longer in "
    "front. The corrected text is on the clipboard.";

/// The active window; 0 when none or on any failure.
WindowHandle get_foreground_window();
/// The clipboard's text unchanged; empty when it holds none or cannot be read.
std::string read_clipboard_text();
/// Puts the text on the clipboard so that it stays after the program has exited.
bool write_clipboard_text(const std::string& text);
/// Restores and activates the window; nothing for 0 or a window that has gone.
void restore_foreground_window(WindowHandle handle);
/// The control with the keyboard focus in the window in front; 0 on failure.
WindowHandle focused_window_for_foreground_thread();
/// Makes the focused control of the noted window paste, but only while that window
/// is the one in front: a paste into whatever else came to the front would put the
/// text where the user never selected it. False when nothing was sent.
bool send_paste_message(WindowHandle originating);

}  // namespace quilmo::spellcheck
