// QuilmoSpellCheck: spell-checks the clipboard text and pastes the corrected text
// back into the window that was in front.
#include <cstdlib>

#include "shell/jaws_guard.h"
#include "spellcheck/app.h"

int main(int argc, char** argv) {
  // The window and clipboard calls speak X11, also inside a Wayland session.
  setenv("GDK_BACKEND", "x11", 1);
  if (!quilmo::shell::is_jaws_running()) {
    quilmo::spellcheck::show_startup_error(quilmo::spellcheck::JAWS_MISSING_MESSAGE);
    return 1;
  }
  return quilmo::spellcheck::main(argc, argv, true);
}
