// QuilmoWord's start in the engine's host window, for the tests that drive the
// hand-off, the guard and the editor.
#include "shell/program.h"
#include "word/engine/engine_host_frame.h"
#include "word/engine/word_start.h"

int main(int argc, char** argv) {
    using namespace quilmo;
    return word::run_quilmo_word(
        argc, argv,
        [](shell::ProgramStart& start, const word::WordStartRequest& request) {
            return new word::EngineHostFrame(start.speaker(), request);
        },
        [](wxTopLevelWindow* window) -> wxWindow* {
            return static_cast<word::EngineHostFrame*>(window)->editor();
        });
}
