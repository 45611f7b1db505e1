// QuilmoMusicRecognition: names the song the computer is playing.
#include "cloudtools/quilmo_music_recognition/recognition_frame.h"
#include "shell/program.h"
#include "shell/prompts.h"
#include "shell/speech.h"
#include "shell/wx_scheduler.h"

int main(int argc, char** argv) {
    using namespace quilmo;
    using namespace quilmo::cloudtools::music;
    return shell::run_program(
        {music_recognition_variant(), argc, argv}, [](shell::ProgramStart&) -> wxWindow* {
            // Speech that cannot be spoken is shown in an information box instead.
            static std::unique_ptr<shell::Speaker> speaker;
            // Null until the frame exists; the callback below reads it when the message is shown,
            // not when the speaker is made.
            static RecognitionFrame* window = nullptr;
            // Made before the frame, which keeps a reference to it; being static, it outlives this
            // function's return.
            speaker = std::make_unique<shell::Speaker>(
                music_recognition_variant().speech, &shell::ui_scheduler(),
                [](const std::string& text) {
                    // Posted rather than shown at once, with the text copied, since the reference
                    // may be gone by the time the box opens.
                    shell::ui_scheduler().post([text] {
                        shell::prompts().message(window, shell::MessageKind::Information, text,
                                                 TITLE, {});
                    });
                });
            // No delete is needed: wxWidgets destroys a top-level window after it is closed.
            window = new RecognitionFrame(*speaker, shell::ui_scheduler(), find_curl());
            window->Show();
            return window;
        });
}
