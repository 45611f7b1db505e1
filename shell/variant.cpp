#include "shell/variant.h"

#include <utility>

namespace quilmo::shell {

namespace {

// What every small utility shares: no Braille status, no status bar, and a help
// window of its own size that always adds the footer once and explains itself.
ShellVariant utility_variant(std::string title, int help_width, int help_height) {
    ShellVariant v;
    v.title = std::move(title);
    auto& h = v.context_help;
    h.width = help_width;
    h.height = help_height;
    h.keep_existing_footer = false;
    h.self_help = READ_ONLY_HELP_SELF_HELP;
    v.speech.braille = false;
    v.speech.status_bar_fallback = false;
    return v;
}

}  // namespace

ShellVariant file_utility_variant(std::string title, const UtilityFile& file) {
    ShellVariant v = utility_variant(std::move(title), 560, 420);
    auto& d = v.data_location;
    d.app_name = file.app_name;
    d.default_data_dir_windows = file.folder_windows;
    d.default_data_dir_env = file.folder_env;
    d.main_data_file = file.file_name;
    v.screen_reader_watch.missed_checks = 2;
    v.context_help.trim_start = true;
    v.speech.speak_empty_text = false;
    return v;
}

ShellVariant unguarded_utility_variant(std::string title) {
    ShellVariant v = utility_variant(std::move(title), 640, 420);
    v.guard.required_processes = {};
    v.foreground.activation_delays_ms = {};
    v.context_help.text_name = "Quilmo Help text";
    return v;
}

}  // namespace quilmo::shell
