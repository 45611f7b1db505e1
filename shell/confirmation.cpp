/*
 * Puts a Yes/No question through prompts() and returns true for Answer::Yes alone; the variant
 * supplies the title when none is given and picks the default answer.
 */
#include "shell/confirmation.h"

#include "shell/prompts.h"

namespace quilmo::shell {

bool confirm_destructive_action(const std::string& message, const std::string& title,
                                wxWindow* parent, const ConfirmationVariant& v) {
    Question question;
    question.message = message;
    question.title = title.empty() ? v.default_title : title;
    question.default_answer = v.yes_is_default ? Answer::Yes : Answer::No;
    return prompts().ask(parent, question) == Answer::Yes;
}

}  // namespace quilmo::shell
