// QuilmoTexts: snippets that expand from their abbreviations in any program.
#include "shell/program.h"
#include "texts/app.h"
#include "texts/variant.h"

int main(int argc, char** argv) {
    using namespace quilmo;
    return shell::run_program(
        {texts::quilmo_texts_variant(), argc, argv, texts::texts_program_hooks()},
        texts::open_main_window);
}
