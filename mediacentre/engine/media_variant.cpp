/*
 * Fills one ShellVariant record with the media centre's own settings, group by group, and hands
 * out a single shared instance of it. Nothing here acts on the values, and fields left unset keep
 * whatever the shell's own type gives them.
 */
#include "mediacentre/engine/media_variant.h"

namespace quilmo::media {

namespace {

shell::ShellVariant make_variant() {
    shell::ShellVariant v;
    v.title = "Quilmo Media Centre";
    // The short names below are references into v, so each assignment lands in the record that is
    // returned; plain copies would lose them.
    auto& g = v.guard;
    g.refused_processes = {{"nvda.exe", "NVDA process detected"},
                           {"narrator.exe", "Narrator process detected"}};
    g.refused_message =
        "Quilmo has detected that no screen reader is running. This application has closed.";
    g.report.file = "jaws_guard_diagnostics.txt";
    g.report.watched_processes = {"jfw.exe",       "nvda.exe",      "narrator.exe",
                                  "fsSynth32.exe", "fsSynth64.exe", "mpv.exe"};
    // Callers take the toolkit's steps themselves.
    v.foreground.toolkit_steps = false;

    auto& h = v.context_help;
    h.height = 460;
    h.border = 8;
    h.close_label = "&Close";
    h.shift_allowed = false;
    h.keep_existing_footer = false;
    h.trim_start = true;
    h.empty_text = "No specific help is available for this control.";
    h.click_to_activate = true;
    h.word_wrap = true;

    auto& d = v.data_location;
    d.app_name = "MediaCentre";
    // The pointer file lies inside the default data folder, so a changed folder name has to be
    // changed in both raw strings.
    d.default_data_dir_windows = R"(C:\QuilmoData\MediaCentre)";
    d.pointer_file_windows = R"(C:\QuilmoData\MediaCentre\data_location.json)";
    d.pointer_key = "data_location";
    d.pointer_final_newline = true;
    d.resolve_stored_pointer = true;
    d.empty_typed_is_default = true;
    d.default_compare_resolves = false;
    d.existing_target = shell::ExistingTargetPolicy::KeepUnlessOverwriting;

    auto& l = v.diagnostics;
    l.log_file = "media_centre_diagnostics.txt";
    l.share_log_file = "quilmo_social_share_diagnostics.txt";
    l.env_var = "QUILMO_MEDIA_CENTRE_DIAGNOSTICS";
    l.switches = {"--diagnostics", "--detailed-diagnostics"};
    l.settings_file = "settings.json";
    l.settings_key = "detailed_diagnostics";

    auto& i = v.single_instance;
    i.lock_name = R"(Local\QuilmoMediaCentreSingleInstance)";
    i.message_name = "QuilmoMediaCentreSingleInstanceMessage";
    i.command_file = "single_instance_command.json";
    return v;
}

}  // namespace

const shell::ShellVariant& media_centre_variant() {
    // Built once, on the first call, even if several threads arrive together; it lives until the
    // program ends, so a caller may keep the reference.
    static const shell::ShellVariant v = make_variant();
    return v;
}

}  // namespace quilmo::media
