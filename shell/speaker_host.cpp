/*
 * Reaches a dialog's parent through dynamic_cast, so a dialog needs no knowledge of the main
 * window's class. A null parent, or one of another kind, fails the cast and the call does nothing.
 */
#include "shell/speaker_host.h"

#include <wx/frame.h>
#include <wx/statusbr.h>

#include "shell/speech.h"

namespace quilmo::shell {

Speaker* parent_speaker(wxWindow* parent) {
    auto* host = dynamic_cast<SpeakerHost*>(parent);
    return host ? host->host_speaker() : nullptr;
}

void say_through_parent(wxWindow* parent, const std::string& message) {
    if (auto* speaker = parent_speaker(parent)) speaker->say(message);
}

void set_parent_status_text(wxWindow* parent, const std::string& text) {
    auto* frame = dynamic_cast<wxFrame*>(parent);
    if (frame && frame->GetStatusBar()) frame->SetStatusText(wxString::FromUTF8(text));
}

}  // namespace quilmo::shell
