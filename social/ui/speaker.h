// QuilmoSocial's one speaker: everything the program announces is spoken
// through JAWS and written to the Braille status file by this object.
#pragma once

#include "shell/speech.h"

namespace quilmo::social {

/// Made on first use with the program's speech record and the UI timers.
shell::Speaker& speaker();
/// A test's own speaker in its place; nullptr puts the program's back.
void set_speaker_for_testing(shell::Speaker* replacement);
/// Traces speech, Braille writes and script runs in the compose log (with the
/// focused window's class and name) while compose diagnostics are on.
shell::Speaker::EventHook compose_trace_hook();

}  // namespace quilmo::social
