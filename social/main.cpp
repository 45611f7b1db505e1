// QuilmoSocial: Mastodon and Bluesky accounts in one keyboard-first window.
#include "shell/program.h"
#include "social/timeline/social_app.h"
#include "social/variant.h"

int main(int argc, char** argv) {
    using namespace quilmo;
    return shell::run_program(
        {social::quilmo_social_variant(), argc, argv, social::start_hooks(argc, argv)},
        social::open_main_window);
}
