// jfw.exe: the stand-in screen reader. Without arguments it serves and reads the
// screen (unless QUILMO_SCREEN_READER_NO_READING is set); with --run-script NAME or
// --speak TEXT it sends one request to the running one.
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "screenreader/stand_in.h"

namespace sr = quilmo::screenreader;

namespace {

constexpr int EXIT_USAGE = 2;
// Lets a caller tell an instance that is already serving from other start failures, which give 1.
constexpr int EXIT_ALREADY_RUNNING = 3;

int usage() {
    std::cerr << "usage: jfw.exe [--silent]\n"
                 "       jfw.exe --run-script NAME\n"
                 "       jfw.exe --speak TEXT\n";
    return EXIT_USAGE;
}

// Turns the outcome of one request into an exit code: 0 when it was accepted, 1 when nobody
// answers or the request is refused.
int send(const sr::Request& request) {
    try {
        sr::send_request(sr::stand_in_paths_from_environment().socket, request);
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "jfw.exe: " << error.what() << "\n";
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool silent = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // argc == 3 means the option and its value have to be the whole command line: --silent
        // --speak Hello has argc 4 and ends in usage.
        if ((arg == "--run-script" || arg == "--speak") && i + 1 < argc && argc == 3)
            return send({arg == "--run-script" ? "script" : "speak", argv[i + 1], false});
        if (arg == "--silent") {
            silent = true;
        } else {
            return usage();
        }
    }
    const char* quiet = std::getenv("QUILMO_SCREEN_READER_SILENT");
    // The variable can only add silence; set but empty counts as not set.
    if (quiet && *quiet) silent = true;
    const char* no_reading = std::getenv("QUILMO_SCREEN_READER_NO_READING");
    sr::ServeOptions options{.speak_aloud = !silent, .read_screen = !(no_reading && *no_reading)};
    try {
        // Blocks until a stop signal ends the loop, so falling through to return 0 is the normal
        // shutdown.
        sr::serve(sr::stand_in_paths_from_environment(), options);
    } catch (const sr::StartError& error) {
        std::cerr << "jfw.exe: " << error.what() << "\n";
        return error.already_running() ? EXIT_ALREADY_RUNNING : 1;
    } catch (const std::exception& error) {
        std::cerr << "jfw.exe: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
