// Which prompts a test put in place. Apart from the toolkit's prompts (prompts.cpp)
// so that units without windows, and their tests, need no GUI library for it.
#include <utility>

#include "shell/prompts.h"

namespace quilmo::shell {

namespace {

Prompts*& replacement() {
    static Prompts* prompts = nullptr;
    return prompts;
}

}  // namespace

Prompts* prompts_replacement() { return replacement(); }

Prompts* set_prompts_for_testing(Prompts* p) { return std::exchange(replacement(), p); }

}  // namespace quilmo::shell
