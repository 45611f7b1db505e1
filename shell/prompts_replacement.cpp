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

std::optional<SaveChoice> Prompts::choose_save_file_with_filter(wxWindow* parent,
                                                                const FileRequest& request) {
    auto path = choose_save_file(parent, request);
    if (!path) return std::nullopt;
    return SaveChoice{*path, 0};
}

// Replacements that do not answer text entry boxes are cancelled.
std::optional<std::string> Prompts::ask_text(wxWindow*, const std::string&, const std::string&,
                                             const std::string&) {
    return std::nullopt;
}

}  // namespace quilmo::shell
