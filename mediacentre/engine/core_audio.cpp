/*
 * Lists audio devices and application sessions, and reads or changes volume, mute state and
 * default roles through the platform audio backend. CoreAudioDevices holds the backend and does
 * the work; the free functions at the end use a temporary one per call. Changes first look the id
 * up again, so a device or session that has gone gives a CoreAudioError with a clear message. Free
 * listing functions turn failures into an empty result, while the free setters let them reach the
 * caller.
 */
#include "mediacentre/engine/core_audio.h"

#include <quilmo/platform/audio.h>
#include <quilmo/platform/processes.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "base/text.h"
#include "mediacentre/engine/mpv_player.h"
#include "shell/audio_devices.h"
#include "shell/diagnostics.h"

namespace quilmo::media {
namespace {

using platform::AudioFlow;
using platform::AudioRole;

// Sort key for session names using Unicode case folding, which also covers letters outside ASCII;
// "ß" folds to "ss". Not meant for display.
std::string folded(const std::string& text) {
    std::string out;
    icu::UnicodeString::fromUTF8(text).foldCase().toUTF8String(out);
    return out;
}

// Any value other than E_CAPTURE counts as playback; role_from likewise falls back to the console
// role.
AudioFlow flow_from(int flow) { return flow == E_CAPTURE ? AudioFlow::Capture : AudioFlow::Render; }

AudioRole role_from(int role) {
    if (role == ROLE_COMMUNICATIONS) return AudioRole::Communications;
    return role == ROLE_MULTIMEDIA ? AudioRole::Multimedia : AudioRole::Console;
}

/// Runs a platform call, replacing its failure by the step's message.
template <class Call>
auto step(const char* message, Call&& call) -> decltype(call()) {
    // Returning call() directly also works when the call returns void, so setters and getters
    // share this helper. The original error text is dropped in favour of the message.
    try {
        return call();
    } catch (const std::exception&) {
        throw CoreAudioError(message);
    }
}

}  // namespace

// Rounds to the nearest whole percent and clamps to 0..100, so 0.294 gives 29 and 1.2 gives 100.
// NaN and infinities give 0 up front, since converting a NaN to an integer is undefined.
long long level_to_percent(double level) {
    if (!std::isfinite(level)) return 0;
    const double percent = std::nearbyint(level * 100.0);
    return static_cast<long long>(std::clamp(percent, 0.0, 100.0));
}

// Drops the fraction before dividing, so 49.9 gives 0.49. level_to_percent rounds, so a whole
// percent such as 29 survives the trip there and back although 0.29 has no exact binary form.
double percent_to_level(double percent) {
    if (!std::isfinite(percent)) return 0.0;
    return std::clamp(std::trunc(percent), 0.0, 100.0) / 100.0;
}

std::string process_name_from_pid(long long pid) {
    // Sessions without a real process id get a fixed name, so no process lookup is made for them.
    if (pid <= 0) return "System Sounds";
    const std::string image = platform::process_image_path(static_cast<int>(pid));
    if (image.empty()) return "Process " + std::to_string(pid);
    const std::string name = std::filesystem::path(image).stem().string();
    // An mpv process may be the media centre's own player, which is shown under the program's
    // name. The process list is fetched only for this name, and an mpv that does not match keeps
    // its own.
    if (base::iequals_ascii(name, "mpv")) {
        for (const auto& info : platform::list_processes())
            if (info.pid == pid && is_media_centre_mpv_process(info, true))
                return MEDIA_CENTRE_DISPLAY_NAME;
    }
    return name;
}

CoreAudioDevices::CoreAudioDevices() : backend_(platform::audio()), open_(true) {}

CoreAudioDevices::~CoreAudioDevices() { close(); }

// Can be called repeatedly, and the destructor calls it again. A later operation obtains a new
// backend through backend().
void CoreAudioDevices::close() {
    open_ = false;
    backend_.reset();
}

platform::AudioBackend& CoreAudioDevices::backend() {
    if (!backend_) backend_ = platform::audio();
    return *backend_;
}

// Gives an empty string when the flow has no default endpoint, so callers test for empty.
std::string CoreAudioDevices::default_id(int flow) {
    return backend().default_endpoint(flow_from(flow), AudioRole::Console).value_or("");
}

std::vector<AudioOutputDevice> CoreAudioDevices::list_devices(int flow) {
    std::vector<AudioOutputDevice> devices;
    for (const shell::AudioDevice& d : shell::list_audio_devices(backend(), flow_from(flow)))
        devices.push_back({d.name, d.id, d.is_default});
    return devices;
}

std::vector<AudioOutputDevice> CoreAudioDevices::list_playback_devices() {
    return list_devices(E_RENDER);
}
std::vector<AudioOutputDevice> CoreAudioDevices::list_recording_devices() {
    return list_devices(E_CAPTURE);
}

// Finds which direction a device belongs to by searching playback endpoints, then recording ones.
// An id found in neither throws, which is why the volume and mute methods call this and ignore the
// result.
int CoreAudioDevices::flow_of(const std::string& device_id) {
    for (int flow : {E_RENDER, E_CAPTURE})
        for (const auto& endpoint : backend().endpoints(flow_from(flow)))
            if (endpoint.id == device_id) return flow;
    throw CoreAudioError("Could not open the selected audio device.");
}

void CoreAudioDevices::set_default_endpoint_role(const std::string& device_id, int role) {
    try {
        // Looked up inside the try so that an unknown device is logged like a failed change.
        const int flow = flow_of(device_id);
        step("Could not change the Windows default audio device.",
             [&] { backend().set_default_endpoint(flow_from(flow), role_from(role), device_id); });
        shell::write_diagnostic("Set default audio endpoint succeeded: role=" +
                                std::to_string(role) + "; device_id=" + device_id);
    } catch (const std::exception& error) {
        shell::write_diagnostic("Set default audio endpoint failed: role=" + std::to_string(role) +
                                    "; device_id=" + device_id + "; error=" + error.what(),
                                true);
        // A bare throw passes on the same exception object, keeping its type and message for the
        // caller.
        throw;
    }
}

// Ordinary use needs both the console and multimedia roles switched. They change one after the
// other, so a failure on the second leaves the first already changed.
void CoreAudioDevices::set_default_device(const std::string& device_id, bool communications) {
    if (communications) {
        set_default_endpoint_role(device_id, ROLE_COMMUNICATIONS);
        return;
    }
    set_default_endpoint_role(device_id, ROLE_CONSOLE);
    set_default_endpoint_role(device_id, ROLE_MULTIMEDIA);
}

// Level and mute state come from two separate calls, so the pair is not a single snapshot.
std::pair<long long, bool> CoreAudioDevices::endpoint_volume_values(const std::string& device_id) {
    flow_of(device_id);
    const float level = step("Could not read recording level.",
                             [&] { return backend().endpoint_volume(device_id); });
    const bool muted = step("Could not read recording mute state.",
                            [&] { return backend().endpoint_muted(device_id); });
    return {level_to_percent(level), muted};
}

void CoreAudioDevices::set_endpoint_volume(const std::string& device_id, double percent) {
    flow_of(device_id);
    step("Could not set recording level.", [&] {
        backend().set_endpoint_volume(device_id, static_cast<float>(percent_to_level(percent)));
    });
}

void CoreAudioDevices::set_endpoint_mute(const std::string& device_id, bool muted) {
    flow_of(device_id);
    step("Could not change recording mute.",
         [&] { backend().set_endpoint_muted(device_id, muted); });
}

// Lists the sessions playing on the default output device only; those on other endpoints are
// skipped. Having no default device is an error here, which keeps it distinct from a device with
// no sessions.
std::vector<AudioSessionInfo> CoreAudioDevices::list_audio_sessions() {
    const std::string device = default_id(E_RENDER);
    if (device.empty()) throw CoreAudioError("Could not open the default audio device.");
    std::vector<AudioSessionInfo> sessions;
    for (const auto& session : backend().sessions()) {
        if (session.endpoint_id != device) continue;
        sessions.push_back({process_name_from_pid(session.pid), session.pid,
                            level_to_percent(session.volume), session.muted, session.id, false});
    }
    // Orders by name without regard to case, then by process id. The stable sort keeps several
    // sessions of one process in the order the backend gave them.
    std::stable_sort(sessions.begin(), sessions.end(),
                     [](const AudioSessionInfo& a, const AudioSessionInfo& b) {
                         const std::string fa = folded(a.name), fb = folded(b.name);
                         if (fa != fb) return fa < fb;
                         return a.process_id < b.process_id;
                     });
    return sessions;
}

// Checks again at the time of the change, because the application may have ended or the default
// output may have moved since the list was shown. Either case throws.
std::string CoreAudioDevices::find_session(const std::string& instance_id) {
    const std::string device = default_id(E_RENDER);
    for (const auto& session : backend().sessions())
        if (session.id == instance_id && session.endpoint_id == device) return session.id;
    throw CoreAudioError("The selected application is no longer available in the volume mixer.");
}

void CoreAudioDevices::set_session_volume(const std::string& instance_id, double percent) {
    const std::string id = find_session(instance_id);
    step("Could not set application volume.",
         [&] { backend().set_session_volume(id, static_cast<float>(percent_to_level(percent))); });
}

void CoreAudioDevices::set_session_mute(const std::string& instance_id, bool muted) {
    const std::string id = find_session(instance_id);
    step("Could not set application mute.", [&] { backend().set_session_muted(id, muted); });
}

// A failure looks the same as having no devices: the list is empty and nothing is logged here.
std::vector<AudioOutputDevice> list_audio_output_devices() {
    try {
        return CoreAudioDevices().list_playback_devices();
    } catch (const std::exception&) {
        return {};
    }
}

std::vector<AudioOutputDevice> list_audio_input_devices() {
    try {
        return CoreAudioDevices().list_recording_devices();
    } catch (const std::exception&) {
        return {};
    }
}

// Unlike the method of the same name, this does not throw: the failure is logged and the caller
// gets an empty list.
std::vector<AudioSessionInfo> list_audio_sessions() {
    try {
        return CoreAudioDevices().list_audio_sessions();
    } catch (const std::exception& error) {
        shell::write_diagnostic("Could not list audio sessions. " + shell::describe_error(error),
                                true);
        return {};
    }
}

// An empty result can mean that no device is marked as default or that listing failed; only the
// failure is logged.
std::string windows_default_output_device_id() {
    try {
        for (const auto& device : CoreAudioDevices().list_playback_devices())
            if (device.is_default) return device.device_id;
        return "";
    } catch (const std::exception& error) {
        shell::write_diagnostic(
            "Could not resolve Windows default output device. " + shell::describe_error(error),
            true);
        return "";
    }
}

// An id that was given is returned without checking that the device exists. No id and an empty id
// both mean the default device, and an empty result leaves the choice to mpv.
std::string resolve_playback_output_device_id(const std::optional<std::string>& device_id) {
    const std::string given = device_id.value_or("");
    if (!given.empty()) return given;
    const std::string resolved = windows_default_output_device_id();
    if (!resolved.empty()) {
        shell::write_diagnostic("Resolved Windows default output device for playback: " + resolved);
        return resolved;
    }
    shell::write_diagnostic(
        "Windows default output device could not be resolved; using MPV automatic output.");
    return "";
}

// This and the wrappers below catch nothing, so callers must be ready for a CoreAudioError, for
// instance when a device has been unplugged.
void set_default_audio_device(const std::string& device_id, bool communications) {
    CoreAudioDevices().set_default_device(device_id, communications);
}

std::pair<long long, bool> get_audio_endpoint_volume(const std::string& device_id) {
    return CoreAudioDevices().endpoint_volume_values(device_id);
}

void set_audio_endpoint_volume(const std::string& device_id, double percent) {
    CoreAudioDevices().set_endpoint_volume(device_id, percent);
}

void set_audio_endpoint_mute(const std::string& device_id, bool muted) {
    CoreAudioDevices().set_endpoint_mute(device_id, muted);
}

void set_audio_session_volume(const std::string& instance_id, double percent) {
    CoreAudioDevices().set_session_volume(instance_id, percent);
}

void set_audio_session_mute(const std::string& instance_id, bool muted) {
    CoreAudioDevices().set_session_mute(instance_id, muted);
}

}  // namespace quilmo::media
