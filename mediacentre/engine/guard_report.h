// The screen-reader guard report: one block per guard check appended to
// jaws_guard_diagnostics.txt in the data folder, whatever the diagnostics settings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace quilmo::media {

/// The processes the report lists.
const std::vector<std::string>& guard_report_watched_processes();

/// The block for one check, starting with its blank separator line. `details` is
/// null, an object ("- key=value" lines) or a list ("- item" lines).
std::string format_jaws_guard_report(std::string_view context, std::string_view reason,
                                     const nlohmann::ordered_json& details);

/// Appends one block to the guard report; a failure is logged, never thrown.
void write_jaws_guard_report(std::string_view context, std::string_view reason = {});
void write_jaws_guard_report(std::string_view context, std::string_view reason,
                             const nlohmann::ordered_json& details);

}  // namespace quilmo::media
