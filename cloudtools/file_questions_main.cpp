// FileQuestions: questions about one document, answered through the OpenAI API.
#include "cloudtools/variants.h"
#include "shell/program.h"

int main(int argc, char** argv) {
    using namespace quilmo;
    return shell::run_program({cloudtools::file_questions_variant(), argc, argv},
                              cloudtools::open_file_questions);
}
