// What QuilmoMusicRecognition records: the playback devices the computer has, and a
// fixed stretch of what one of them plays, taken from its monitor in the device's
// own sample format, drained every 30 ms and written as a 16-bit PCM WAV file.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quilmo::cloudtools::music {

inline constexpr const char* NOTHING_CAPTURED =
    "No audio was captured. Start audio playing, then try again.";
inline constexpr const char* UNSUPPORTED_FORMAT =
    "This audio format is not supported by the first portable test build.";

struct CaptureError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct AudioSource {
    std::string name;  // "Audio device" when the endpoint has none
    std::string device_id;
    int flow = 0;  // 0 playback
    bool is_default = false;
    std::string display_name() const;
};

/// The playback devices: the default first, then the others by name in lower case.
std::vector<AudioSource> list_sources();

/// Records `seconds` of what `source` plays into `output` (which must exist, made by
/// the caller). `clock` and `sleep` are the loop's (tests make them their own).
void record_to_wav(const AudioSource& source, std::chrono::milliseconds duration,
                   const std::filesystem::path& output,
                   const std::function<std::chrono::steady_clock::time_point()>& clock = {},
                   const std::function<void(std::chrono::milliseconds)>& sleep = {});

}  // namespace quilmo::cloudtools::music
