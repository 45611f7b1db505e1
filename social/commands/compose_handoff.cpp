/*
 * Turns a handed-over file into text or a sentence for the user: an exception from the read never
 * leaves, it becomes the error.
 */
#include "social/commands/compose_handoff.h"

#include <exception>

#include "base/text.h"
#include "social/core/handoffs.h"

namespace quilmo::social {

HandoffText read_quilmoword_handoff_file(std::string_view path_text) {
    HandoffText result;
    try {
        result.text = read_compose_text_file(path_text);
    } catch (const std::exception& error) {
        result.error = std::string("Could not open the text from QuilmoWord. ") + error.what();
        return result;
    }
    // Blank text stays in `text`; `error` alone marks it unusable.
    if (base::python_strip(result.text).empty()) result.error = HANDOFF_TEXT_EMPTY;
    return result;
}

}  // namespace quilmo::social
