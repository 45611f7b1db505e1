// SpeechToEnglish: the speech of a local audio file to English text through AssemblyAI.
#include "cloudtools/variants.h"
#include "shell/program.h"

int main(int argc, char** argv) {
    using namespace quilmo;
    return shell::run_program({cloudtools::speech_to_english_variant(), argc, argv},
                              cloudtools::open_speech_to_english);
}
