// The rules of editing a cut: the values' validation and the duplicate keys.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cuts/cut_item.h"

namespace quilmo::cuts {

/// The values a cut dialog returns.
struct CutValues {
    std::string name, target, kind, category;
};

inline constexpr const char* TARGET_LINE_BREAK = "Enter a target without line breaks.";

/// The message of the first failing test, or empty when the values may be saved.
std::string validate_item_values(const CutValues& values);
/// A target's duplicate key: a web target trimmed, a path cleaned; case-folded.
std::string normalized_target_key(const std::string& target, const std::string& kind);
/// The question for the first stored cut (other than `except_id`) whose name or
/// target matches, or empty when none does.
std::string duplicate_question(const std::vector<CutItem>& items, const CutValues& values,
                               const std::string& except_id = "");

}  // namespace quilmo::cuts
