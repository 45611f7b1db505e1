/*
 * Joins a Speaker to the wx user interface. The top window is looked up at each message, so the
 * Speaker can be made before that window exists.
 */
#include "shell/speech_ui.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/statusbr.h>

#include "shell/wx_scheduler.h"

namespace quilmo::shell {

void set_top_window_status_text(const std::string& text) {
    if (!wxTheApp) return;
    auto* frame = dynamic_cast<wxFrame*>(wxTheApp->GetTopWindow());
    if (frame && frame->GetStatusBar()) frame->SetStatusText(wxString::FromUTF8(text));
}

std::unique_ptr<Speaker> make_speaker(const SpeechVariant& v) {
    return std::make_unique<Speaker>(v, &ui_scheduler(), set_top_window_status_text);
}

}  // namespace quilmo::shell
