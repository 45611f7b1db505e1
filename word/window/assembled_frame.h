// QuilmoWord's main window as the program runs it: the window with its navigation,
// writing and AI commands put into its handler map. The main and the tests that hold
// the whole program make it here, so that both have the same set of commands.
#pragma once

#include "word/engine/word_start.h"
#include "word/window/quilmo_word_frame.h"

namespace quilmo::word {

/// A new main window with every unit's commands installed; not yet shown.
QuilmoWordFrame* make_assembled_frame(WordFrameServices services,
                                      const WordStartRequest& request = {});

}  // namespace quilmo::word
