/*
 * Hands out one speaker for the whole process, made on the first call, unless a replacement has
 * been set. The made speaker carries a hook that copies its events into the compose log, together
 * with the window that had the focus.
 */
#include "social/ui/speaker.h"

#include <memory>

#include <wx/window.h>

#include "shell/speech_ui.h"
#include "social/core/diagnostic_log.h"
#include "social/variant.h"

namespace quilmo::social {

namespace {

// Not owned: whoever sets it must clear it before that speaker is destroyed.
shell::Speaker* replacement = nullptr;

}  // namespace

shell::Speaker& speaker() {
    if (replacement) return *replacement;
    static const std::unique_ptr<shell::Speaker> program_speaker = [] {
        auto made = shell::make_speaker(quilmo_social_variant().speech);
        made->set_event_hook(compose_trace_hook());
        return made;
    }();
    return *program_speaker;
}

void set_speaker_for_testing(shell::Speaker* speaker) { replacement = speaker; }

shell::Speaker::EventHook compose_trace_hook() {
    return [](std::string_view event, const shell::Speaker::Details& details) {
        // Asked on each event, so diagnostics can be switched on later without remaking the
        // speaker.
        if (!compose_diagnostics_enabled()) return;
        LogDetails line;
        wxWindow* focus = wxWindow::FindFocus();
        line.emplace_back(
            "focus_class",
            focus ? wxString(focus->GetClassInfo()->GetClassName()).utf8_string() : std::string());
        line.emplace_back("focus_name", focus ? focus->GetName().utf8_string() : std::string());
        for (const auto& [name, value] : details) line.emplace_back(name, value);
        compose_diagnostic_log(event, line);
    };
}

}  // namespace quilmo::social
