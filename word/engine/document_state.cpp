/*
 * Builds a tab's title from the record's current fields on every call, so a shown title must be
 * refreshed after they change.
 */
#include "word/engine/document_state.h"

#include "word/engine/text_utilities.h"

namespace quilmo::word {

std::string DocumentState::title() const {
    if (loading && !suggested_filename.empty()) return "Opening " + suggested_filename;
    std::string name = path && !path->empty() ? path->filename().string() : suggested_filename;
    if (name.empty()) name = UNTITLED_NAME;
    return dirty ? name + " *" : name;
}

}  // namespace quilmo::word
