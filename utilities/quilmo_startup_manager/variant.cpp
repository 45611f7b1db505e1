/*
 * Takes the shell's common file-utility settings, then overrides the activation delays and turns
 * off speech interruption.
 */
#include "utilities/quilmo_startup_manager/variant.h"

#include "utilities/quilmo_startup_manager/startup_entries.h"

namespace quilmo::startup_manager {

namespace {

shell::ShellVariant make_variant() {
    shell::ShellVariant v = shell::file_utility_variant(
        PROGRAM_TITLE,
        {"QuilmoStartupManager", DATA_FOLDER, DATA_FOLDER_VARIABLE, STORE_FILE_NAME});
    v.foreground.activation_delays_ms = {100, 350};
    v.speech.allow_interrupt = false;
    return v;
}

}  // namespace

const shell::ShellVariant& startup_manager_variant() {
    // Built on the first call, then shared; the reference stays valid until the program's static
    // objects are destroyed.
    static const shell::ShellVariant variant = make_variant();
    return variant;
}

}  // namespace quilmo::startup_manager
