/*
 * Tells why the screen-reader check fails, or nothing when the check allows the program or the
 * build switch skips it.
 */
#include "social/core/guard.h"

#include "shell/jaws_guard.h"
#include "social/variant.h"

namespace quilmo::social {

std::optional<std::string> screen_reader_guard_failure_reason() {
    if (TEMPORARILY_DISABLE_SCREEN_READER_GUARD) return std::nullopt;
    const auto verdict = shell::check_screen_reader_guard(quilmo_social_variant().guard);
    if (verdict.allowed) return std::nullopt;
    return verdict.reason;
}

}  // namespace quilmo::social
