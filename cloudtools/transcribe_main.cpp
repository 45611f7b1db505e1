// Transcribe: a local audio file to a transcript through AssemblyAI.
#include "cloudtools/variants.h"
#include "shell/program.h"

int main(int argc, char** argv) {
    using namespace quilmo;
    // The command line is not read: the file comes from the settings' last_file.
    return shell::run_program({cloudtools::transcribe_variant(), argc, argv},
                              cloudtools::open_transcribe);
}
