/*
 * Wraps the window, clipboard and paste calls that carry text out of another program and back. The
 * way back has a fixed order: write the clipboard, restore the noted window, then send the paste
 * once that window is in front.
 */
#include "spellcheck/paste_back.h"

#include <quilmo/platform/keyboard.h>

#include "shell/clipboard.h"
#include "spellcheck/variant.h"

namespace quilmo::spellcheck {

WindowHandle get_foreground_window() { return platform::foreground_window(); }

std::string read_clipboard_text() { return shell::read_clipboard_text(); }

// The program exits right after the paste, so the text must outlive it.
bool write_clipboard_text(const std::string& text) {
    return shell::set_unicode_clipboard_text(text, spellcheck_variant().clipboard);
}

void restore_foreground_window(WindowHandle handle) {
    // The user may have closed the window during the review.
    if (handle == 0 || !platform::is_window(handle)) return;
    platform::restore_window(handle);
    platform::raise_and_activate(handle);
}

WindowHandle focused_window_for_foreground_thread() {
    if (platform::foreground_window() == 0) return 0;
    return platform::focused_window_of_foreground();
}

bool send_paste_message(WindowHandle originating) {
    if (originating == 0 || !platform::is_window(originating)) return false;
    if (platform::foreground_window() != originating) return false;
    // Looked up after the test above, because it answers for whichever window is in front.
    WindowHandle focus = focused_window_for_foreground_thread();
    if (focus == 0) return false;
    return platform::send_paste(focus);
}

}  // namespace quilmo::spellcheck
