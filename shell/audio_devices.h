// The sound devices a program offers to record from or play to, in the order
// every such list shows them.
#pragma once

#include <string>
#include <vector>

#include <quilmo/platform/audio.h>

namespace quilmo::shell {

struct AudioDevice {
    std::string name;
    std::string id;
    bool is_default = false;
};

/// The active endpoints of a flow: the console role's default first, then by name
/// ignoring case; a device without a name is "Audio device".
std::vector<AudioDevice> list_audio_devices(platform::AudioBackend& backend,
                                            platform::AudioFlow flow);

}  // namespace quilmo::shell
