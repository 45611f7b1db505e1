/*
 * Builds two fixed ShellVariant values for tests to share. Each function constructs its record on
 * the first call and returns a const reference to that same object from then on, so tests cannot
 * alter it for one another. A test that needs a variation has to copy the record and change the
 * copy. Designated initializers must follow the order in which the fields are declared, so a new
 * field goes in at its declared place, not at the end.
 */
#include "shell/tests/test_records.h"

// Each record names only the fields it sets; the rest keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace quilmo::shell::testing {

// Sets no guard, context help, diagnostics or single-instance values, so tests using this record
// meet the defaults there. The speech switches are written out as false, and the pointer file lies
// outside the default data folder.
const ShellVariant& model_record() {
    static const ShellVariant v{
        .title = "Quilmo Spell Check",
        .foreground = {.activation_delays_ms = {100, 350}, .stay_on_top_pulse_ms = 75},
        .data_location = {.app_name = "QuilmoSpellCheck",
                          .default_data_dir_windows = R"(C:\QuilmoData\QuilmoSpellCheck)",
                          .pointer_file_windows =
                              R"(C:\QuilmoData\AppSettings\QuilmoSpellCheck_location.json)",
                          .pointer_key = "data_folder",
                          .standard_subfolders = {"Backups", "Cache", "Settings"}},
        .speech = {.braille = false,
                   .speak_empty_text = false,
                   .allow_interrupt = false,
                   .status_bar_fallback = false},
        .clipboard = {.persistent = true},
    };
    return v;
}

// The pointer file lies inside the default data folder here, unlike in the model. The guard's
// report watches six processes but only two of them are refused: jfw.exe, the two fsSynth programs
// and mpv.exe appear in the watched list alone. Speech and clipboard are left at their defaults.
const ShellVariant& media_record() {
    static const ShellVariant v{
        .title = "Quilmo Media Centre",
        .guard = {.refused_processes = {{"nvda.exe", "NVDA process detected"},
                                        {"narrator.exe", "Narrator process detected"}},
                  .report = {.file = "jaws_guard_diagnostics.txt",
                             .watched_processes = {"jfw.exe", "nvda.exe", "narrator.exe",
                                                   "fsSynth32.exe", "fsSynth64.exe", "mpv.exe"}}},
        .foreground = {.toolkit_steps = false},
        .context_help = {.height = 460,
                         .border = 8,
                         .close_label = "&Close",
                         .shift_allowed = false,
                         .keep_existing_footer = false,
                         .trim_start = true,
                         .empty_text = "No specific help is available for this control.",
                         .click_to_activate = true,
                         .word_wrap = true},
        .data_location = {.app_name = "MediaCentre",
                          .default_data_dir_windows = R"(C:\QuilmoData\MediaCentre)",
                          .pointer_file_windows = R"(C:\QuilmoData\MediaCentre\data_location.json)",
                          .pointer_key = "data_location",
                          .pointer_final_newline = true,
                          .resolve_stored_pointer = true,
                          .empty_typed_is_default = true,
                          .default_compare_resolves = false,
                          .existing_target = ExistingTargetPolicy::KeepUnlessOverwriting},
        .diagnostics = {.log_file = "media_centre_diagnostics.txt",
                        .share_log_file = "quilmo_social_share_diagnostics.txt",
                        .env_var = "QUILMO_MEDIA_CENTRE_DIAGNOSTICS",
                        .switches = {"--diagnostics", "--detailed-diagnostics"},
                        .settings_file = "settings.json",
                        .settings_key = "detailed_diagnostics"},
        .single_instance = {.lock_name = R"(Local\QuilmoMediaCentreSingleInstance)",
                            .message_name = "QuilmoMediaCentreSingleInstanceMessage",
                            .command_file = "single_instance_command.json"},
    };
    return v;
}

}  // namespace quilmo::shell::testing
