// The main window's navigation commands: List Headings and List Links, Go To Page,
// Word Count, Read with Speech Dispatcher Voice and Print, put into its handler map.
#pragma once

namespace quilmo::word {

class QuilmoWordFrame;

/// Replaces the handlers these commands had in the window; the voice reading lives
/// with the handlers and stops when the window goes.
void install_navigation_commands(QuilmoWordFrame& frame);

}  // namespace quilmo::word
