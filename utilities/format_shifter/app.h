#pragma once

namespace quilmo::formatshifter {

/// The whole program: the application object, the window, the event loop.
int run_format_shifter(int argc, char** argv);

}  // namespace quilmo::formatshifter
