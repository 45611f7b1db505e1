// QuilmoWord: the word processor.
#include "shell/program.h"
#include "word/engine/word_start.h"
#include "word/window/frame_ai_tools.h"
#include "word/window/frame_navigation.h"
#include "word/window/frame_writing.h"
#include "word/window/quilmo_word_frame.h"

int main(int argc, char** argv) {
    using namespace quilmo;
    return word::run_quilmo_word(
        argc, argv,
        [](shell::ProgramStart& start, const word::WordStartRequest& request) {
            word::WordFrameServices services;
            services.speaker = &start.speaker();
            auto* frame = new word::QuilmoWordFrame(services, request);
            word::install_navigation_commands(*frame);
            word::install_writing_commands(*frame);
            word::install_ai_commands(*frame);
            return frame;
        },
        [](wxTopLevelWindow* window) -> wxWindow* {
            return static_cast<word::QuilmoWordFrame*>(window)->editor();
        });
}
