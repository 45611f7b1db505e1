// The main window's AI text tools: Improve Reading Order, the original file rendered
// as accessible text (also offered after a failed open), Translate Text, ChatGPT Text
// Tools with their result dialogs, and Enhanced PDF detection. Each request runs as one
// of the window's background tasks; what comes back after the window closed is dropped.
#pragma once

namespace quilmo::word {

class QuilmoWordFrame;

/// Puts the four commands in the handler map and the offer after a failed open in
/// the window's hook.
void install_ai_commands(QuilmoWordFrame& frame);

}  // namespace quilmo::word
