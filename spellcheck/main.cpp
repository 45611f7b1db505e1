// QuilmoSpellCheck: spell-checks the clipboard text and pastes the corrected text
// back into the window that was in front.
#include "shell/program.h"
#include "spellcheck/app.h"
#include "spellcheck/variant.h"

int main(int argc, char** argv) {
    using namespace quilmo;
    return shell::run_program(
        {spellcheck::spellcheck_variant(), argc, argv, spellcheck::start_hooks()},
        spellcheck::open_review_window);
}
