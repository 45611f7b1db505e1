// QuilmoWord: the word processor.
#include "shell/program.h"
#include "word/engine/word_start.h"
#include "word/window/assembled_frame.h"
#include "word/window/quilmo_word_frame.h"

int main(int argc, char** argv) {
    using namespace quilmo;
    return word::run_quilmo_word(
        argc, argv,
        [](shell::ProgramStart& start, const word::WordStartRequest& request) {
            word::WordFrameServices services;
            services.speaker = &start.speaker();
            return word::make_assembled_frame(services, request);
        },
        [](wxTopLevelWindow* window) -> wxWindow* {
            return static_cast<word::QuilmoWordFrame*>(window)->editor();
        });
}
