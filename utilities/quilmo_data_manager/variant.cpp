#include "utilities/quilmo_data_manager/variant.h"

namespace quilmo::datamanager {

namespace {

shell::ShellVariant make_variant() {
    // It starts whether or not a screen reader runs, and several copies may run.
    shell::ShellVariant v = shell::unguarded_utility_variant(APP_TITLE);
    v.data_location.app_name = "DataManager";
    v.data_location.default_data_dir_windows = R"(C:\QuilmoData\DataManager)";
    // The help window keeps a smallest size and opens on Ctrl+Alt+Z alone.
    v.context_help.min_width = 480;
    v.context_help.min_height = 300;
    v.context_help.shift_allowed = false;
    // Spoken only, never interrupting.
    v.speech.allow_interrupt = false;
    return v;
}

}  // namespace

const shell::ShellVariant& data_manager_variant() {
    static const shell::ShellVariant variant = make_variant();
    return variant;
}

}  // namespace quilmo::datamanager
