/*
 * Drives the sound controls of the main window: device and application volumes, mutes, default
 * devices, the program's own output and loop-back recording. refresh_sound_control fills three
 * vectors and their list boxes in the same order, and the selected_ methods turn a list row back
 * into a vector entry. Handlers attached in bind act on that entry, report through status text,
 * speech or an error, and most then reread the state. A loop-back recording is started, looked at
 * once its check timer fires, and finalised when it is stopped or found to have ended.
 */
#include "mediacentre/mainwindow/sound_control_task.h"

#include <algorithm>
#include <filesystem>

#include <quilmo/platform/accessibility.h>
#include <quilmo/platform/paths.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/slider.h>
#include <nlohmann/json.hpp>

#include "mediacentre/engine/core_audio.h"
#include "mediacentre/engine/ffmpeg_tools.h"
#include "mediacentre/engine/recording.h"
#include "mediacentre/engine/user_data.h"
#include "mediacentre/mainwindow/main_frame.h"
#include "mediacentre/mainwindow/schedule_rules.h"
#include "shell/diagnostics.h"
#include "shell/jaws_scripts.h"
#include "shell/list_rows.h"
#include "shell/scheduler.h"
#include "shell/speech.h"

namespace quilmo::media {

namespace fs = std::filesystem;

namespace {

// The delay between starting a loop-back recording and check_loopback_started looking at whether
// it is still alive and writing.
constexpr int LOOPBACK_START_CHECK_MS = 3000;

// In place, so a refresh is heard as the focused row, not as every row.
void fill(wxListBox* list, const std::vector<std::string>& rows, int focus) {
    // The device lists are filled with focus 0 even when there are no devices, so an empty list
    // has to be turned into "no focus" here as well as wxNOT_FOUND.
    shell::replace_items(
        list, rows,
        focus == wxNOT_FOUND || rows.empty() ? std::nullopt : std::optional<size_t>(focus));
}

// Takes a wide value because callers pass sums that may leave the range: 98 + 5 gives 103 and
// becomes 100, 3 - 5 gives -2 and becomes 0.
int clamp_percent(long long value) {
    return static_cast<int>(std::clamp<long long>(value, 0, 100));
}

}  // namespace

SoundControlTask::SoundControlTask(MainFrame& frame, shell::Scheduler& scheduler)
    : frame_(frame), scheduler_(scheduler) {
    // Attaching handlers dereferences the frame's sound controls, so the frame must have created
    // them before it constructs this task.
    bind();
}

SoundControlTask::~SoundControlTask() {
    // The timer's callback captures this object and reads the recording, so the timer goes first
    // and the recorder is ended after it.
    start_check_.reset();
    if (loopback_recording) stop_loopback_recording_process(loopback_recording.get());
}

// The handlers capture this object and are not unbound again, so the controls must send no events
// once the task is gone.
void SoundControlTask::bind() {
    MainFrame& f = frame_;
    auto on = [](wxWindow* w, auto&& fn) {
        w->Bind(wxEVT_BUTTON, [fn](wxCommandEvent&) { fn(); });
    };
    on(f.sound_default_playback_button, [this] { set_default(true, false); });
    on(f.sound_communications_playback_button, [this] { set_default(true, true); });
    on(f.sound_default_recording_button, [this] { set_default(false, false); });
    on(f.sound_communications_recording_button, [this] { set_default(false, true); });
    on(f.sound_mute_button, [this] { set_session_mute(true); });
    on(f.sound_unmute_button, [this] { set_session_mute(false); });
    on(f.sound_recording_mute_button, [this] { set_recording_mute(true); });
    on(f.sound_recording_unmute_button, [this] { set_recording_mute(false); });
    on(f.sound_media_output_apply_button, [this] { apply_media_output(); });
    on(f.sound_start_loopback_button, [this] { start_loopback_recording(); });
    on(f.sound_pause_loopback_button, [this] { toggle_loopback_pause(); });
    on(f.sound_stop_loopback_button, [this] { stop_loopback_recording(true); });
    on(f.sound_refresh_button, [this] { refresh_sound_control(true); });
    // The button pointer is captured by value, since the loop variable ends with each pass; the
    // script name is read from the button when it is pressed.
    for (JawsSoundButton* button : f.jaws_sound_buttons)
        on(button, [this, button] { run_jaws_sound(button->jaws_script_name); });
    f.sound_playback_list->Bind(wxEVT_LISTBOX,
                                [this](wxCommandEvent&) { update_loopback_buttons(); });
    f.sound_session_list->Bind(wxEVT_LISTBOX,
                               [this](wxCommandEvent&) { update_session_controls(); });
    f.sound_recording_list->Bind(wxEVT_LISTBOX,
                                 [this](wxCommandEvent&) { update_recording_controls(); });
    f.sound_session_volume_slider->Bind(wxEVT_SLIDER,
                                        [this](wxCommandEvent&) { on_session_volume(); });
    f.sound_recording_volume_slider->Bind(wxEVT_SLIDER,
                                          [this](wxCommandEvent&) { on_recording_level(); });
    // Returning without Skip keeps the key from the list box, so Ctrl+Up changes the volume by 5
    // without also moving the selection. Keys not handled here are skipped on so that normal list
    // navigation still works.
    f.sound_session_list->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
        if (e.GetKeyCode() == WXK_SPACE) return toggle_session_mute();
        if (e.ControlDown() && e.GetKeyCode() == WXK_UP) return adjust_session_volume(5);
        if (e.ControlDown() && e.GetKeyCode() == WXK_DOWN) return adjust_session_volume(-5);
        e.Skip();
    });
    // Plain Up and Down move by exactly 1, Home means full volume and End means silence.
    // Combinations with Ctrl and the remaining keys go on to the slider itself, whose own changes
    // come back through wxEVT_SLIDER.
    f.sound_session_volume_slider->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
        if (e.ControlDown()) return e.Skip();
        switch (e.GetKeyCode()) {
            case WXK_UP:
                return adjust_session_volume(1);
            case WXK_DOWN:
                return adjust_session_volume(-1);
            case WXK_HOME:
                return set_session_volume_to(100);
            case WXK_END:
                return set_session_volume_to(0);
            default:
                e.Skip();
        }
    });
    f.sound_recording_list->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
        if (e.GetKeyCode() == WXK_SPACE) return toggle_recording_mute();
        if (e.ControlDown() && e.GetKeyCode() == WXK_UP) return adjust_recording_level(5);
        if (e.ControlDown() && e.GetKeyCode() == WXK_DOWN) return adjust_recording_level(-5);
        e.Skip();
    });
    f.sound_recording_volume_slider->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
        if (!e.ControlDown() && e.GetKeyCode() == WXK_UP) return adjust_recording_level(1);
        if (!e.ControlDown() && e.GetKeyCode() == WXK_DOWN) return adjust_recording_level(-1);
        e.Skip();
    });
}

// A list row is used directly as a vector index, which holds only while refresh_sound_control
// fills both in the same order. With no selection the index is -1 and the result is null. The
// pointer leads into the vector and is invalid after the next refresh.
const AudioOutputDevice* SoundControlTask::selected_playback() const {
    const int at = frame_.sound_playback_list->GetSelection();
    return at >= 0 && at < static_cast<int>(sound_playback_devices.size())
               ? &sound_playback_devices[static_cast<std::size_t>(at)]
               : nullptr;
}

const AudioOutputDevice* SoundControlTask::selected_recording() const {
    const int at = frame_.sound_recording_list->GetSelection();
    return at >= 0 && at < static_cast<int>(sound_recording_devices.size())
               ? &sound_recording_devices[static_cast<std::size_t>(at)]
               : nullptr;
}

const AudioSessionInfo* SoundControlTask::selected_session() const {
    const int at = frame_.sound_session_list->GetSelection();
    return at >= 0 && at < static_cast<int>(sound_sessions.size())
               ? &sound_sessions[static_cast<std::size_t>(at)]
               : nullptr;
}

void SoundControlTask::refresh_sound_control(bool speak) {
    MainFrame& f = frame_;
    const AudioSessionInfo* before = selected_session();
    // The id is copied because the selected entry lives in sound_sessions, which is replaced a few
    // lines below.
    const std::string kept = before ? before->instance_id : "";
    sound_playback_devices = list_audio_output_devices();
    sound_recording_devices = list_audio_input_devices();
    sound_sessions = list_audio_sessions();
    std::vector<std::string> rows;
    for (const auto& d : sound_playback_devices) rows.push_back("Output, " + d.display_name());
    fill(f.sound_playback_list, rows, 0);
    // The choice has one row more than the device list: row 0 is the Windows default and device i
    // sits at row i + 1. apply_media_output undoes this shift.
    std::vector<std::string> choice_rows = {"Windows default"};
    choice_rows.insert(choice_rows.end(), rows.begin(), rows.end());
    rows.clear();
    for (const auto& d : sound_recording_devices)
        rows.push_back("Recording input, " + d.display_name());
    fill(f.sound_recording_list, rows, 0);
    rows.clear();
    // When the session selected before has ended, the first row is focused; without any sessions
    // there is nothing to focus.
    int session_at = sound_sessions.empty() ? wxNOT_FOUND : 0;
    for (std::size_t i = 0; i < sound_sessions.size(); ++i) {
        rows.push_back(sound_sessions[i].display_name());
        // Sessions are matched by instance id and not by row, since applications starting or
        // ending can move the rows between two refreshes.
        if (!kept.empty() && sound_sessions[i].instance_id == kept)
            session_at = static_cast<int>(i);
    }
    fill(f.sound_session_list, rows, session_at);
    f.sound_media_output_choice->Clear();
    for (const auto& row : choice_rows)
        f.sound_media_output_choice->Append(wxString::FromUTF8(row));
    const std::string own = f.user_data.value("audio_output_device_id", "");
    // Row 0 stands both for an empty stored id and for a stored device that is no longer listed.
    // The setting itself is left as it is, so a device that returns is shown again at the next
    // refresh.
    int own_at = 0;
    for (std::size_t i = 0; i < sound_playback_devices.size(); ++i)
        if (!own.empty() && sound_playback_devices[i].device_id == own)
            own_at = static_cast<int>(i) + 1;
    f.sound_media_output_choice->SetSelection(own_at);
    // These read the new vectors and the new selection, so they must come after the lists have
    // been filled.
    update_loopback_buttons();
    update_recording_controls();
    update_session_controls();
    f.SetStatusText(wxString::FromUTF8(
        std::to_string(sound_playback_devices.size()) + " output devices, " +
        std::to_string(sound_recording_devices.size()) + " recording input devices, " +
        std::to_string(sound_sessions.size()) + " application output volumes."));
    if (speak) f.speaker.say("Sound Control refreshed.");
}

void SoundControlTask::set_default(bool playback, bool communications) {
    const AudioOutputDevice* device = playback ? selected_playback() : selected_recording();
    // Builds the wording for all four cases, for example "communications recording input" when
    // playback is false and communications is true.
    const std::string label = std::string(communications ? "communications " : "") +
                              (playback ? "output" : "recording input");
    if (!device) {
        frame_.speaker.say("No device selected.");
        return;
    }
    // A copy, so that the id and the name in the messages do not depend on a vector which
    // refresh_sound_control replaces.
    const AudioOutputDevice chosen = *device;
    try {
        set_default_audio_device(chosen.device_id, communications);
    } catch (const std::exception& error) {
        frame_.show_error("Could not set default " + label + ". " + error.what());
        return;
    }
    const std::string message = chosen.name + " set as default " + label + ".";
    frame_.SetStatusText(wxString::FromUTF8(message));
    frame_.speaker.say(message);
    // The refresh is silent because the result has just been spoken.
    refresh_sound_control(false);
}

void SoundControlTask::update_session_controls() {
    MainFrame& f = frame_;
    const AudioSessionInfo* session = selected_session();
    // Without a session the slider is disabled and keeps its last position, and both mute buttons
    // are off. With one, exactly one of the two buttons is enabled.
    f.sound_session_volume_slider->Enable(session != nullptr);
    if (session) f.sound_session_volume_slider->SetValue(clamp_percent(session->volume));
    f.sound_mute_button->Enable(session && !session->muted);
    f.sound_unmute_button->Enable(session && session->muted);
}

// The slider holds the wanted value: keyboard steps set it first and then come here, just as
// dragging does. The closing refresh rereads the sessions, which adjust_session_volume needs
// because it counts from the volume stored in the vector.
void SoundControlTask::on_session_volume() {
    const AudioSessionInfo* session = selected_session();
    if (!session) return;
    const AudioSessionInfo chosen = *session;
    const int value = frame_.sound_session_volume_slider->GetValue();
    try {
        set_audio_session_volume(chosen.instance_id, value);
    } catch (const std::exception& error) {
        frame_.show_error(std::string("Could not change application volume. ") + error.what());
        return;
    }
    frame_.SetStatusText(
        wxString::FromUTF8(chosen.name + " volume " + std::to_string(value) + " percent."));
    refresh_sound_control(false);
}

void SoundControlTask::adjust_session_volume(int amount) {
    const AudioSessionInfo* session = selected_session();
    if (!session) return;
    set_session_volume_to(static_cast<int>(session->volume) + amount);
}

void SoundControlTask::set_session_volume_to(int value) {
    // Setting a wxSlider from code sends no slider event, so the new value has to be applied by
    // the explicit call that follows. The clamp lets callers pass 102 or -3.
    frame_.sound_session_volume_slider->SetValue(clamp_percent(value));
    on_session_volume();
}

void SoundControlTask::set_session_mute(bool muted) {
    const AudioSessionInfo* session = selected_session();
    if (!session) return;
    const AudioSessionInfo chosen = *session;
    try {
        set_audio_session_mute(chosen.instance_id, muted);
    } catch (const std::exception& error) {
        frame_.show_error(std::string("Could not change application mute. ") + error.what());
        return;
    }
    frame_.SetStatusText(wxString::FromUTF8(chosen.name + (muted ? " muted." : " unmuted.")));
    frame_.speaker.say(muted ? "Muted." : "Unmuted.");
    refresh_sound_control(false);
}

void SoundControlTask::toggle_session_mute() {
    if (const AudioSessionInfo* session = selected_session()) set_session_mute(!session->muted);
}

// Level and mute are read from the device on each call, not kept in the vector, so callers need no
// full refresh after a change.
void SoundControlTask::update_recording_controls() {
    MainFrame& f = frame_;
    const AudioOutputDevice* input = selected_recording();
    bool enabled = input != nullptr;
    bool muted = false;
    if (input) {
        try {
            const auto [level, is_muted] = get_audio_endpoint_volume(input->device_id);
            f.sound_recording_volume_slider->SetValue(clamp_percent(level));
            muted = is_muted;
        } catch (const std::exception& error) {
            shell::write_diagnostic(std::string("Recording input level unreadable: ") +
                                    error.what());
            // An input whose level cannot be read has its slider and both mute buttons disabled.
            // The reason goes to the diagnostics and not to an error box, because this runs on
            // every selection change and refresh.
            enabled = false;
        }
    }
    f.sound_recording_volume_slider->Enable(enabled);
    f.sound_recording_mute_button->Enable(enabled && !muted);
    f.sound_recording_unmute_button->Enable(enabled && muted);
}

void SoundControlTask::on_recording_level() {
    const AudioOutputDevice* input = selected_recording();
    if (!input) return;
    const int value = frame_.sound_recording_volume_slider->GetValue();
    try {
        set_audio_endpoint_volume(input->device_id, value);
    } catch (const std::exception& error) {
        frame_.show_error(std::string("Could not change recording level. ") + error.what());
        return;
    }
    frame_.SetStatusText(wxString::FromUTF8(input->name + " recording input level " +
                                            std::to_string(value) + " percent."));
}

// Steps from the level the device reports now, not from the slider, which may be out of date if
// another program changed it. The last call then shows the level the device actually took.
void SoundControlTask::adjust_recording_level(int amount) {
    const AudioOutputDevice* input = selected_recording();
    if (!input) return;
    long long level = 0;
    try {
        level = get_audio_endpoint_volume(input->device_id).first;
    } catch (const std::exception& error) {
        frame_.show_error(std::string("Could not read recording level. ") + error.what());
        return;
    }
    frame_.sound_recording_volume_slider->SetValue(clamp_percent(level + amount));
    on_recording_level();
    update_recording_controls();
}

void SoundControlTask::set_recording_mute(bool muted) {
    const AudioOutputDevice* input = selected_recording();
    if (!input) return;
    try {
        set_audio_endpoint_mute(input->device_id, muted);
    } catch (const std::exception& error) {
        frame_.show_error(std::string("Could not change recording mute. ") + error.what());
        return;
    }
    frame_.SetStatusText(wxString::FromUTF8(
        input->name + (muted ? " recording input muted." : " recording input unmuted.")));
    frame_.speaker.say(muted ? "Recording input muted." : "Recording input unmuted.");
    update_recording_controls();
}

void SoundControlTask::toggle_recording_mute() {
    const AudioOutputDevice* input = selected_recording();
    if (!input) return;
    bool muted = false;
    try {
        muted = get_audio_endpoint_volume(input->device_id).second;
    } catch (const std::exception&) {
        // A state that cannot be read counts as not muted, so the toggle asks for mute; if that
        // fails too, set_recording_mute reports the error.
        muted = false;
    }
    set_recording_mute(!muted);
}

void SoundControlTask::apply_media_output() {
    MainFrame& f = frame_;
    const int at = f.sound_media_output_choice->GetSelection();
    // Row 0, or no selection at all, leaves the id empty, and the empty id is what the settings
    // store for the Windows default.
    std::string id, name = "Windows default";
    if (at > 0) {
        if (at > static_cast<int>(sound_playback_devices.size())) {
            f.speaker.say("No output device selected.");
            return;
        }
        // Takes off the extra first row of the choice: row 1 is device 0.
        id = sound_playback_devices[static_cast<std::size_t>(at - 1)].device_id;
        name = sound_playback_devices[static_cast<std::size_t>(at - 1)].name;
    }
    // The choice is saved before the player is switched, so the setting is already stored when the
    // player changes device.
    f.user_data["audio_output_device_id"] = id;
    f.user_data["audio_output_device_name"] = name;
    f.save_settings();
    f.tasks->switch_player_output_device(id);
    const std::string message = "Quilmo Media Centre output set to " + name + ".";
    f.SetStatusText(wxString::FromUTF8(message));
    f.speaker.say(message);
}

void SoundControlTask::run_jaws_sound(const std::string& script) {
    try {
        shell::run_jaws_script(script);
    } catch (const std::exception& error) {
        frame_.show_error(std::string("Could not run the JAWS sound command. ") + error.what());
        return;
    }
    // The text claims only that the command was sent, since no result comes back from the script
    // here.
    frame_.SetStatusText("JAWS sound command sent.");
}

// A recording object can outlive its recorder: poll returns a value once it has ended. A pointer
// that is set therefore does not mean that recording is going on.
bool SoundControlTask::loopback_running() const {
    return loopback_recording && !loopback_recording->poll().has_value();
}

void SoundControlTask::update_loopback_buttons() {
    MainFrame& f = frame_;
    const bool running = loopback_running();
    // Start depends on the selected output alone and stays enabled during a recording;
    // start_loopback_recording refuses a second one by speech. That also lets it take the focus
    // right after starting.
    f.sound_start_loopback_button->Enable(selected_playback() != nullptr);
    f.sound_pause_loopback_button->Enable(running);
    f.sound_stop_loopback_button->Enable(running);
    // Testing running first keeps is_paused from being called on a null recording.
    const char* pause_label = running && loopback_recording->is_paused()
                                  ? "Resume loop-back recording"
                                  : "Pause loop-back recording";
    f.sound_pause_loopback_button->SetLabel(pause_label);
    // The accessible name is changed together with the label, or a screen reader could go on
    // announcing the old action.
    platform::set_accessible_name(f.sound_pause_loopback_button, pause_label);
}

void SoundControlTask::start_loopback_recording() {
    MainFrame& f = frame_;
    if (loopback_running()) {
        f.speaker.say("Loop-back recording is already running.");
        return;
    }
    const AudioOutputDevice* device = selected_playback();
    if (!device) {
        f.speaker.say("No output device selected.");
        return;
    }
    const AudioOutputDevice chosen = *device;
    const fs::path folder = existing_recording_folder(f.user_data.value(
        "recording_folder", platform::known_folder(platform::KnownFolder::Music).string()));
    std::string profile = f.user_data.value("recording_format", "MP3 128K");
    // A stored format that is not in the list falls back to the default, because the profile
    // decides both the file's extension and how the recorder is started.
    if (std::find(RECORDING_FORMATS.begin(), RECORDING_FORMATS.end(), profile) ==
        RECORDING_FORMATS.end())
        profile = "MP3 128K";
    try {
        // At 18:05:30 on 7 March 2025 the name begins "Loop-back recording 2025-03-07 18-05-30",
        // followed by the extension of the profile.
        const fs::path path =
            next_available_path(folder, "Loop-back recording " + recording_time_text(local_now()) +
                                            recording_extension(profile));
        // The namespace is spelled out because the member function of the same name would
        // otherwise hide the free function.
        loopback_recording = media::start_loopback_recording(chosen, path, profile);
        loopback_recording_path = path.string();
        loopback_recording_profile = profile;
    } catch (const std::exception& error) {
        // Recording, path and profile are cleared together, so a failed start leaves nothing
        // behind that a later stop could take for a recording to finalise.
        loopback_recording.reset();
        loopback_recording_path.reset();
        loopback_recording_profile.reset();
        update_loopback_buttons();
        f.show_error(std::string("Could not start loop-back recording. ") + error.what());
        return;
    }
    f.SetStatusText(wxString::FromUTF8("Loop-back recording started from " + chosen.name +
                                       ". Saving to " + *loopback_recording_path + "."));
    f.speaker.say("Loop-back recording started from " + chosen.name + ".");
    update_loopback_buttons();
    f.sound_start_loopback_button->SetFocus();
    // The timer is made at the first start and reused afterwards. If the scheduler supplies none,
    // the recording runs without the delayed check.
    if (!start_check_) start_check_ = scheduler_.make_timer([this] { check_loopback_started(); });
    if (start_check_) start_check_->start(shell::Milliseconds(LOOPBACK_START_CHECK_MS));
}

void SoundControlTask::check_loopback_started() {
    // The recording may have been stopped by the user before the timer fired, and then there is
    // nothing to check.
    if (!loopback_recording || !loopback_recording_path) return;
    if (loopback_recording->poll().has_value()) {
        // Fetched before the reset below destroys the recording it is asked from.
        const auto error = loopback_recording->error();
        stop_loopback_recording_process(loopback_recording.get());
        loopback_recording.reset();
        // What it wrote stays playable even though the recording is lost.
        if (loopback_recording_profile)
            finalize_recording_files({*loopback_recording_path}, *loopback_recording_profile);
        update_loopback_buttons();
        frame_.show_error(
            "Loop-back recording stopped unexpectedly. " +
            (error && !error->empty() ? *error : "No further details were available."));
        return;
    }
    // The error_code form keeps a missing file from throwing inside a timer callback. A missing or
    // empty file is not a failure here: the recorder is still running, so only the status text
    // says that audio is awaited.
    std::error_code ec;
    const auto size = fs::file_size(*loopback_recording_path, ec);
    if (ec || size == 0) frame_.SetStatusText("Waiting for loop-back recording audio.");
}

void SoundControlTask::toggle_loopback_pause() {
    MainFrame& f = frame_;
    if (!loopback_running()) {
        f.speaker.say("No loop-back recording is running.");
        update_loopback_buttons();
        return;
    }
    // The state before the change decides both the action and the message, so it is read once and
    // kept.
    const bool paused = loopback_recording->is_paused();
    if (paused)
        loopback_recording->resume();
    else
        loopback_recording->pause();
    const char* message = paused ? "Loop-back recording resumed." : "Loop-back recording paused.";
    f.SetStatusText(message);
    f.speaker.say(message);
    update_loopback_buttons();
    f.sound_pause_loopback_button->SetFocus();
}

void SoundControlTask::stop_loopback_recording(bool speak) {
    MainFrame& f = frame_;
    // Tests for the object and not for loopback_running, so a recording whose recorder has already
    // ended by itself still gets its file finalised.
    if (!loopback_recording) {
        if (speak) f.speaker.say("No loop-back recording is running.");
        update_loopback_buttons();
        return;
    }
    // The recorder is ended and released before finalising, so the file is no longer being written
    // when it is worked on.
    stop_loopback_recording_process(loopback_recording.get());
    loopback_recording.reset();
    if (loopback_recording_path && loopback_recording_profile)
        finalize_recording_files({*loopback_recording_path}, *loopback_recording_profile);
    // Copied because the member is cleared before the status text names the saved file.
    const auto path = loopback_recording_path;
    loopback_recording_path.reset();
    loopback_recording_profile.reset();
    update_loopback_buttons();
    if (path) f.SetStatusText(wxString::FromUTF8("Loop-back recording saved to " + *path + "."));
    if (speak) {
        f.speaker.say("Loop-back recording stopped.");
        // The Stop button has just been disabled, so the focus moves to a control that can still
        // be used. A silent stop leaves the focus alone.
        f.sound_start_loopback_button->SetFocus();
    }
}

}  // namespace quilmo::media
