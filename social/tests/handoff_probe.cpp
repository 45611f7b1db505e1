// Starts QuilmoMediaCentre on an address as QuilmoSocial's media command does:
// prints "started", or the failure, and ends.
#include <cstdio>
#include <exception>

#include "social/core/handoffs.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: social_handoff_probe <url> <title>\n", stderr);
        return 2;
    }
    try {
        quilmo::social::launch_media_centre_url(argv[1], argv[2]);
        std::puts("started");
        return 0;
    } catch (const std::exception& error) {
        std::printf("%s\n", error.what());
        return 1;
    }
}
