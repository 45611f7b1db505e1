// The screen-reader guard report: one block per guard check appended to the
// record's report file in the data folder, whatever the diagnostics settings.
// A record without a report file writes none.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "shell/jaws_guard.h"
#include "shell/variant.h"

namespace quilmo::shell {

/// The block for one check, starting with its blank separator line. `details` is
/// null, an object ("- key=value" lines) or a list ("- item" lines).
std::string format_jaws_guard_report(const ShellVariant& v, std::string_view context,
                                     std::string_view reason,
                                     const nlohmann::ordered_json& details);

/// Appends one block to the guard report in the active data folder; a failure is
/// logged, never thrown.
void write_jaws_guard_report(const ShellVariant& v, std::string_view context,
                             std::string_view reason = {});
void write_jaws_guard_report(const ShellVariant& v, std::string_view context,
                             std::string_view reason, const nlohmann::ordered_json& details);

/// The start's guard check, with its begin, blocked or passed blocks in the report.
GuardVerdict check_startup_guard(const ShellVariant& v);

}  // namespace quilmo::shell
