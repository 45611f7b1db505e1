// QuilmoMediaCentre: radio, podcasts, playlists, sound control and CD import for
// screen-reader users, with its own player window.
#include "mediacentre/engine/media_variant.h"
#include "mediacentre/mainwindow/audio_tasks.h"
#include "mediacentre/mainwindow/main_frame.h"
#include "mediacentre/mainwindow/media_centre_app.h"
#include "shell/program.h"

int main(int argc, char** argv) {
    using namespace quilmo;
    media::set_main_window_tasks_factory(media::make_audio_tasks);
    return shell::run_program({media::media_centre_variant(), argc, argv, media::start_hooks()},
                              media::open_main_window);
}
