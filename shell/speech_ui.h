// The Speaker as the programs make it: wx timers for the Braille debounce and the
// top window's status bar when nothing can speak.
#pragma once

#include <memory>
#include <string>

#include "shell/speech.h"

namespace quilmo::shell {

/// Sets the text on the status bar of the application's top window, if it has one.
void set_top_window_status_text(const std::string& text);

std::unique_ptr<Speaker> make_speaker(const SpeechVariant& v);

}  // namespace quilmo::shell
