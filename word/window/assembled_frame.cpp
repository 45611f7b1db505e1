/*
 * Builds the main window, moving the services into it, and runs the three command installers on it
 * before the caller gets the raw pointer.
 */
#include "word/window/assembled_frame.h"

#include "word/window/frame_ai_tools.h"
#include "word/window/frame_navigation.h"
#include "word/window/frame_writing.h"

namespace quilmo::word {

QuilmoWordFrame* make_assembled_frame(WordFrameServices services, const WordStartRequest& request) {
    auto* frame = new QuilmoWordFrame(std::move(services), request);
    install_navigation_commands(*frame);
    install_writing_commands(*frame);
    install_ai_commands(*frame);
    return frame;
}

}  // namespace quilmo::word
