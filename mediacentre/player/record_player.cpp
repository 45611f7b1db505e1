// The player window's record buttons over the manual recording.
#include <wx/button.h>

#include "mediacentre/mainwindow/record_manual.h"
#include "mediacentre/player/player_frame.h"
#include "shell/prompts.h"
#include "shell/speech.h"

namespace quilmo::media {

// The recording object stays after its first use, so its existence alone does not mean that
// something is being recorded.
bool PlayerFrame::is_recording() const {
    return manual_recording && manual_recording->is_recording();
}

void PlayerFrame::on_record() {
    // The kind is judged by the source text, and a missing station is refused in the same way.
    // This test must come first, because start below reads the station.
    if (!station || station->source == "Audio File" || station->source == "Podcast") {
        speaker.say("Recording is only available for radio.");
        return;
    }
    // The object is built on the first recording and used again for later ones. Its callbacks hold
    // this frame's pointer, so they must not run after the frame is gone.
    if (!manual_recording) {
        ManualRecordingHost host;
        host.status = [this](const std::string& text) { main_frame.set_status_text(text); };
        host.speak = [this](const std::string& text) { speaker.say(text); };
        host.error = [this](const std::string& text) {
            main_frame.set_status_text(text);
            speaker.say(text);
            shell::show_error_box(nullptr, text, "Error");
        };
        host.enable_stop = [this](bool on) { stop_recording_button->Enable(on); };
        host.save = [this] { main_frame.save_settings(); };
        manual_recording =
            std::make_unique<ManualRecording>(main_frame.user_data(), scheduler_, std::move(host));
    }
    manual_recording->start(*station);
}

void PlayerFrame::on_toggle_recording() {
    if (is_recording())
        stop_recording(true);
    else
        on_record();
}

void PlayerFrame::on_stop_recording() { stop_recording(true); }

// on_stop passes false, so stopping playback without a recording says nothing. The button is
// tested for null before it is disabled.
void PlayerFrame::stop_recording(bool speak) {
    if (manual_recording) {
        manual_recording->stop_recording(speak);
        return;
    }
    if (speak) speaker.say("No recording is running.");
    if (stop_recording_button) stop_recording_button->Enable(false);
}

}  // namespace quilmo::media
