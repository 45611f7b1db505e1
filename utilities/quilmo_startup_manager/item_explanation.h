// The explanation of one start-up entry: its instruction, its lead-in and the
// fields sent, masked.
#pragma once

#include <string>

#include "utilities/quilmo_startup_manager/explanation/explanation.h"
#include "utilities/quilmo_startup_manager/startup_entries.h"

namespace quilmo::startup_manager {

ExplanationQuery startup_item_query(const StartupItem& item);
/// Blocks for up to the time limit; throws ExplanationError.
std::string explain_startup_item(const StartupItem& item);

}  // namespace quilmo::startup_manager
