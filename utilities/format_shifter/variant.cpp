#include "utilities/format_shifter/variant.h"

namespace quilmo::formatshifter {

namespace {

shell::ShellVariant make_variant() {
    // No guard: the program starts whether or not a screen reader runs. Speech
    // only: the window's status line shows every message.
    return shell::unguarded_utility_variant(APP_NAME);
}

}  // namespace

const shell::ShellVariant& format_shifter_variant() {
    static const shell::ShellVariant variant = make_variant();
    return variant;
}

}  // namespace quilmo::formatshifter
