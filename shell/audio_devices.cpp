/*
 * Turns the backend's endpoints for one flow into the list a program shows, marking the default
 * and sorting it to the front.
 */
#include "shell/audio_devices.h"

#include <algorithm>

#include "base/text.h"

namespace quilmo::shell {

std::vector<AudioDevice> list_audio_devices(platform::AudioBackend& backend,
                                            platform::AudioFlow flow) {
    // With no default endpoint the id stays empty and no device is marked, not even one whose own
    // id is empty; the order is then by name alone.
    const std::string default_id =
        backend.default_endpoint(flow, platform::AudioRole::Console).value_or("");
    std::vector<AudioDevice> devices;
    for (const platform::AudioEndpoint& e : backend.endpoints(flow))
        devices.push_back({e.name.empty() ? "Audio device" : e.name, e.id,
                           !default_id.empty() && e.id == default_id});
    std::stable_sort(devices.begin(), devices.end(),
                     [](const AudioDevice& a, const AudioDevice& b) {
                         if (a.is_default != b.is_default) return a.is_default;
                         return base::casefold(a.name) < base::casefold(b.name);
                     });
    return devices;
}

}  // namespace quilmo::shell
