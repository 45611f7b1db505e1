/*
 * Holds the checks a caller runs on the values of a cut dialog: first validate_item_values() for
 * errors, then duplicate_question() for clashes with stored cuts. Both give a message to show, or
 * an empty string.
 */
#include "cuts/cut_editing.h"

#include "base/text.h"

namespace quilmo::cuts {

// Expects trimmed values, since a name of one space would pass the empty test.
std::string validate_item_values(const CutValues& values) {
    if (values.name.empty()) return "Enter a name.";
    if (values.target.empty()) return "Enter a target.";
    // A target is also a line of the scripts' QuilmoPaths.ini.
    if (has_line_break_or_nul(values.target)) return TARGET_LINE_BREAK;
    if (values.kind == KIND_WEB && !is_uri_target(values.target))
        return "Enter a web address or application link such as https:// or codex://.";
    return "";
}

// A web target must not go through clean_typed_path(), which would fold the double slash after the
// scheme into one. Paths do, so "~/Docs/" and "~/docs" get the same key.
std::string normalized_target_key(const std::string& target, const std::string& kind) {
    return base::casefold(kind == KIND_WEB ? base::trim(target) : clean_typed_path(target));
}

std::string duplicate_question(const std::vector<CutItem>& items, const CutValues& values,
                               const std::string& except_id) {
    const std::string name_key = base::casefold(values.name);
    const std::string target_key = normalized_target_key(values.target, values.kind);
    for (const CutItem& item : items) {
        // An edited cut must not clash with itself. An empty except_id skips nothing.
        if (!except_id.empty() && item.id == except_id) continue;
        // The name is tested before the target within each item, so the earliest clashing item
        // decides the message.
        if (base::casefold(item.name) == name_key)
            return "A QuilmoCut with this name already exists.";
        if (normalized_target_key(item.target, item.kind) == target_key)
            return "A QuilmoCut for this target already exists.";
    }
    return "";
}

}  // namespace quilmo::cuts
