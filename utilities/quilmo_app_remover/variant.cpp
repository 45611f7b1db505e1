#include "utilities/quilmo_app_remover/variant.h"

#include "utilities/quilmo_app_remover/installed_apps.h"

namespace quilmo::app_remover {

namespace {

shell::ShellVariant make_variant() {
    // Brought to the front once after the window shows (force_to_front), so no
    // activation is scheduled.
    return shell::file_utility_variant(
        PROGRAM_TITLE, {"QuilmoStart Menu", LOG_FOLDER, LOG_FOLDER_VARIABLE, LOG_FILE_NAME});
}

}  // namespace

const shell::ShellVariant& app_remover_variant() {
    static const shell::ShellVariant variant = make_variant();
    return variant;
}

}  // namespace quilmo::app_remover
